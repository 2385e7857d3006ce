"""Live measurements: the capture with its screen stalled, and reports
received over UDP (loopback only): the rate received without loss, and the
latency from a datagram sent to its trace read."""
import os
import re
import select
import signal
import socket
import subprocess
import threading
import time

from . import procs


# -- the stalled screen ----------------------------------------------------------
def _capture_time(bench, stalled, size):
    """Seconds from the start to the capture's last write. A stalled run
    cannot end before its screen takes the queue; it is ended here by its
    reader going away once the capture is complete."""
    if os.path.exists(bench.capture):
        os.unlink(bench.capture)
    start = time.time()
    with open(bench.settings.stream("today"), "rb") as source:
        proc = subprocess.Popen([bench.zelktrace, "-c", "-o", bench.capture], stdin=source,
                                stdout=subprocess.PIPE if stalled else subprocess.DEVNULL)
        if stalled:
            while proc.poll() is None and (not os.path.exists(bench.capture) or os.path.getsize(bench.capture) != size):
                time.sleep(0.01)
            proc.stdout.close()
        proc.wait()
    return os.stat(bench.capture).st_mtime_ns / 1e9 - start


def _stall_peak(bench):
    """Peak memory while the screen is not read for BENCH_STALL_SECONDS and
    1 MB of reports arrives every second."""
    seconds = bench.settings.stall_seconds
    with open(bench.settings.stream("today-small"), "rb") as small:
        chunk = small.read()
    proc = procs.peak_kib([bench.zelktrace, "-c", "-o", bench.capture], stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def feed():
        try:
            for _ in range(seconds):
                proc.stdin.write(chunk)
                proc.stdin.flush()
                time.sleep(1)
        finally:
            proc.stdin.close()

    feeder = threading.Thread(target=feed)
    feeder.start()
    time.sleep(seconds + 1)
    while proc.stdout.read(1 << 16):
        pass
    feeder.join()
    return procs.finish_peak(proc, [bench.zelktrace, "-c", "-o", bench.capture])


def screen(bench):
    stream = bench.settings.stream("today")
    procs.timed([[bench.zelktrace, "-c", "-o", bench.capture]], stream)
    size = os.path.getsize(bench.capture)
    times = {"devnull": [], "stalled": []}
    for _ in range(bench.settings.runs):
        for key in times:
            times[key].append(_capture_time(bench, key == "stalled", size))
    for key, values in times.items():
        bench.results.add("screen", "today", key, wall=procs.median(values), runs=len(values))
    bench.results.fact("screen_capture_bytes", size)
    if "time" not in bench.have:
        os.unlink(bench.capture)
        return
    bench.results.add("screen", "today", "stall", kib=_stall_peak(bench))
    # On a long run the queue's pages all become resident, stalled or not.
    bench.results.add("screen", "today", "capture", kib=procs.peak_kib([bench.zelktrace, "-c", "-o", bench.capture], stream))
    os.unlink(bench.capture)


# -- UDP ---------------------------------------------------------------------------
def _free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def _bound(port):
    """Whether some socket is bound to the UDP port (zelktrace is listening)."""
    wanted = f":{port:04X}"
    for table in ("/proc/net/udp", "/proc/net/udp6"):
        try:
            with open(table) as text:
                if any(line.split()[1].endswith(wanted) for line in list(text)[1:]):
                    return True
        except OSError:
            pass
    return False


def _start_listener(bench, arguments, env, stdout):
    port = _free_port()
    # Standard input stays open and silent, so that a build that reads it
    # beside the socket does not end at its end.
    proc = subprocess.Popen([bench.zelktrace, f"--udp=127.0.0.1:{port}"] + arguments, stdin=subprocess.PIPE,
                            stdout=stdout, stderr=subprocess.PIPE, env=env)
    deadline = time.monotonic() + 5
    while not _bound(port):
        if proc.poll() is not None or time.monotonic() > deadline:
            proc.kill()
            raise procs.CommandFailed("zelktrace --udp did not start listening: " + proc.stderr.read().decode())
        time.sleep(0.01)
    return proc, port


def _datagrams(bench, count):
    with open(bench.settings.stream("today"), "rb") as stream:
        return [line.rstrip(b"\n") for _, line in zip(range(count), stream)]


def _burst(bench, datagrams, rate, env):
    """Sends the datagrams at `rate` a second (0: as fast as they go) and
    returns (the rate achieved, reports traced, loss zelktrace itself said)."""
    proc, port = _start_listener(bench, ["-c", "--stats"], env, subprocess.DEVNULL)
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sender:
        start = time.perf_counter()
        for i, datagram in enumerate(datagrams):
            if rate:
                due = start + i / rate
                while time.perf_counter() < due:
                    pass
            sender.sendto(datagram, ("127.0.0.1", port))
        achieved = len(datagrams) / (time.perf_counter() - start)
    time.sleep(0.5)  # time to drain what the kernel holds
    proc.send_signal(signal.SIGINT)
    _, errors = proc.communicate(timeout=30)
    summary = errors.decode(errors="replace")
    traced = re.search(r"(\d+) traced", summary)
    if not traced:
        raise procs.CommandFailed("zelktrace --udp --stats wrote no summary: " + summary)
    said = re.search(r"(\d+) (?:reports )?lost", summary)
    return achieved, int(traced.group(1)), int(said.group(1)) if said else None


RATES = (10_000, 25_000, 50_000, 100_000, 200_000, 400_000, 0)


def udp_rates(bench, shim):
    """For each receive buffer: the highest rate at which every datagram of a
    burst was traced, and the loss of a burst sent as fast as it goes."""
    datagrams = _datagrams(bench, bench.settings.udp_reports)
    with open("/proc/sys/net/core/rmem_max") as text:
        bench.results.fact("rmem_max", int(text.read()))
    buffers = {"4mib-buffer": dict(os.environ)}
    if shim:
        buffers["default-buffer"] = dict(os.environ, LD_PRELOAD=shim, RCVBUF_CAP="212992")
    else:
        bench.results.skip("udp", "default-buffer", "needs cc (to build the buffer cap)")
    for key, env in buffers.items():
        best = 0.0
        first_loss = None
        for rate in RATES:
            achieved, traced, said = _burst(bench, datagrams, rate, env)
            lost = len(datagrams) - traced
            if lost == 0:
                best = max(best, achieved)
            elif first_loss is None:
                first_loss = {"loss_rate": round(achieved), "lost": lost, "said_lost": said}
            if rate == 0:
                bench.results.add("udp", "today", key, burst_rate=round(achieved), burst_lost=lost,
                                  burst_said_lost=said)
        bench.results.add("udp", "today", key, lossless_rate=round(best), sent=len(datagrams), **(first_loss or {}))


def udp_latency(bench):
    """From a datagram sent to its whole trace read, one report at a time,
    with the traces checked against a run on standard input. Each trace is
    looked for in what has arrived, so lines of the live run's own (its
    status, a loss marker) do not disturb the count."""
    datagrams = _datagrams(bench, bench.settings.latency_reports)
    batch = subprocess.run([bench.zelktrace], input=b"\n".join(datagrams) + b"\n", capture_output=True).stdout
    starts = [m.start() for m in re.finditer(re.escape(b"\x1b["), batch)]
    if len(starts) != len(datagrams):
        raise procs.CommandFailed("expected one coloured trace per report from the run on standard input")
    traces = [batch[a:b] for a, b in zip(starts, starts[1:] + [len(batch)])]
    proc, port = _start_listener(bench, [], dict(os.environ), subprocess.PIPE)
    arrived = b""
    seen = 0

    def wait_for(trace, deadline):
        nonlocal arrived, seen
        while True:
            at = arrived.find(trace, seen)
            if at >= 0:
                seen = at + len(trace)
                return
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([proc.stdout], [], [], left)[0]:
                raise procs.CommandFailed("a trace did not arrive in time over UDP, or differs from the run on "
                                          "standard input")
            data = os.read(proc.stdout.fileno(), 1 << 16)
            if not data:
                raise procs.CommandFailed("zelktrace --udp ended early")
            arrived += data

    micros = []
    try:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sender:
            for datagram, trace in zip(datagrams, traces):
                time.sleep(0.0005)
                sent = time.perf_counter()
                sender.sendto(datagram, ("127.0.0.1", port))
                wait_for(trace, time.monotonic() + 2)
                micros.append((time.perf_counter() - sent) * 1e6)
    finally:
        proc.send_signal(signal.SIGINT)
        proc.communicate(timeout=30)
    micros.sort()
    bench.results.add("udp", "today", "latency", reports=len(micros), median_us=round(micros[len(micros) // 2]),
                      mean_us=round(sum(micros) / len(micros)), worst_us=round(micros[-1]))
