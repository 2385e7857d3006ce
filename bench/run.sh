#!/usr/bin/env bash
# Throughput, memory and latency of zelktrace, run by `make bench`.
#
# Generates a seeded stream of realistic reports (about 100 MB) and measures,
# each as the median of several runs on that same stream: cat (the I/O
# limit), jq -c . (what a user would otherwise pipe reports through), and
# zelktrace with defaults, with the raw report, header and warnings, and with
# a node filter that drops about 99% of the reports. Then zelktrace's peak
# resident memory on a 1 MB and the 100 MB stream, and the live latency from
# writing a report into a pipe to reading its trace from another.
#
# Settings (environment): BENCH_BYTES (stream size, default 100000000),
# BENCH_RUNS (runs per command, default 5), BENCH_JQ_RUNS (default 3),
# BENCH_SEED (default 1), BENCH_BUILD (build folder, default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BENCH_BUILD:-build-bench}
BYTES=${BENCH_BYTES:-100000000}
RUNS=${BENCH_RUNS:-5}
JQ_RUNS=${BENCH_JQ_RUNS:-3}
SEED=${BENCH_SEED:-1}
LATENCY_REPORTS=300
OUT=bench/out

# The tools the measurements need.
missing=()
command -v jq >/dev/null || missing+=(jq)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null
  apt-get install -y -q "${missing[@]}" >/dev/null
fi

echo "== build ($BUILD, optimised as a normal build)"
cmake -S . -B "$BUILD" -DZELKTRACE_BENCH=ON -DZELKTRACE_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j 2 --target zelktrace zelkgen zelklatency >/dev/null
ZELKTRACE=$BUILD/zelktrace
ZELKGEN=$BUILD/bench/zelkgen

mkdir -p "$OUT"
STREAM=$OUT/stream.json
SMALL=$OUT/stream-1M.json
"$ZELKGEN" -s "$SEED" -b "$BYTES" >"$STREAM"
"$ZELKGEN" -s "$SEED" -b 1000000 >"$SMALL"
RARE=$("$ZELKGEN" -r)
STREAM_BYTES=$(stat -c %s "$STREAM")
STREAM_REPORTS=$(wc -l <"$STREAM")
cat "$STREAM" >/dev/null  # into the page cache before anything is timed

echo "== stream: $STREAM, $STREAM_BYTES bytes, $STREAM_REPORTS reports (seed $SEED)"
echo "   each figure is the median of $RUNS runs ($JQ_RUNS for jq), input from the file, output to /dev/null"
echo

now_ns() { date +%s%N; }

# median_seconds RUNS COMMAND...: the median wall time of COMMAND reading the
# stream on standard input with its output thrown away.
median_seconds() {
  local runs=$1
  shift
  for ((i = 0; i < runs; i++)); do
    local start end
    start=$(now_ns)
    "$@" <"$STREAM" >/dev/null
    end=$(now_ns)
    echo $((end - start))
  done | sort -n | awk '{ t[NR] = $1 } END { printf "%.6f\n", t[int((NR + 1) / 2)] / 1e9 }'
}

CAT_S=$(median_seconds "$RUNS" cat)
JQ_S=$(median_seconds "$JQ_RUNS" jq -c .)
DEFAULT_S=$(median_seconds "$RUNS" "$ZELKTRACE" -c)
FULL_S=$(median_seconds "$RUNS" "$ZELKTRACE" -c -j -H -W)
FILTER_S=$(median_seconds "$RUNS" "$ZELKTRACE" -c -r "$RARE")
KEPT=$(grep -c "\"reportFrom\":\"$RARE\"" "$STREAM" || true)

row() {  # row LABEL SECONDS
  awk -v label="$1" -v s="$2" -v bytes="$STREAM_BYTES" -v reports="$STREAM_REPORTS" \
      -v cat="$CAT_S" -v jq="$JQ_S" 'BEGIN {
    printf "%-34s %8.3f s %9.1f MB/s %11.0f reports/s %8.3fx cat %7.2fx jq\n",
           label, s, bytes / s / 1e6, reports / s, cat / s, jq / s }'
}
echo "== throughput (MB = 10^6 bytes)"
row "cat" "$CAT_S"
row "jq -c ." "$JQ_S"
row "zelktrace -c" "$DEFAULT_S"
row "zelktrace -c -j -H -W" "$FULL_S"
row "zelktrace -c -r $RARE" "$FILTER_S"
echo "   (the node filter keeps $KEPT of $STREAM_REPORTS reports)"
echo

# Peak resident memory in KiB. Address space layout randomisation moves the
# loader's pages about from run to run; without it the figure is exact.
NO_ASLR=()
if setarch -R true 2>/dev/null; then NO_ASLR=(setarch -R); fi
peak_kib() {
  "${NO_ASLR[@]}" /usr/bin/time -f %M "$ZELKTRACE" -c <"$1" 2>&1 >/dev/null | tail -n 1
}
RSS_SMALL=$(peak_kib "$SMALL")
RSS_LARGE=$(peak_kib "$STREAM")
echo "== peak resident memory, zelktrace -c"
printf "%-34s %8s KiB\n" "$(stat -c %s "$SMALL") bytes" "$RSS_SMALL" "$STREAM_BYTES bytes" "$RSS_LARGE"
echo

echo "== live latency, zelktrace with default settings between two pipes"
LATENCY=$("$BUILD/bench/zelklatency" "$ZELKTRACE" "$STREAM" "$LATENCY_REPORTS")
echo "$LATENCY"
MEDIAN_US=$(sed -n 's/.*median \([0-9.]*\) us.*/\1/p' <<<"$LATENCY")
echo

verdict() {  # verdict TEXT CONDITION
  if awk "BEGIN { exit !($2) }"; then echo "   met     $1"; else echo "   MISSED  $1"; fi
}
echo "== targets"
verdict "defaults at least 150 MB/s and 8x jq -c ." \
  "$STREAM_BYTES / $DEFAULT_S / 1e6 >= 150 && $JQ_S / $DEFAULT_S >= 8"
verdict "node filter at least 500 MB/s" "$STREAM_BYTES / $FILTER_S / 1e6 >= 500"
verdict "peak memory the same for 1 MB and 100 MB, under 4 MiB" \
  "$RSS_SMALL == $RSS_LARGE && $RSS_LARGE < 4096"
verdict "live latency median under 1 ms" "$MEDIAN_US < 1000"
