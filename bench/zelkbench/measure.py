"""Measuring: the streams, the timed rounds of the case table, the counts
under callgrind and qemu-user, hostile shapes, peak memory and latency.
Every figure goes into the results record; nothing here judges it."""
import glob
import os
import re
import subprocess
from concurrent.futures import ThreadPoolExecutor

from . import cases, procs, tools


class Bench:
    """What a run knows: settings, results, the binaries and what is there."""

    def __init__(self, settings, results):
        self.settings = settings
        self.results = results
        build = settings.path(settings.build)
        self.zelktrace = os.environ.get("BENCH_ZELKTRACE") or os.path.join(build, "zelktrace")
        self.zelkgen = os.path.join(build, "bench", "zelkgen")
        self.latency = os.path.join(build, "bench", "zelklatency")
        self.yardstick = os.path.join(build, "bench", "yardstick")
        self.out = settings.path(settings.out)
        self.capture = os.path.join(self.out, "capture.log")
        self.scratch = os.path.join(self.out, "scratch")
        self.have = set()
        self.rare = ""

    def unmet(self, needs):
        return [need for need in needs if not any(part in self.have for part in need.split("|"))]

    def fill(self, text):
        return text.format(zelktrace=self.zelktrace, baseline=self.settings.baseline, yardstick=self.yardstick,
                           rare=self.rare, capture=self.capture, scratch=self.scratch)

    def argv(self, pipeline):
        return [[self.fill(word) for word in argv] for argv in pipeline]


# -- streams -----------------------------------------------------------------
def generate(bench, name, size, *options):
    path = bench.settings.stream(name)
    with open(path, "wb") as out:
        subprocess.run([bench.zelkgen, "-s", str(bench.settings.seed), "-b", str(size)] + list(options),
                       stdout=out, check=True)
    with open(path, "rb") as stream:
        reports = sum(chunk.count(b"\n") for chunk in iter(lambda: stream.read(1 << 20), b""))
    bench.results.stream(name, os.path.getsize(path), reports)


def generate_streams(bench):
    s = bench.settings
    os.makedirs(bench.scratch, exist_ok=True)
    for old in glob.glob(os.path.join(bench.out, "*.json")):
        if os.path.basename(old) != "results.json":  # the last run's results stay until this one's replace them
            os.unlink(old)
    for mix in s.mixes:
        generate(bench, mix, s.bytes, "--mix", mix)
        generate(bench, mix + "-small", s.small_bytes, "--mix", mix)
        generate(bench, mix + "-count", s.count_bytes, "--mix", mix)
    for kind in s.kinds:
        generate(bench, "kind-" + kind, s.kind_bytes, "--mix", kind)
        generate(bench, "kind-" + kind + "-count", s.count_bytes, "--mix", kind)
    shapes = subprocess.run([bench.zelkgen, "--list-hostile"], capture_output=True, text=True, check=True)
    bench.results.fact("hostile_shapes", shapes.stdout.split())
    for shape in bench.results.facts("hostile_shapes"):
        generate(bench, "hostile-" + shape, s.hostile_bytes, "--hostile", shape)
        generate(bench, "hostile-" + shape + "-probe", cases.HOSTILE_PROBE_BYTES, "--hostile", shape)
    bench.rare = subprocess.run([bench.zelkgen, "-r"], capture_output=True, text=True, check=True).stdout.strip()
    bench.results.fact("rare", bench.rare)
    kept = {}
    for mix in s.mixes:
        with open(s.stream(mix), "rb") as stream:
            kept[mix] = stream.read().count(f'"reportFrom":"{bench.rare}"'.encode())
    bench.results.fact("kept", kept)
    for path in glob.glob(os.path.join(bench.out, "*.json")):  # into the page cache before anything is timed
        with open(path, "rb") as stream:
            while stream.read(1 << 20):
                pass
    for mix in s.mixes:
        print(f"== stream {mix}: {s.stream(mix)}, {bench.results.size(mix)} bytes, "
              f"{bench.results.reports(mix)} reports (seed {s.seed})")
    print(f"   kinds: about {s.kind_bytes} bytes each; hostile shapes: about {s.hostile_bytes} bytes each\n")


# -- timed rounds --------------------------------------------------------------
def run_group(bench, group):
    """Times every case of a group whose needs are met, in rounds, on each of
    the group's streams; records the median wall and CPU time of each."""
    active = []
    for case in group.cases:
        unmet = bench.unmet(case.needs)
        if unmet:
            bench.results.skip(group.section, case.key, "needs " + ", ".join(unmet))
        else:
            active.append(case)
    if not active:
        return
    for stream in cases.expand_streams(group, bench.settings.mixes, bench.settings.kinds):
        path = bench.settings.stream(stream)
        runs = {case.key: [] for case in active}
        rounds = max(getattr(bench.settings, case.runs) for case in active)
        for round_number in range(rounds):
            for case in active:
                if round_number >= getattr(bench.settings, case.runs):
                    continue
                for pattern in case.fresh:
                    for old in glob.glob(bench.fill(pattern)):
                        os.unlink(old)
                runs[case.key].append(procs.timed(bench.argv(case.pipeline), path))
        for case in active:
            walls = [wall for wall, _ in runs[case.key]]
            cpus = [cpu for _, cpu in runs[case.key]]
            bench.results.add(group.section, stream, case.key, wall=procs.median(walls), cpu=procs.median(cpus),
                              runs=len(walls), wall_spread=round(procs.spread(walls), 4))
    for pattern in ("{capture}", "{scratch}/rotated-*.log"):
        for old in glob.glob(bench.fill(pattern)):
            os.unlink(old)


