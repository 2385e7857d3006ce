#!/usr/bin/env python3
"""zelktrace's benchmark, run by `make bench`: throughput against cat, jq and
a simdjson yardstick, work per report, instructions per byte on x86-64 and
ARM, hostile input, peak memory, latency, the capture file, a stalled
screen, the live inputs, and the targets met or MISSED.

    bench/bench.py                 measure, write bench/out/results.json, judge
    bench/bench.py --judge FILE    print the tables and verdicts of a results file
    bench/bench.py --list          the timed cases and the targets

Settings come from the environment (README, "Benchmark"): BENCH_BYTES,
BENCH_KIND_BYTES, BENCH_COUNT_BYTES, BENCH_HOSTILE_BYTES, BENCH_RUNS,
BENCH_JQ_RUNS, BENCH_SEED, BENCH_BUILD, BENCH_BASELINE, BENCH_COUNT,
BENCH_ARM, BENCH_STALL_SECONDS, BENCH_UDP_REPORTS, BENCH_JOBS.

It installs nothing: a missing tool is named with the apt-get line that
brings it, and what needs it is skipped, as the results and verdicts say."""
import argparse
import os
import sys
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from zelkbench import cases, live, measure, procs, report, settings, targets, tools  # noqa: E402
from zelkbench.results import Results  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def attempt(bench, section, case, step, *arguments):
    """Runs one measuring step; a failure is recorded as the reason the step
    was skipped, and the rest of the benchmark goes on."""
    try:
        step(bench, *arguments)
    except (procs.CommandFailed, OSError, ValueError, RuntimeError) as failure:
        bench.results.skip(section, case, f"failed: {failure}")
        print(f"bench: {section}: {failure}", file=sys.stderr)
    except Exception:  # a fault of the benchmark itself: say where
        traceback.print_exc()
        bench.results.skip(section, case, "the benchmark failed here (see its standard error)")


def builds(bench, absent):
    s = bench.settings
    tools.build_native(s)
    bench.have.update(name for name in tools.TOOLS if name not in absent)
    if s.baseline:
        if not os.access(s.baseline, os.X_OK):
            raise SystemExit(f"bench: BENCH_BASELINE: not an executable: {s.baseline}")
        bench.have.add("baseline")
    if tools.yardstick_configured(s):
        bench.have.add("yardstick")
    bench.have.update(tools.features(s, bench.zelktrace))
    if s.count and "valgrind" in bench.have:
        tools.build_counting(s)
    binaries, plugin = {}, None
    if not s.arm:
        bench.results.skip("isa", "*", "BENCH_ARM=0")
    elif "cc" not in bench.have:
        bench.results.skip("isa", "*", "needs cc (to build the counting plugin)")
    else:
        plugin = tools.build_helper(s, "insn_plugin.c")
        for arch, triplet, emulator in tools.ARCHES:
            unmet = tools.missing([emulator] + ([triplet + "-g++"] if triplet else []))
            if unmet:
                bench.results.skip("isa-" + arch, "*", "needs " + ", ".join(unmet))
                continue
            try:
                binaries[arch] = tools.build_cross(s, triplet) if triplet else bench.zelktrace
            except Exception as failure:  # a cross build that fails skips that architecture only
                bench.results.skip("isa-" + arch, "*", f"cross build failed: {failure}")
    shim = tools.build_helper(s, "rcvbuf_cap.c", ["-ldl"]) if "cc" in bench.have else None
    print()
    return binaries, plugin, shim


def measure_all(bench, absent):
    s = bench.settings
    binaries, plugin, shim = builds(bench, absent)
    results = bench.results
    results.fact("features", sorted(f for f in bench.have if f in ("--udp", "--time", "--rotate", "--heard", "--routes", "call-lists")))
    measure.generate_streams(bench)
    if s.count and "valgrind" in bench.have:
        attempt(bench, "work", "*", measure.count_work)
        attempt(bench, "instructions", "*", measure.count_instructions)
    else:
        why = "BENCH_COUNT=0" if not s.count else "needs valgrind"
        results.skip("work", "*", why)
        results.skip("instructions", "*", why)
    if plugin:
        attempt(bench, "isa", "*", measure.count_architectures, binaries, plugin)
    for group in cases.GROUPS:
        print(f"== timing: {group.title}", flush=True)
        attempt(bench, group.section, "*", measure.run_group, group)
    print("== hostile shapes, memory, latency, capture, screen", flush=True)
    attempt(bench, "hostile", "*", measure.hostile)
    if "time" in bench.have:
        attempt(bench, "memory", "*", measure.memory)
    else:
        results.skip("memory", "*", "needs /usr/bin/time")
        results.skip("screen", "memory", "needs /usr/bin/time")
    attempt(bench, "latency", "*", measure.latency)
    if "strace" in bench.have:
        attempt(bench, "capture", "writes", measure.capture_writes)
    else:
        results.skip("capture", "writes", "needs strace")
    attempt(bench, "screen", "*", live.screen)
    if "--udp" in bench.have:
        print("== UDP input on loopback", flush=True)
        attempt(bench, "udp", "*", live.udp_rates, shim)
        attempt(bench, "udp", "latency", live.udp_latency)
    else:
        results.skip("udp", "*", "needs --udp (not in this zelktrace's --help)")
    print()


def show(results):
    for line in report.render(results) + targets.render(results):
        print(line)


def list_all():
    for group in cases.GROUPS:
        print(f"{group.section}: {group.title}")
        for case in group.cases:
            needs = f"  [needs {', '.join(case.needs)}]" if case.needs else ""
            print(f"   {case.key:<16} {case.label}{needs}")
    print("isa: instructions per byte under qemu-user on " + ", ".join(a for a, _, _ in tools.ARCHES))
    for counted in cases.COUNTED:
        print(f"   {counted.key:<16} zelktrace {counted.label}")
    print("targets:")
    for target in targets.TARGETS:
        print("   " + target.title)


def main():
    parser = argparse.ArgumentParser(description="zelktrace's benchmark (make bench)")
    parser.add_argument("--judge", metavar="FILE", help="print the tables and verdicts of a results file; measure nothing")
    parser.add_argument("--list", action="store_true", help="list the timed cases and the targets")
    parser.add_argument("--results", metavar="FILE", help="where measuring writes its results (default bench/out/results.json)")
    options = parser.parse_args()
    if options.list:
        list_all()
        return 0
    if options.judge:
        show(Results.load(options.judge))
        return 0
    os.environ["LC_ALL"] = "C"
    config = settings.from_environment(ROOT)
    results = Results()
    results.data["settings"] = settings.as_record(config)
    bench = measure.Bench(config, results)
    os.makedirs(bench.out, exist_ok=True)
    absent = tools.say_missing(config)
    measure_all(bench, absent)
    path = options.results or os.path.join(bench.out, "results.json")
    results.save(path)
    show(results)
    print(f"\n   results: {os.path.relpath(path, ROOT)} (bench/bench.py --judge {os.path.relpath(path, ROOT)} prints this again)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
