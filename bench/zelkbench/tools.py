"""What the benchmark needs from the machine: tools it asks for (never
installs), the builds it makes, and what the program under test supports."""
import os
import re
import shutil
import subprocess
import sys

# Each tool: how to tell it is there, and the Debian package that brings it.
TOOLS = {
    "jq": (lambda: shutil.which("jq"), "jq"),
    "valgrind": (lambda: shutil.which("valgrind"), "valgrind"),
    "strace": (lambda: shutil.which("strace"), "strace"),
    "time": (lambda: os.access("/usr/bin/time", os.X_OK), "time"),
    "simdjson": (lambda: os.path.exists("/usr/include/simdjson.h"), "libsimdjson-dev"),
    "cc": (lambda: shutil.which("cc"), "gcc"),
    "qemu-x86_64": (lambda: shutil.which("qemu-x86_64"), "qemu-user"),
    "qemu-aarch64": (lambda: shutil.which("qemu-aarch64"), "qemu-user"),
    "qemu-arm": (lambda: shutil.which("qemu-arm"), "qemu-user"),
    "aarch64-linux-gnu-g++": (lambda: shutil.which("aarch64-linux-gnu-g++"), "g++-aarch64-linux-gnu"),
    "arm-linux-gnueabihf-g++": (lambda: shutil.which("arm-linux-gnueabihf-g++"), "g++-arm-linux-gnueabihf"),
}

# The architectures counted under qemu-user: name, cross triplet (None for
# this machine's own build), emulator.
ARCHES = (
    ("x86-64", None, "qemu-x86_64"),
    ("arm64", "aarch64-linux-gnu", "qemu-aarch64"),
    ("armhf", "arm-linux-gnueabihf", "qemu-arm"),
)


def missing(names):
    return [name for name in names if not TOOLS[name][0]()]


def say_missing(settings):
    """Names every missing tool once, with the apt-get line that brings them
    and what is skipped without them."""
    wanted = ["jq", "strace", "time", "simdjson"]
    if settings.count:
        wanted.append("valgrind")
    if settings.arm:
        wanted += ["cc", "qemu-x86_64", "qemu-aarch64", "qemu-arm", "aarch64-linux-gnu-g++", "arm-linux-gnueabihf-g++"]
    absent = missing(wanted)
    if absent:
        packages = sorted({TOOLS[name][1] for name in absent})
        print(f"bench: missing {', '.join(absent)}: the cases that need them are skipped;", file=sys.stderr)
        print(f"bench: to run them: apt-get install {' '.join(packages)}", file=sys.stderr)
    return absent


def _cmake(settings, *arguments):
    subprocess.run(["cmake"] + list(arguments), cwd=settings.root, check=True, stdout=subprocess.DEVNULL)


def jobs():
    return os.environ.get("BENCH_JOBS", "") or "2"


def build_native(settings):
    """The optimised build that is timed, with the benchmark's tools."""
    print(f"== build ({settings.build}, optimised as a normal build)", flush=True)
    _cmake(settings, "-S", ".", "-B", settings.build, "-DZELKTRACE_BENCH=ON", "-DZELKTRACE_TESTS=OFF")
    targets = ["zelktrace", "zelkgen", "zelklatency"]
    if yardstick_configured(settings):
        targets.append("yardstick")
    _cmake(settings, "--build", settings.build, "-j", jobs(), "--target", *targets)


def yardstick_configured(settings):
    cache = settings.path(settings.build, "CMakeCache.txt")
    return os.path.exists(cache) and "ZELKTRACE_YARDSTICK:INTERNAL=ON" in open(cache).read()


def build_counting(settings):
    """Every call stays a call, so callgrind sees each lookup and piece: no
    inlining, no sibling calls turned into jumps, no link-time optimisation."""
    print(f"== build ({settings.count_build}, for counting calls: no inlining)", flush=True)
    _cmake(settings, "-S", ".", "-B", settings.count_build, "-DZELKTRACE_TESTS=OFF", "-DCMAKE_BUILD_TYPE=Release",
           "-DCMAKE_CXX_FLAGS=-fno-inline -fno-optimize-sibling-calls", "-DZELKTRACE_LTO=OFF")
    _cmake(settings, "--build", settings.count_build, "-j", jobs(), "--target", "zelktrace")


def build_cross(settings, triplet):
    """The program cross-built with the toolchain file in cmake/, in the
    default build type, as the packages are."""
    folder = f"{settings.build}-{triplet}"
    print(f"== build ({folder}, cross-built for {triplet})", flush=True)
    # The toolchain is given only to a new build folder: cmake keeps it.
    known = os.path.exists(settings.path(folder, "CMakeCache.txt"))
    _cmake(settings, "-S", ".", "-B", folder, *([] if known else ["--toolchain", f"cmake/{triplet}.cmake"]),
           "-DZELKTRACE_TESTS=OFF")
    _cmake(settings, "--build", folder, "-j", jobs(), "--target", "zelktrace")
    return settings.path(folder, "zelktrace")


def build_helper(settings, source, libraries=()):
    """A small shared object of the benchmark's own (bench/tools/), built
    with the host's C compiler into the build folder."""
    name = os.path.splitext(os.path.basename(source))[0]
    target = settings.path(settings.build, name + ".so")
    subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", target, settings.path("bench", "tools", source)]
                   + list(libraries), check=True)
    return target


# -- what the program under test supports ------------------------------------
def long_options(zelktrace):
    """The long option names --help lists, so that cases for options still on
    their way light up once the binary has them."""
    done = subprocess.run([zelktrace, "--help"], capture_output=True, text=True)
    return set(re.findall(r"--[a-z][a-z0-9-]*", done.stdout + done.stderr))


def traced(zelktrace, arguments, stdin_path):
    """Reports traced, from the --stats summary, or None."""
    with open(stdin_path, "rb") as source:
        done = subprocess.run([zelktrace, "-c", "--stats"] + arguments, stdin=source,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    found = re.search(r"(\d+) traced", done.stderr)
    return int(found.group(1)) if found else None


def features(settings, zelktrace):
    """Long option names (as "--udp"), plus "call-lists" when a filter takes a list of
    calls (two calls, one of them heard on the example stream, trace
    something; a build without lists takes the pair as one call that
    matches nothing)."""
    found = long_options(zelktrace)
    example = settings.path("examples", "traffic.json")
    if (traced(zelktrace, ["-a", "G4KVM,N0CALL"], example) or 0) > 0:
        found.add("call-lists")
    return found
