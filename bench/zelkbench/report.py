"""The tables, made from the results record alone (so that a saved results
file prints them again without measuring)."""
from . import cases, tools


def _div(a, b):
    return a / b if a is not None and b not in (None, 0) else None


def _f(value, width, digits, suffix=""):
    return f"{value:{width}.{digits}f}{suffix}" if value is not None else f"{'-':>{width}}{' ' * len(suffix)}"


def _skipped(results, section, case="*"):
    why = results.why_skipped(section, case)
    return f"   skipped: {why}" if why else None


def _timed_rows(results, section, stream, keys, reference=None):
    """Rows of label, wall s, MB/s, reports/s, x cat, x jq, CPU s, MB/CPU-s
    (or, with reference, x that case's CPU time)."""
    size, reports = results.size(stream), results.reports(stream)
    lines = []
    for key in keys:
        wall = results.get(section, stream, key, "wall")
        if wall is None:
            continue
        cpu = results.get(section, stream, key, "cpu")
        label = cases.case(section, key).label
        row = f"{label:<40} {_f(wall, 8, 3)} {_f(_div(size, wall * 1e6), 9, 1)} {_f(_div(reports, wall), 11, 0)}"
        if reference is None:
            cat, jq = results.get(section, stream, "cat", "wall"), results.get(section, stream, "jq", "wall")
            row += f" {_f(_div(cat, wall), 8, 3, 'x')} {_f(_div(jq, wall), 7, 2, 'x')}"
        else:
            ref_cpu = results.get(section, stream, reference, "cpu")
            row += f" {_f(_div(cpu, ref_cpu), 9, 3, 'x')}"
        row += f" {_f(cpu, 8, 3)} {_f(_div(size, (cpu or 0) * 1e6), 9, 1)}"
        lines.append(row)
    return lines


def throughput(results):
    s = results.settings
    out = []
    for mix in s.get("mixes", ("today", "routing")):
        out.append(f"== throughput, {mix} mix (MB = 10^6 bytes; median of {s['runs']} runs taken in turn, "
                   f"{s['jq_runs']} for jq; output to /dev/null)")
        out.append(f"{'':<40} {'wall s':>8} {'MB/s':>9} {'reports/s':>11} {'x cat':>9} {'x jq':>8} {'CPU s':>8} {'MB/CPU-s':>9}")
        out += _timed_rows(results, "throughput", mix, [c.key for c in cases.group("throughput").cases])
        if results.get("throughput", mix, "base-c", "cpu") is not None:
            c, d = (results.get("throughput", mix, k, "cpu") for k in ("c", "defaults"))
            bc, bd = (results.get("throughput", mix, k, "cpu") for k in ("base-c", "base-defaults"))
            out.append(f"   speed-up over the baseline (CPU time): -c {bc / c:.2f}x, defaults {bd / d:.2f}x")
        out.append(f"   (the node filter CALL = {results.facts('rare')} keeps {results.facts('kept', {}).get(mix)} "
                   f"of {results.reports(mix)} reports)")
        lookups, pieces = (results.get("work", mix, "c", m) for m in ("lookups", "pieces"))
        if lookups is not None:
            out.append(f"   per report (zelktrace -c, {s['count_bytes']}-byte sample): {lookups} lookups, {pieces} pieces of text")
        out.append("")
    return out


def yardstick(results):
    s = results.settings
    out = [f"== yardstick: zelktrace -c against simdjson On-Demand (median of {s['runs']} runs taken in turn)"]
    skipped = _skipped(results, "yardstick", "yardstick")
    if skipped:
        out.append(skipped)
    out.append(f"{'':<26} {'wall s':>8} {'MB/s':>9} {'CPU s':>8} {'MB/CPU-s':>9} {'instr/byte':>11}")
    for mix in s.get("mixes", ("today", "routing")):
        size = results.size(mix)
        for key, label in (("yardstick", "yardstick"), ("c", "zelktrace -c")):
            wall = results.get("yardstick", mix, key, "wall")
            cpu = results.get("yardstick", mix, key, "cpu")
            ipb = results.get("instructions", mix, key, "ipb")
            if wall is None and ipb is None:
                continue
            out.append(f"{mix + ': ' + label:<26} {_f(wall, 8, 3)} {_f(_div(size, (wall or 0) * 1e6), 9, 1)} "
                       f"{_f(cpu, 8, 3)} {_f(_div(size, (cpu or 0) * 1e6), 9, 1)} {_f(ipb, 11, 2)}")
        ratio = [_div(results.get("yardstick", mix, "yardstick", m), results.get("yardstick", mix, "c", m))
                 for m in ("wall", "cpu")]
        if ratio[0] is not None:
            out.append(f"   -c as a ratio to the yardstick: {ratio[0]:.2f}x its speed in wall time, {ratio[1]:.2f}x in CPU time")
    out.append("   the yardstick writes the L2 line and the NODES routes only")
    if results.get("instructions", "today", "c", "ipb") is not None:
        out.append(f"   instructions per byte: callgrind on the {s['count_bytes']}-byte sample, less start-up (an empty input's count)")
    return out + [""]


