"""The case tables: what the benchmark measures, one entry per measurement.

A timed case is a command (a pipeline of argv lists) run on a stream with
its output thrown away; the cases of one group are timed in rounds, each
round running every case once in turn, so that they all meet the same load
from the rest of the machine. Placeholders in the argv: {zelktrace},
{baseline}, {yardstick}, {rare} (a node heard in about 1% of the reports),
{capture} and {scratch} (files under bench/out/).

`needs` names what a case cannot run without: a tool (tools.TOOLS), "baseline"
(BENCH_BASELINE), "yardstick" (built when simdjson is there), a long option
of zelktrace ("--udp", "--time", ...; found in its --help) or a behaviour
(tools.features); "a|b" is met by either. A case whose needs are not met is skipped and the results
say why; its targets say "skipped" instead of a verdict."""
from dataclasses import dataclass

Z = "{zelktrace}"


@dataclass(frozen=True)
class Timed:
    key: str
    label: str
    pipeline: tuple  # argv tuples
    needs: tuple = ()
    runs: str = "runs"  # the settings' field that says how many rounds run it
    fresh: tuple = ()  # files (globs) removed before each run


@dataclass(frozen=True)
class Group:
    section: str
    title: str
    streams: tuple  # stream names; "{mixes}" and "{kinds}" stand for all of them
    cases: tuple


def zt(*arguments, needs=(), key=None, label=None, fresh=()):
    """A case of zelktrace alone."""
    text = " ".join(arguments).replace("{rare}", "CALL")
    return Timed(key or text, label or f"zelktrace {text}".strip(), ((Z,) + arguments,), needs, fresh=fresh)


BASE = ("baseline",)
CAPTURE = "{capture}"
ROTATED = "{scratch}/rotated-%Y%m%d-%H%M%S.log"
FIVE_CALLS = "{rare},N0CALL,G0AAA-1,M0BBB-7,2E0CCC"

GROUPS = (
    Group("throughput", "throughput", ("{mixes}",), (
        Timed("cat", "cat", (("cat",),)),
        Timed("jq", "jq -c .", (("jq", "-c", "."),), needs=("jq",), runs="jq_runs"),
        zt("-c", key="c"),
        Timed("defaults", "zelktrace (defaults, colour on)", ((Z,),)),
        zt("-c", "-j", "-H", "-W", key="full"),
        zt("-c", "-r", "{rare}", key="filter"),
        Timed("pipe-cat", "cat | cat", (("cat",), ("cat",))),
        Timed("pipe-filter", "cat | zelktrace -c -r CALL", (("cat",), (Z, "-c", "-r", "{rare}"))),
        Timed("base-c", "baseline -c", (("{baseline}", "-c"),), needs=BASE),
        Timed("base-defaults", "baseline (defaults)", (("{baseline}",),), needs=BASE),
    )),
    Group("yardstick", "yardstick: zelktrace -c against simdjson On-Demand", ("{mixes}",), (
        Timed("yardstick", "yardstick", (("{yardstick}",),), needs=("yardstick",)),
        zt("-c", key="c", needs=("yardstick",)),
    )),
    Group("kinds", "kinds: zelktrace -c on one kind at a time", ("{kinds}",), (
        zt("-c", key="c"),
        Timed("base-c", "baseline -c", (("{baseline}", "-c"),), needs=BASE),
    )),
    Group("capture", "capture file", ("today",), (
        zt("-c", key="c"),
        zt("-q", "-c", "-o", CAPTURE, key="capture-only", label="zelktrace -q -c -o FILE", fresh=(CAPTURE,)),
        zt("-c", "-o", CAPTURE, key="capture-both", label="zelktrace -c -o FILE", fresh=(CAPTURE,)),
    )),
    Group("record", "dated stamps and rotation against -c -o FILE", ("today",), (
        zt("-c", "-o", CAPTURE, key="c-o", label="zelktrace -c -o FILE", fresh=(CAPTURE,), needs=("--time|--rotate",)),
        zt("-c", "-o", CAPTURE, "--time=iso", key="time-iso", label="zelktrace -c -o FILE --time=iso",
           fresh=(CAPTURE,), needs=("--time",)),
        zt("-c", "-o", ROTATED, "--rotate=10M", key="rotate", label="zelktrace -c -o NAME-%... --rotate=10M",
           fresh=("{scratch}/rotated-*.log",), needs=("--rotate",)),
    )),
    Group("filters", "a list of five calls against one call", ("today",), (
        zt("-c", "-a", "{rare}", key="one-call", label="zelktrace -c -a CALL", needs=("call-lists",)),
        zt("-c", "-a", FIVE_CALLS, key="five-calls", label="zelktrace -c -a CALL,A,B,C,D", needs=("call-lists",)),
    )),
    Group("tables", "heard list and routes against -c", ("routing",), (
        zt("-c", key="c", needs=("--heard", "--routes")),
        zt("-c", "--heard", "--routes", key="heard-routes", needs=("--heard", "--routes")),
    )),
)


@dataclass(frozen=True)
class Counted:
    key: str
    label: str
    arguments: tuple


# Instructions per input byte under qemu-user, on each architecture and mix.
COUNTED = (
    Counted("c", "-c", ("-c",)),
    Counted("filter", "-c -r CALL", ("-c", "-r", "{rare}")),
    Counted("raw", "-c -j", ("-c", "-j")),
)

# Field lookups and pieces of text, counted as calls by callgrind: every
# lookup of one key is a json_findObject or json_getValue (json_findArray goes
# through json_findObject), the keys of a record looked up together are one
# json_findValues; a piece is one uprintf or one writeTrace (a line put
# together with TraceText).
WORK = {
    "lookups": ("json_findObject", "json_getValue", "json_findValues"),
    "pieces": ("uprintf", "writeTrace"),
}

# A hostile shape is measured on a short probe first; when the whole stream
# would take longer than this much CPU, the probe's figure stands for it.
HOSTILE_PROBE_BYTES = 64000
HOSTILE_CPU_LIMIT = 3.0


def expand_streams(group, mixes, kinds):
    """The streams a group is timed on, its "{mixes}" and "{kinds}" spelt out."""
    names = []
    for stream in group.streams:
        if stream == "{mixes}":
            names += list(mixes)
        elif stream == "{kinds}":
            names += ["kind-" + kind for kind in kinds]
        else:
            names.append(stream)
    return names


def group(section):
    for entry in GROUPS:
        if entry.section == section:
            return entry
    raise KeyError(section)


def case(section, key):
    for entry in group(section).cases:
        if entry.key == key:
            return entry
    raise KeyError((section, key))
