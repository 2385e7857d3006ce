"""The targets, met or MISSED, judged from the results record alone.

Each target is one entry of TARGETS: the text shown, the figure it reads
(a function of the results giving the value, or None when not measured) and
the limit it must meet. Where a figure is missing the target says "skipped"
with the reason the results give; nothing is judged from a figure not
measured."""
import re
from dataclasses import dataclass
from typing import Callable


@dataclass(frozen=True)
class Target:
    text: str  # formatted with {value}
    value: Callable  # results -> the figure, or None
    holds: Callable  # figure -> bool
    skipped: tuple = ()  # (section, case) whose skip reason explains a missing figure
    digits: int = 2

    @property
    def title(self):
        """The text without its figures, for a listing or a skipped target."""
        return re.sub(r"\s*\([^()]*\{value[^()]*\)", "", self.text)


@dataclass(frozen=True)
class Verdict:
    status: str  # "met", "MISSED", "skipped"
    text: str


def _ratio(a, b):
    return a / b if a is not None and b not in (None, 0) else None


def figure(section, stream, case, metric):
    return lambda r: r.get(section, stream, case, metric)


def mbps(section, stream, case):
    return lambda r: _ratio(r.size(stream), (r.get(section, stream, case, "wall") or 0) * 1e6)


def speed_ratio(section, stream, fast, slow, metric="wall"):
    """How many times faster `fast` is than `slow` (slow's time over fast's)."""
    return lambda r: _ratio(r.get(section, stream, slow, metric), r.get(section, stream, fast, metric))


def cost_ratio(section, stream, case, reference, metric="cpu"):
    """How many times the reference's time a case takes."""
    return lambda r: _ratio(r.get(section, stream, case, metric), r.get(section, stream, reference, metric))


def _memory_flat(r):
    pairs = [(r.get("memory", m + "-small", "c", "kib"), r.get("memory", m, "c", "kib")) for m in ("today", "routing")]
    if any(small is None or whole is None for small, whole in pairs):
        return None
    return max(whole - small for small, whole in pairs), max(whole for _, whole in pairs)


def _worst_hostile(r):
    realistic = _ratio(r.get("throughput", "today", "c", "cpu"), r.size("today"))
    ratios = {shape: _ratio(_ratio(r.get("hostile", shape, "c", "cpu"), r.get("hostile", shape, "c", "bytes")), realistic)
              for shape in r.facts("hostile_shapes", [])}
    ratios = {shape: value for shape, value in ratios.items() if value is not None}
    return max(ratios.values()) if ratios else None


def _writes_ok(r):
    rows = [(r.get("capture", "today", k, "writes"), r.get("capture", "today", k, "out_bytes"))
            for k in ("c", "capture-only", "capture-both")]
    if any(writes is None for writes, _ in rows):
        return None
    return max(writes * 16384 / written for writes, written in rows)


def _stall_extra(r):
    stall, plain = r.get("screen", "today", "stall", "kib"), r.get("memory", "today-small", "c", "kib")
    return stall - plain if stall is not None and plain is not None else None


def _both(first, second):
    return lambda r: (first(r), second(r)) if first(r) is not None and second(r) is not None else None


def _per_mix(make):
    return tuple(make(mix) for mix in ("today", "routing"))