def kinds(results):
    s = results.settings
    out = [f"== kinds: zelktrace -c on one kind at a time (median of {s['runs']} runs)",
           f"{'kind':<14} {'bytes/report':>12} {'reports/s':>11} {'MB/s':>9} {'MB/CPU-s':>9} {'lookups':>9} {'pieces':>8} {'x base CPU':>10}"]
    for kind in s.get("kinds", ()):
        name = "kind-" + kind
        wall, cpu = results.get("kinds", name, "c", "wall"), results.get("kinds", name, "c", "cpu")
        size, reports = results.size(name), results.reports(name)
        if wall is None:
            continue
        base = _div(results.get("kinds", name, "base-c", "cpu"), cpu)
        out.append(f"{kind:<14} {_f(_div(size, reports), 12, 0)} {_f(_div(reports, wall), 11, 0)} "
                   f"{_f(_div(size, wall * 1e6), 9, 1)} {_f(_div(size, cpu * 1e6), 9, 1)} "
                   f"{_f(results.get('work', name, 'c', 'lookups'), 9, 1)} {_f(results.get('work', name, 'c', 'pieces'), 8, 1)} "
                   f"{_f(base, 9, 2, 'x')}")
    return out + ["   lookups and pieces: per report, counted by callgrind on a sample of each kind", ""]


def architectures(results):
    out = ["== instructions per input byte under qemu-user (the benchmark's counting plugin; sample of each mix, less start-up)"]
    skipped = _skipped(results, "isa")
    header = f"{'':<32}" + "".join(f" {arch:>9}" for arch, _, _ in tools.ARCHES)
    out.append(header)
    for counted in cases.COUNTED:
        for mix in results.settings.get("mixes", ("today", "routing")):
            figures = [results.get("isa-" + arch, mix, counted.key, "ipb") for arch, _, _ in tools.ARCHES]
            if any(value is not None for value in figures):
                out.append(f"{mix + ': zelktrace ' + counted.label:<32}" + "".join(f" {_f(v, 9, 2)}" for v in figures))
    for arch, _, _ in tools.ARCHES:
        why = results.why_skipped("isa-" + arch)
        if why:
            out.append(f"   {arch} skipped: {why}")
    if skipped:
        out.append(skipped)
    return out + [""]


def hostile(results):
    realistic = _div(results.get("throughput", "today", "c", "cpu"), _div(results.size("today"), 1e6))
    out = ["== hostile shapes: CPU (user + system) per MB of zelktrace -c, against realistic traffic",
           f"{'input':<22} {'bytes':>10} {'CPU s':>9} {'ms/MB':>10} {'x realistic':>12}"]
    for mix in results.settings.get("mixes", ("today", "routing")):
        cpu = results.get("throughput", mix, "c", "cpu")
        ms = _div((cpu or 0) * 1000, _div(results.size(mix), 1e6))
        out.append(f"{'realistic (' + mix + ')':<22} {results.size(mix) or 0:>10} {_f(cpu, 9, 3)} {_f(ms, 10, 2)} "
                   f"{_f(_div(ms, (realistic or 0) * 1000), 11, 1, 'x')}")
    for shape in results.facts("hostile_shapes", []):
        cpu, size = results.get("hostile", shape, "c", "cpu"), results.get("hostile", shape, "c", "bytes")
        if cpu is None:
            continue
        ms = cpu * 1000 / (size / 1e6)
        note = "  (probe only: the whole stream would take too long)" if results.get("hostile", shape, "c", "probe") else ""
        out.append(f"{shape:<22} {size:>10} {cpu:9.3f} {ms:10.2f} {_f(_div(ms, (realistic or 0) * 1000), 11, 1, 'x')}{note}")
    return out + ["   x realistic: ms/MB against zelktrace -c on the today mix", ""]


def memory_and_latency(results):
    out = ["== peak resident memory, zelktrace -c"]
    for mix in results.settings.get("mixes", ("today", "routing")):
        for stream in (mix + "-small", mix):
            kib = results.get("memory", stream, "c", "kib")
            if kib is not None:
                out.append(f"{mix + ', ' + str(results.size(stream)) + ' bytes':<40} {kib:>8} KiB")
    out += ["", "== live latency, zelktrace with default settings between two pipes"]
    med = results.get("latency", "today", "pipe", "median_us")
    if med is not None:
        out.append(f"latency over {results.get('latency', 'today', 'pipe', 'reports')} reports: median {med} us, "
                   f"mean {results.get('latency', 'today', 'pipe', 'mean_us')} us, worst {results.get('latency', 'today', 'pipe', 'worst_us')} us")
    return out + [""]