# -- counting under callgrind ----------------------------------------------------
def count_work(bench):
    """Lookups and pieces per report on each counting sample, two samples at a
    time (one per core), in the build made for counting."""
    s = bench.settings
    names = [(mix, mix + "-count") for mix in s.mixes] + [("kind-" + k, "kind-" + k + "-count") for k in s.kinds]
    binary = s.path(s.count_build, "zelktrace")
    print("== counting lookups and pieces under callgrind", flush=True)

    def one(entry):
        stream, sample = entry
        profile = os.path.join(bench.out, sample + ".callgrind")
        procs.callgrind([binary, "-c"], s.stream(sample), profile, compress=False)
        counts = procs.calls_per_function(profile, cases.WORK)
        reports = bench.results.reports(sample)
        return stream, {group: round(count / reports, 1) for group, count in counts.items()}

    with ThreadPoolExecutor(2) as pool:
        for stream, figures in pool.map(one, names):
            bench.results.add("work", stream, "c", **figures)


def count_instructions(bench):
    """Instructions per input byte of zelktrace -c and the yardstick on each
    mix's sample, in the optimised builds that are timed. valgrind offers no
    AVX-512, so where the yardstick would use it the count is of its AVX2
    kernel; zelktrace runs the same code either way."""
    print("== counting instructions per input byte under callgrind", flush=True)
    profile = os.path.join(bench.out, "instructions.callgrind")
    for mix in bench.settings.mixes:
        programs = {"c": [bench.zelktrace, "-c"]}
        if "yardstick" in bench.have:
            programs["yardstick"] = [bench.yardstick]
        for key, argv in programs.items():
            ipb = procs.per_byte(lambda path: procs.callgrind(argv, path, profile), bench.settings.stream(mix + "-count"))
            bench.results.add("instructions", mix, key, ipb=round(ipb, 2))
    for leftover in glob.glob(profile + "*"):
        os.unlink(leftover)


def count_architectures(bench, binaries, plugin):
    """Instructions per input byte of each counted case under qemu-user, on
    each architecture whose build is there and each mix's sample."""
    for arch, triplet, emulator in tools.ARCHES:
        binary = binaries.get(arch)
        if binary is None:
            continue
        print(f"== counting instructions per input byte under {emulator}", flush=True)
        sysroot = f"/usr/{triplet}" if triplet else None
        for counted in cases.COUNTED:
            argv = [binary] + [bench.fill(word) for word in counted.arguments]
            for mix in bench.settings.mixes:
                ipb = procs.per_byte(lambda path: procs.qemu_instructions(emulator, plugin, argv, path, sysroot),
                                     bench.settings.stream(mix + "-count"))
                bench.results.add("isa-" + arch, mix, counted.key, ipb=round(ipb, 2))


# -- hostile shapes, memory, latency, capture writes ----------------------------
def cpu_seconds(argv, path, runs):
    return procs.median([procs.timed([argv], path)[1] for _ in range(runs)])


def hostile(bench):
    s = bench.settings
    for shape in bench.results.facts("hostile_shapes", []):
        name = "hostile-" + shape
        probe = cpu_seconds([bench.zelktrace, "-c"], s.stream(name + "-probe"), 1)
        whole = bench.results.size(name)
        if probe * whole / bench.results.size(name + "-probe") > cases.HOSTILE_CPU_LIMIT:
            bench.results.add("hostile", shape, "c", cpu=probe, bytes=bench.results.size(name + "-probe"), probe=True)
        else:
            bench.results.add("hostile", shape, "c", cpu=cpu_seconds([bench.zelktrace, "-c"], s.stream(name), 3),
                              bytes=whole, probe=False)


def memory(bench):
    for mix in bench.settings.mixes:
        for stream in (mix + "-small", mix):
            kib = procs.peak_kib([bench.zelktrace, "-c"], bench.settings.stream(stream))
            bench.results.add("memory", stream, "c", kib=kib)


def latency(bench):
    done = subprocess.run([bench.latency, bench.zelktrace, bench.settings.stream("today"),
                           str(bench.settings.latency_reports)], capture_output=True, text=True, check=True)
    found = re.search(r"over (\d+) reports: median (\d+) us, mean (\d+) us, worst (\d+) us", done.stdout)
    if not found:
        raise procs.CommandFailed("zelklatency: " + done.stdout + done.stderr)
    reports, med, mean, worst = (int(x) for x in found.groups())
    bench.results.add("latency", "today", "pipe", reports=reports, median_us=med, mean_us=mean, worst_us=worst)


def capture_writes(bench):
    """write() calls and bytes written by each capture case, one run each."""
    stream = bench.settings.stream("today")
    commands = {"c": [bench.zelktrace, "-c"], "capture-only": [bench.zelktrace, "-q", "-c", "-o", bench.capture],
                "capture-both": [bench.zelktrace, "-c", "-o", bench.capture]}
    screen = procs.output_bytes(commands["c"], stream)
    for key, argv in commands.items():
        if os.path.exists(bench.capture):
            os.unlink(bench.capture)
        writes = procs.write_calls(argv, stream, bench.out)
        captured = os.path.getsize(bench.capture) if key != "c" else 0
        out = {"c": screen, "capture-only": captured, "capture-both": screen + captured}[key]
        bench.results.add("capture", "today", key, writes=writes, out_bytes=out)
    os.unlink(bench.capture)
