# Convenience wrapper around CMake. `make run` decodes the bundled example
# stream; `make test` builds and runs every test.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=
# cmake --build runs make again; its directory lines are only noise here.
MAKEFLAGS += --no-print-directory

.PHONY: all configure build run test sanitize install uninstall clean

all: build

configure:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the program: the tests are not built for a first look.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target zelktrace
	TZ=UTC $(BUILD)/zelktrace -l < examples/traffic.json

# Fails at once, in one line, when the build has no tests (GoogleTest
# missing); otherwise prints a line of progress at each quarter, each
# failure in full, ctest's summary and why any test was skipped.
test: configure
	@reason=$$(sed -n 's/^ZELKTRACE_NO_TESTS:INTERNAL=//p' $(BUILD)/CMakeCache.txt); \
	if [ -n "$$reason" ]; then echo "make test: $$reason" >&2; exit 1; fi
	cmake --build $(BUILD) -j $(JOBS)
	bash tests/run_tests.sh $(BUILD) $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(MAKE) test BUILD=$(SANITIZE_BUILD) CMAKE_FLAGS="$(CMAKE_FLAGS) -DZELKTRACE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

# Only the program is built, and installed stripped with its manual page and
# bash completion under $(DESTDIR)$(PREFIX). cmake lists what it installed
# in $(BUILD)/install_manifest.txt (without DESTDIR), and `make uninstall`
# (given the same DESTDIR) removes exactly those files, then the list.
install: configure
	cmake --build $(BUILD) -j $(JOBS) --target zelktrace
	DESTDIR='$(DESTDIR)' cmake --install $(BUILD) --strip --prefix '$(PREFIX)'

uninstall:
	@manifest='$(BUILD)/install_manifest.txt'; root='$(DESTDIR)'; \
	[ -f "$$manifest" ] || { echo "make uninstall: no $$manifest: nothing was installed from $(BUILD)" >&2; exit 1; }; \
	while IFS= read -r file || [ -n "$$file" ]; do \
	  [ -n "$$file" ] || continue; \
	  if [ -e "$$root$$file" ] || [ -L "$$root$$file" ]; then \
	    rm -f -- "$$root$$file" || exit 1; echo "-- Removed: $$root$$file"; \
	  else \
	    echo "-- Already gone: $$root$$file"; \
	  fi; \
	done < "$$manifest"; \
	rm -f -- "$$manifest"

# The process tests (the screen queue and its writer thread, stop signals,
# SIGUSR1, the I/O edges) under ThreadSanitizer, in $(TSAN_BUILD). Any
# report it writes, from the program or from a test, fails the run: each
# process writes its reports into $(TSAN_BUILD)/tsan-reports/.
TSAN_BUILD ?= build-tsan
TSAN_TARGETS = zelktrace process_tests process_io_tests summary_tests screen_tests
.PHONY: tsan
tsan:
	cmake -S . -B $(TSAN_BUILD) -DZELKTRACE_TSAN=ON $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TARGETS)
	rm -rf $(TSAN_BUILD)/tsan-reports && mkdir -p $(TSAN_BUILD)/tsan-reports
	@status=0; \
	TSAN_OPTIONS="halt_on_error=1 exitcode=66 log_path=$(CURDIR)/$(TSAN_BUILD)/tsan-reports/report" \
		ctest --test-dir $(TSAN_BUILD) -R '^process\.' --output-on-failure --no-tests=error -j $(JOBS) || status=1; \
	if ls $(TSAN_BUILD)/tsan-reports/report* >/dev/null 2>&1; then \
	  head -n 60 $(TSAN_BUILD)/tsan-reports/report*; echo "make tsan: ThreadSanitizer reported the above" >&2; exit 1; \
	fi; [ $$status -eq 0 ] && echo "make tsan: no ThreadSanitizer report"

# Every C++ source laid out as .clang-format says (package clang-format):
# `make format` rewrites them, `make format-check` fails on any difference.
SOURCES = $(shell git ls-files '*.cpp' '*.h')
format:
	clang-format -i $(SOURCES)

format-check:
	@clang-format --dry-run --Werror $(SOURCES) && echo "format-check: $(words $(SOURCES)) sources laid out as .clang-format says"

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(TSAN_BUILD) $(DEB_BUILD) build-deb build-deb-arm64 build-deb-armhf \
	  $(addprefix build-cross-,$(CROSS_TARGETS))

