"""The benchmark's settings: environment knobs, read once at start-up."""
import os
from dataclasses import dataclass, field


def _int(name, default):
    text = os.environ.get(name, "")
    if text == "":
        return default
    try:
        return int(text)
    except ValueError:
        raise SystemExit(f"bench: {name}: not a whole number: {text}")


@dataclass(frozen=True)
class Settings:
    """Every knob, as documented in README's Benchmark section."""

    root: str  # the source tree
    build: str = "build-bench"
    bytes: int = 50_000_000  # per mix
    kind_bytes: int = 5_000_000  # per kind of report
    count_bytes: int = 1_000_000  # per sample counted under callgrind or qemu
    hostile_bytes: int = 4_000_000  # per hostile shape
    small_bytes: int = 1_000_000  # the short stream beside each mix (memory)
    runs: int = 5  # per timed command
    jq_runs: int = 3
    seed: int = 1
    baseline: str = ""  # an older zelktrace to time side by side
    count: bool = True  # count under callgrind (work, instructions per byte)
    arm: bool = True  # cross-build and count the ARM builds under qemu
    stall_seconds: int = 30
    udp_reports: int = 20000  # datagrams per UDP burst
    latency_reports: int = 300
    out: str = "bench/out"
    mixes: tuple = ("today", "routing")
    kinds: tuple = ("nodes", "inp3", "netrom-info", "netrom-other", "ip", "arp", "data", "supervisory")
    extra: dict = field(default_factory=dict)

    @property
    def count_build(self):
        return self.build + "-count"

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def stream(self, name):
        return self.path(self.out, name + ".json")


def from_environment(root):
    env = os.environ.get
    return Settings(
        root=root,
        build=env("BENCH_BUILD", "") or "build-bench",
        bytes=_int("BENCH_BYTES", 50_000_000),
        kind_bytes=_int("BENCH_KIND_BYTES", 5_000_000),
        count_bytes=_int("BENCH_COUNT_BYTES", 1_000_000),
        hostile_bytes=_int("BENCH_HOSTILE_BYTES", 4_000_000),
        small_bytes=min(1_000_000, _int("BENCH_BYTES", 50_000_000)),
        runs=max(1, _int("BENCH_RUNS", 5)),
        jq_runs=max(1, _int("BENCH_JQ_RUNS", 3)),
        seed=_int("BENCH_SEED", 1),
        baseline=env("BENCH_BASELINE", ""),
        count=_int("BENCH_COUNT", 1) == 1,
        arm=_int("BENCH_ARM", 1) == 1,
        stall_seconds=_int("BENCH_STALL_SECONDS", 30),
        udp_reports=_int("BENCH_UDP_REPORTS", 20000),
    )


def as_record(settings):
    """The settings that shape the figures, for the results file."""
    return {
        "bytes": settings.bytes,
        "kind_bytes": settings.kind_bytes,
        "count_bytes": settings.count_bytes,
        "hostile_bytes": settings.hostile_bytes,
        "runs": settings.runs,
        "jq_runs": settings.jq_runs,
        "seed": settings.seed,
        "baseline": settings.baseline,
        "count": settings.count,
        "arm": settings.arm,
        "stall_seconds": settings.stall_seconds,
        "udp_reports": settings.udp_reports,
        "mixes": list(settings.mixes),
        "kinds": list(settings.kinds),
    }
