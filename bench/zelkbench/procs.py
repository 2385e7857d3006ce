"""Running commands and counting what they cost: wall and CPU time, peak
resident memory, write() calls, and instructions counted by callgrind or by
qemu-user with the benchmark's own plugin."""
import os
import re
import resource
import statistics
import subprocess
import tempfile
import time


class CommandFailed(Exception):
    pass


def _check(argv, status, errors=None):
    # A command whose reader went away (SIGPIPE) ended as asked.
    if status not in (0, -13):
        said = ""
        if errors is not None:
            errors.seek(0)
            said = ": " + errors.read().decode(errors="replace").strip()[-500:]
        raise CommandFailed(f"{' '.join(argv)}: exit status {status}{said}")


def timed(pipeline, stdin_path, env=None):
    """(wall s, CPU s) of one run of a pipeline (a list of argv lists) reading
    stdin_path, the last command's output thrown away. The CPU time is user
    plus system of every process, as the children's usage grows when each is
    reaped."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    procs = []
    with open(stdin_path, "rb") as source, open(os.devnull, "wb") as null, tempfile.TemporaryFile() as errors:
        upstream = source
        for i, argv in enumerate(pipeline):
            last = i == len(pipeline) - 1
            proc = subprocess.Popen(argv, stdin=upstream, stdout=null if last else subprocess.PIPE,
                                    stderr=errors, env=env)
            if upstream is not source:
                upstream.close()
            upstream = proc.stdout
            procs.append(proc)
        for proc, argv in zip(procs, pipeline):
            _check(argv, proc.wait(), errors)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def median(values):
    """The middle value of the runs (the lower of the two middle ones)."""
    ordered = sorted(values)
    return ordered[(len(ordered) - 1) // 2] if ordered else None


def spread(values):
    """Relative spread of the runs (standard deviation over the median)."""
    if len(values) < 2:
        return 0.0
    return statistics.pstdev(values) / median(values)


def no_aslr():
    """setarch -R where it works: without address-space randomisation the
    loader's pages, and so peak memory, are the same on every run."""
    try:
        if subprocess.run(["setarch", "-R", "true"], capture_output=True).returncode == 0:
            return ["setarch", "-R"]
    except OSError:
        pass
    return []


def peak_kib(argv, stdin_path=None, stdin=None, stdout=subprocess.DEVNULL):
    """Peak resident memory in KiB of one run, measured by /usr/bin/time: a
    process this program starts itself would be charged with the benchmark's
    own peak, which the kernel carries over exec. Returns the Popen when
    stdin is given (the caller feeds it and calls finish_peak)."""
    command = ["/usr/bin/time", "-f", "%M"] + no_aslr() + argv
    if stdin is not None:
        return subprocess.Popen(command, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE)
    with open(stdin_path, "rb") as source:
        proc = subprocess.Popen(command, stdin=source, stdout=stdout, stderr=subprocess.PIPE)
        return finish_peak(proc, argv)


def finish_peak(proc, argv):
    errors = proc.stderr.read().decode(errors="replace")
    _check(argv, proc.wait())
    lines = errors.strip().splitlines()
    if not lines or not lines[-1].isdigit():
        raise CommandFailed(f"/usr/bin/time gave no peak for {' '.join(argv)}: {errors}")
    return int(lines[-1])


def output_bytes(argv, stdin_path):
    with open(stdin_path, "rb") as source:
        done = subprocess.run(argv, stdin=source, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    _check(argv, done.returncode)
    return len(done.stdout)


def write_calls(argv, stdin_path, scratch):
    """write() calls of one run (all threads), counted by strace."""
    summary = os.path.join(scratch, "strace.txt")
    with open(stdin_path, "rb") as source:
        done = subprocess.run(["strace", "-f", "-c", "-e", "trace=write", "-o", summary] + argv,
                              stdin=source, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _check(argv, done.returncode)
    with open(summary) as text:
        for line in text:
            fields = line.split()
            if fields and fields[-1] == "write":
                os.unlink(summary)
                return int(fields[3])
    raise CommandFailed(f"strace counted no write() of {' '.join(argv)}")


# -- callgrind -----------------------------------------------------------------
def callgrind(argv, stdin_path, profile, compress=True):
    """Runs argv under callgrind into profile; returns its total instructions."""
    options = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={profile}"]
    if not compress:
        options.append("--compress-strings=no")
    with open(stdin_path, "rb") as source, open(profile + ".log", "w") as log:
        done = subprocess.run(options + argv, stdin=source, stdout=subprocess.DEVNULL, stderr=log)
    _check(argv, done.returncode)
    with open(profile) as text:
        for line in text:
            if line.startswith("totals:"):
                return int(line.split()[1])
    raise CommandFailed(f"callgrind wrote no total for {' '.join(argv)}")


def calls_per_function(profile, prefixes):
    """Calls into each group of functions, from a callgrind profile written
    with uncompressed names. Clones the optimiser made (constprop, isra) are
    the same function; split-off parts (.part.) are not counted again."""
    counts = {group: 0 for group in prefixes}
    callee = ""
    with open(profile) as text:
        for line in text:
            if line.startswith("cfn="):
                callee = line[4:].strip()
            elif line.startswith("calls=") and ".part." not in callee:
                number = int(line.split()[0][6:])
                for group, names in prefixes.items():
                    if any(callee.startswith(name + "(") for name in names):
                        counts[group] += number
    return counts


# -- qemu-user -----------------------------------------------------------------
def qemu_instructions(emulator, plugin, argv, stdin_path, sysroot=None):
    """Guest instructions of one run under qemu-user, counted by the plugin.
    A cross build's C library comes from the cross root (sysroot, /lib in
    the emulator) and libmosquitto from the target's multiarch directory,
    as in the cross toolchain files (cmake/debian-cross.cmake)."""
    with tempfile.NamedTemporaryFile("r", suffix=".count") as count:
        root = ["-L", sysroot, "-E", f"LD_LIBRARY_PATH=/lib:/usr/lib/{os.path.basename(sysroot)}"] if sysroot else []
        command = [emulator] + root + ["-plugin", f"{plugin},out={count.name}"]
        with open(stdin_path, "rb") as source:
            done = subprocess.run(command + argv, stdin=source, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        _check(argv, done.returncode)
        text = count.read().strip()
    if not re.fullmatch(r"\d+", text):
        raise CommandFailed(f"the counting plugin wrote nothing for {' '.join(argv)} under {emulator}")
    return int(text)


def per_byte(count_of, stdin_path):
    """Instructions per input byte, less start-up (the count on empty input)."""
    size = os.path.getsize(stdin_path)
    return (count_of(stdin_path) - count_of(os.devnull)) / size