TARGETS = (
    Target("today: -c at least 150 MB/s and 8x jq -c . ({value[0]:.1f} MB/s, {value[1]:.2f}x jq)",
           _both(mbps("throughput", "today", "c"), speed_ratio("throughput", "today", "c", "jq")),
           lambda v: v[0] >= 150 and v[1] >= 8, skipped=(("throughput", "jq"),)),
    Target("today: node filter at least 500 MB/s ({value:.1f} MB/s)", mbps("throughput", "today", "filter"),
           lambda v: v >= 500),
    *_per_mix(lambda mix: Target(
        mix + ": node filter at least a third of cat's speed, reading the file ({value:.3f}x cat)",
        speed_ratio("throughput", mix, "filter", "cat"), lambda v: v >= 1 / 3, digits=3)),
    *_per_mix(lambda mix: Target(
        mix + ": node filter at least a third of cat's speed, fed through a pipe ({value:.3f}x cat | cat)",
        speed_ratio("throughput", mix, "pipe-filter", "pipe-cat"), lambda v: v >= 1 / 3)),
    # Two builds timed in the same rounds on a shared machine differ far
    # more in wall time than in CPU time: the baseline is judged by CPU time.
    Target("routing: -c at least twice the baseline ({value:.2f}x in CPU time)",
           speed_ratio("throughput", "routing", "c", "base-c", "cpu"), lambda v: v >= 2,
           skipped=(("throughput", "base-c"),)),
    Target("routing: defaults at least twice the baseline ({value:.2f}x in CPU time)",
           speed_ratio("throughput", "routing", "defaults", "base-defaults", "cpu"), lambda v: v >= 2,
           skipped=(("throughput", "base-defaults"),)),
    Target("today: -c no slower than the baseline, within 5% ({value:.2f}x in CPU time)",
           speed_ratio("throughput", "today", "c", "base-c", "cpu"), lambda v: v >= 0.95,
           skipped=(("throughput", "base-c"),)),
    # Flat: the whole stream may touch a few more pages of the program's own
    # code (paths a short stream never takes), but no more than that.
    Target("peak memory flat (the whole stream within 256 KiB of 1 MB: {value[0]} KiB more), under 4 MiB ({value[1]} KiB)",
           _memory_flat, lambda v: v[0] <= 256 and v[1] < 4096),
    Target("live latency median under 1 ms ({value} us)", figure("latency", "today", "pipe", "median_us"),
           lambda v: v < 1000),
    Target("capture only within 1.15x the time of -c ({value:.2f}x)",
           cost_ratio("capture", "today", "capture-only", "c", "wall"), lambda v: v <= 1.15),
    Target("fewer than one write() per 16 KiB of output, each run (worst {value:.3f} per 16 KiB)", _writes_ok,
           lambda v: v < 1, skipped=(("capture", "writes"),), digits=3),
    Target("capture with the screen stalled within 1.10x the time with the screen at /dev/null ({value:.2f}x)",
           cost_ratio("screen", "today", "stalled", "devnull", "wall"), lambda v: v <= 1.10),
    # A stalled screen may cost the screen queue (2 MiB) and the writer
    # thread's few pages on top of -c's peak.
    Target("peak memory through the stall within 3072 KiB of -c's ({value} KiB more)", _stall_extra,
           lambda v: v <= 3072),
    Target("hostile input: the worst shape within 10x realistic traffic per MB ({value:.1f}x)", _worst_hostile,
           lambda v: v <= 10),
    *_per_mix(lambda mix: Target(mix + ": -c at most 17 instructions per input byte, callgrind ({value:.2f})",
                                 figure("instructions", mix, "c", "ipb"), lambda v: v <= 17,
                                 skipped=(("instructions", "*"),))),
    Target("routing: -c at least as fast as the simdjson yardstick ({value:.2f}x in CPU time)",
           speed_ratio("yardstick", "routing", "c", "yardstick", "cpu"), lambda v: v >= 1,
           skipped=(("yardstick", "yardstick"),)),
    # Instruction counts under qemu-user on each architecture.
    *[Target(f"{mix}: {arch} {label} at most {limit} instructions per input byte ({{value:.2f}})",
             figure("isa-" + arch, mix, key, "ipb"), (lambda limit: lambda v: v <= limit)(limit),
             skipped=(("isa-" + arch, "*"), ("isa", "*")))
      for arch, key, label, limit in (("arm64", "c", "-c", 18), ("arm64", "filter", "node filter", 6),
                                      ("armhf", "c", "-c", 25), ("armhf", "filter", "node filter", 8),
                                      ("x86-64", "raw", "-c -j", 17))
      for mix in ("today", "routing")],
    # The options of this round: within noise of what they add to, by CPU time
    # (noise on a shared machine is a few per cent; 1.10x allows for it).
    Target("--time=iso within noise of -c -o FILE (at most 1.10x its CPU time: {value:.3f}x)",
           cost_ratio("record", "today", "time-iso", "c-o"), lambda v: v <= 1.10, skipped=(("record", "time-iso"),),
           digits=3),
    Target("--rotate=10M within noise of -c -o FILE (at most 1.10x its CPU time: {value:.3f}x)",
           cost_ratio("record", "today", "rotate", "c-o"), lambda v: v <= 1.10, skipped=(("record", "rotate"),),
           digits=3),
    Target("a five-call filter list within noise of one call (at most 1.10x its CPU time: {value:.3f}x)",
           cost_ratio("filters", "today", "five-calls", "one-call"), lambda v: v <= 1.10,
           skipped=(("filters", "five-calls"),), digits=3),
    Target("routing: --heard --routes within 1.2x of -c ({value:.3f}x its CPU time)",
           cost_ratio("tables", "routing", "heard-routes", "c"), lambda v: v <= 1.2,
           skipped=(("tables", "heard-routes"),), digits=3),
)


def _why(results, target):
    for section, case in target.skipped:
        why = results.why_skipped(section, case)
        if why:
            return why
    return "not measured"


def judge(results):
    verdicts = []
    for target in TARGETS:
        value = target.value(results)
        if value is None:
            verdicts.append(Verdict("skipped", f"{target.title} ({_why(results, target)})"))
        else:
            verdicts.append(Verdict("met" if target.holds(value) else "MISSED", target.text.format(value=value)))
    return verdicts


def render(results):
    lines = ["== targets"]
    for verdict in judge(results):
        lines.append(f"   {verdict.status:<7} {verdict.text}")
    return lines