# The Debian package, built into $(DEB_BUILD) with all of Debian's hardening
# flags. CPack finds the programs among the packed files with `file`, and
# dpkg-shlibdeps the library dependencies. ARCH=arm64 or ARCH=armhf
# cross-builds the package for the Raspberry Pi with the toolchain files in
# cmake/, into build-deb-ARCH; the flags are Debian's for that architecture.
DEB_NATIVE_ARCH := $(shell dpkg --print-architecture 2>/dev/null)
ARCH ?= $(DEB_NATIVE_ARCH)
DEB_TOOLCHAIN_arm64 = cmake/aarch64-linux-gnu.cmake
DEB_TOOLCHAIN_armhf = cmake/arm-linux-gnueabihf.cmake
ifeq ($(ARCH),$(DEB_NATIVE_ARCH))
DEB_BUILD ?= build-deb
DEB_CROSS =
else
DEB_BUILD ?= build-deb-$(ARCH)
DEB_CROSS = --toolchain $(DEB_TOOLCHAIN_$(ARCH))
endif
DEB_TOOLS = dpkg-architecture:dpkg-dev dpkg-buildflags:dpkg-dev dpkg-shlibdeps:dpkg-dev file:file
.PHONY: deb
deb:
	@for tool in $(DEB_TOOLS); do \
	  command -v $${tool%%:*} >/dev/null || \
	    { echo "make deb: $${tool%%:*} is missing: apt-get install $${tool#*:}" >&2; exit 1; }; \
	done
	@if [ '$(ARCH)' != '$(DEB_NATIVE_ARCH)' ] && [ -z '$(DEB_TOOLCHAIN_$(ARCH))' ]; then \
	  echo "make deb: no cross build for ARCH=$(ARCH): arm64, armhf or this machine's $(DEB_NATIVE_ARCH)" >&2; exit 1; \
	fi
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_HOST_ARCH=$(ARCH); \
	CXXFLAGS="$$(dpkg-buildflags --get CPPFLAGS 2>/dev/null) $$(dpkg-buildflags --get CXXFLAGS 2>/dev/null)" \
	LDFLAGS="$$(dpkg-buildflags --get LDFLAGS 2>/dev/null)" \
	cmake -S . -B $(DEB_BUILD) $(DEB_CROSS) -DZELKTRACE_DEB=ON -DZELKTRACE_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB

# Throughput against cat, jq and a simdjson yardstick per mix and per kind
# of report, work per report, instructions per byte on x86-64 and ARM,
# hostile input, peak memory, latency, the capture file and the live inputs,
# on generated streams, then the targets (bench/bench.py; a few minutes).
# Results go to bench/out/results.json; `make bench-judge` prints the tables
# and verdicts of that file again, and `make bench-check` checks the
# benchmark itself in a second.
.PHONY: bench bench-judge bench-check bench-python
bench: bench-python
	python3 bench/bench.py

bench-judge: bench-python
	python3 bench/bench.py --judge $(or $(RESULTS),bench/out/results.json)

bench-check: bench-python
	python3 bench/test_bench.py

bench-python:
	@command -v python3 >/dev/null || { echo "make bench: python3 is missing: apt-get install python3" >&2; exit 1; }

# Bounded fuzzing sessions with libFuzzer (clang), from a fixed seed:
# FUZZ_TIME seconds of the report stream, then FUZZ_CLI_TIME seconds of the
# command line. Any crash, sanitizer report or failed check fails it; the
# input that caused it is left in $(FUZZ_BUILD)/fuzz-artifacts/.
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 120
FUZZ_CLI_TIME ?= 30
FUZZ_SEED ?= 1
FUZZ_FLAGS = -max_len=16384 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
	-dict=tests/fuzz/zelktrace.dict -artifact_prefix=$(FUZZ_BUILD)/fuzz-artifacts/

.PHONY: fuzz
fuzz:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DZELKTRACE_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_stream fuzz_cli
	rm -rf $(FUZZ_BUILD)/fuzz-session && mkdir -p $(FUZZ_BUILD)/fuzz-session $(FUZZ_BUILD)/fuzz-artifacts
	$(FUZZ_BUILD)/tests/fuzz/fuzz_stream -seed=$(FUZZ_SEED) -max_total_time=$(FUZZ_TIME) $(FUZZ_FLAGS) \
		$(FUZZ_BUILD)/fuzz-session $(FUZZ_BUILD)/tests/fuzz/corpus tests/fuzz/seeds \
		2> $(FUZZ_BUILD)/fuzz-session.log \
		|| { tail -n 60 $(FUZZ_BUILD)/fuzz-session.log; exit 1; }
	grep -a -E "^(Done|stat::)" $(FUZZ_BUILD)/fuzz-session.log
	rm -rf $(FUZZ_BUILD)/fuzz-cli-session && mkdir -p $(FUZZ_BUILD)/fuzz-cli-session
	$(FUZZ_BUILD)/tests/fuzz/fuzz_cli -seed=$(FUZZ_SEED) -max_total_time=$(FUZZ_CLI_TIME) -max_len=512 \
		-timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/fuzz-artifacts/cli- \
		$(FUZZ_BUILD)/fuzz-cli-session tests/fuzz/cli_seeds \
		2> $(FUZZ_BUILD)/fuzz-cli-session.log \
		|| { tail -n 60 $(FUZZ_BUILD)/fuzz-cli-session.log; exit 1; }
	grep -a -E "^(Done|stat::)" $(FUZZ_BUILD)/fuzz-cli-session.log

# Cross builds for the Raspberry Pi's Debian architectures (64-bit and
# 32-bit ARM), each tested under qemu-user: the toolchain files in cmake/
# name Debian's cross compilers and the emulator, which also starts the
# program for the golden tests. A cross build makes only the unit and golden
# tests and the fuzz target's replay (each fast path against its plain twin,
# and on 32-bit ARM the portable block steps against NEON's).
CROSS_TARGETS ?= aarch64-linux-gnu arm-linux-gnueabihf

.PHONY: cross-test
cross-test:
	@for target in $(CROSS_TARGETS); do \
	  echo "== $$target"; \
	  cmake -S . -B build-cross-$$target --toolchain cmake/$$target.cmake $(CMAKE_FLAGS) >/dev/null && \
	  cmake --build build-cross-$$target -j $(JOBS) && \
	  ctest --test-dir build-cross-$$target --output-on-failure -j $(JOBS) || exit 1; \
	done