def capture(results):
    size = results.size("today")
    out = [f"== capture file, today mix (median of {results.settings['runs']} runs taken in turn; output to /dev/null)",
           f"{'':<34} {'wall s':>8} {'MB/s':>9} {'CPU s':>8} {'write()':>10} {'per MB in':>10} {'bytes/write':>12}"]
    for key in ("c", "capture-only", "capture-both"):
        wall, cpu = results.get("capture", "today", key, "wall"), results.get("capture", "today", key, "cpu")
        writes, written = results.get("capture", "today", key, "writes"), results.get("capture", "today", key, "out_bytes")
        if wall is None:
            continue
        out.append(f"{cases.case('capture', key).label:<34} {wall:8.3f} {size / wall / 1e6:9.1f} {cpu:8.3f} "
                   f"{writes if writes is not None else '-':>10} {_f(_div(writes, size / 1e6), 10, 1)} {_f(_div(written, writes), 12, 0)}")
    skipped = _skipped(results, "capture", "writes")
    return out + ([skipped] if skipped else []) + [""]


def screen(results):
    size = results.size("today")
    out = [f"== screen stalled, today mix: zelktrace -c -o FILE (median of {results.settings['runs']} runs taken in turn)"]
    for key, label in (("devnull", "screen at /dev/null"), ("stalled", "screen stalled (a pipe not read)")):
        wall = results.get("screen", "today", key, "wall")
        if wall is not None:
            out.append(f"{label:<52} {wall:8.3f} s {size / wall / 1e6:9.1f} MB/s")
    out.append(f"   wall s: from the start to the capture's last write ({results.facts('screen_capture_bytes')} bytes)")
    for stream, key, label in (("today-small", None, "peak memory, zelktrace -c, 1 MB"),
                               ("today", "capture", "peak memory, -c -o FILE, whole mix, screen /dev/null"),
                               ("today", "stall", f"peak memory, -c -o FILE, {results.settings['stall_seconds']} s stall, 1 MB/s")):
        kib = results.get("memory", stream, "c", "kib") if key is None else results.get("screen", "today", key, "kib")
        out.append(f"{label:<52} {kib if kib is not None else '-':>8} KiB")
    return out + [""]


def options(results):
    out = []
    for section in ("record", "filters", "tables"):
        group = cases.group(section)
        out.append(f"== {group.title} (median of {results.settings['runs']} runs taken in turn; output to /dev/null)")
        reference = group.cases[0].key
        streams = cases.expand_streams(group, results.settings.get("mixes", ()), results.settings.get("kinds", ()))
        rows = [line for stream in streams
                for line in _timed_rows(results, section, stream, [c.key for c in group.cases], reference)]
        if rows:
            out.append(f"{'':<40} {'wall s':>8} {'MB/s':>9} {'reports/s':>11} {'x CPU ref':>10} {'CPU s':>8} {'MB/CPU-s':>9}")
            out += rows
        for case in group.cases:
            why = results.why_skipped(section, case.key)
            if why:
                out.append(f"   skipped: {case.label}: {why}")
        out.append("")
    out.append("== UDP input, loopback (datagrams from today's mix, one report each)")
    for key, label in (("default-buffer", "buffer capped at 208 KiB (stock kernel)"), ("4mib-buffer", "4 MiB buffer")):
        rate = results.get("udp", "today", key, "lossless_rate")
        if rate is None:
            out.append(f"   {label}: skipped: {results.why_skipped('udp', key) or 'not measured'}")
            continue
        loss = results.get("udp", "today", key, "loss_rate")
        out.append(f"   {label}: {rate} reports/s received without loss"
                   + (f"; at {loss}/s {results.get('udp', 'today', key, 'lost')} lost" if loss else "")
                   + f"; a burst at {results.get('udp', 'today', key, 'burst_rate')}/s lost "
                   f"{results.get('udp', 'today', key, 'burst_lost')} of {results.get('udp', 'today', key, 'sent')}")
    med = results.get("udp", "today", "latency", "median_us")
    if med is not None:
        out.append(f"   latency, datagram sent to trace read: median {med} us, worst {results.get('udp', 'today', 'latency', 'worst_us')} us")
    elif results.why_skipped("udp", "latency"):
        out.append(f"   latency: skipped: {results.why_skipped('udp', 'latency')}")
    return out + [""]


SECTIONS = (throughput, yardstick, kinds, architectures, hostile, memory_and_latency, capture, screen, options)


def render(results):
    lines = []
    for section in SECTIONS:
        lines += section(results)
    return lines
