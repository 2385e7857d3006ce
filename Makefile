# Convenience wrapper around CMake. `make run` decodes the bundled example
# stream; `make test` builds and runs every test.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: all build run test sanitize install clean

all: build

build:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	TZ=UTC $(BUILD)/zelktrace -l < examples/traffic.json

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(MAKE) test BUILD=$(SANITIZE_BUILD) CMAKE_FLAGS="$(CMAKE_FLAGS) -DZELKTRACE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)

# Throughput against cat and jq, peak memory and live latency, on a
# generated stream of about 100 MB (bench/run.sh; takes a minute or two).
.PHONY: bench
bench:
	bash bench/run.sh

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
	grep -E "^(Done|stat::)" $(FUZZ_BUILD)/fuzz-session.log
	rm -rf $(FUZZ_BUILD)/fuzz-cli-session && mkdir -p $(FUZZ_BUILD)/fuzz-cli-session
	$(FUZZ_BUILD)/tests/fuzz/fuzz_cli -seed=$(FUZZ_SEED) -max_total_time=$(FUZZ_CLI_TIME) -max_len=512 \
		-timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/fuzz-artifacts/cli- \
		$(FUZZ_BUILD)/fuzz-cli-session tests/fuzz/cli_seeds \
		2> $(FUZZ_BUILD)/fuzz-cli-session.log \
		|| { tail -n 60 $(FUZZ_BUILD)/fuzz-cli-session.log; exit 1; }
	grep -E "^(Done|stat::)" $(FUZZ_BUILD)/fuzz-cli-session.log
