#!/usr/bin/env bash
# Throughput, work per report, hostile input, memory and latency of
# zelktrace, run by `make bench`.
#
# Streams come from bench/zelkgen, seeded: two mixes of about 50 MB each
# (`today`, the first benchmark's traffic, and `routing`, a busy network's
# with NODES and INP3 about half of the bytes), one stream of about 5 MB per
# kind of report, and one of about 4 MB per hostile shape. Sections:
#
#   throughput  per mix: cat (the I/O limit), jq -c . (what a user would
#               otherwise pipe reports through), zelktrace -c, with defaults
#               (colour on), with the raw report, header and warnings, and
#               with a node filter that keeps about 1% of the reports, and
#               that filter fed through a pipe as live reports arrive,
#               against cat | cat (reading the file, cat's output to
#               /dev/null costs it next to nothing); each
#               the median wall time of several runs on the same stream.
#   yardstick   per mix: zelktrace -c against bench/yardstick, a small
#               program on simdjson's On-Demand API that reads the same
#               reports strictly and writes their L2 line and the NODES
#               routes (built when Debian's libsimdjson-dev is installed,
#               which this script does when it is missing; skipped without
#               it), timed in the same rounds: -c's speed as a ratio to it;
#               and the instructions per input byte of each (callgrind on the
#               counting sample, less start-up), repeatable where times on a
#               busy machine are not.
#   kinds       reports/s and MB/s of zelktrace -c for each kind alone.
#   work        field lookups and pieces of text per report: calls to
#               json_findObject and json_getValue (every lookup of one key is
#               one of them; json_findArray goes through json_findObject) and
#               json_findValues (the keys of a record looked up together,
#               counted once), and uprintf and writeTrace (a piece put
#               together with TraceText), counted by valgrind's callgrind on
#               a 1 MB sample of each mix and kind, in a build made for
#               counting (no inlining).
#   hostile     CPU time per MB of each hostile shape against realistic
#               traffic.
#   memory      peak resident memory on a 1 MB and a 50 MB stream.
#   latency     from writing a report into a pipe to reading its trace.
#   capture     zelktrace -q -c -o FILE (capture only) and -c -o FILE
#               against -c, timed in turn, output to /dev/null; and the
#               write() calls of each run, counted by strace.
#   screen      zelktrace -c -o FILE with its screen stalled (a pipe not
#               read until the capture is complete) against the screen at
#               /dev/null: the time to the capture's last write, the same
#               rounds; and peak resident memory through a stall of
#               BENCH_STALL_SECONDS with reports arriving all along.
#   targets     met or MISSED for each target.
#
# Settings (environment):
#   BENCH_BYTES          bytes per mix (default 50000000)
#   BENCH_KIND_BYTES     bytes per kind (default 5000000)
#   BENCH_COUNT_BYTES    bytes per sample counted under callgrind (1000000)
#   BENCH_HOSTILE_BYTES  bytes per hostile shape (default 4000000)
#   BENCH_RUNS           runs per timed command (default 5)
#   BENCH_JQ_RUNS        runs of jq (default 3)
#   BENCH_SEED           seed of every stream (default 1)
#   BENCH_BUILD          build folder (default build-bench; the counting
#                        build goes to BENCH_BUILD-count)
#   BENCH_BASELINE       a zelktrace binary to compare with side by side,
#                        e.g. one built from an older commit (default none)
#   BENCH_COUNT          0 skips counting under callgrind: the work section
#                        and the instructions per byte (default 1)
#   BENCH_STALL_SECONDS  length of the stalled screen in the screen section
#                        (default 30)
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

# ---------------------------------------------------------------------------
# Settings.
BUILD=${BENCH_BUILD:-build-bench}
COUNT_BUILD=$BUILD-count
BYTES=${BENCH_BYTES:-50000000}
KIND_BYTES=${BENCH_KIND_BYTES:-5000000}
COUNT_BYTES=${BENCH_COUNT_BYTES:-1000000}
HOSTILE_BYTES=${BENCH_HOSTILE_BYTES:-4000000}
SMALL_BYTES=1000000
RUNS=${BENCH_RUNS:-5}
JQ_RUNS=${BENCH_JQ_RUNS:-3}
SEED=${BENCH_SEED:-1}
BASELINE=${BENCH_BASELINE:-}
COUNT=${BENCH_COUNT:-1}
LATENCY_REPORTS=300
RSS_SLACK=256
STALL_SECONDS=${BENCH_STALL_SECONDS:-30}
# A stalled screen may cost the screen queue (2 MiB) and the writer thread's
# few pages on top of -c's peak.
STALL_RSS_SLACK=3072
OUT=bench/out

MIXES=(today routing)
KINDS=(nodes inp3 netrom-info netrom-other ip arp data supervisory)
# A hostile shape is measured on a short probe first; when the whole stream
# would take longer than this much CPU, the probe's figure stands for it.
HOSTILE_PROBE_BYTES=64000
HOSTILE_CPU_LIMIT=3
# The functions counted as one field lookup and one piece of text.
LOOKUP_FN="json_findObject json_getValue json_findValues"
PIECE_FN="uprintf writeTrace"

# Figures gathered by the sections, for the targets at the end.
declare -A SECS CPUS LOOKUPS PIECES REPORTS SIZE RSS

# ---------------------------------------------------------------------------
# Tools and builds.

install_missing_tools() {
  local missing=()
  command -v jq >/dev/null || missing+=(jq)
  [ -x /usr/bin/time ] || missing+=(time)
  if [ "$COUNT" = 1 ] && ! command -v valgrind >/dev/null; then missing+=(valgrind); fi
  command -v strace >/dev/null || missing+=(strace)
  if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q >/dev/null
    apt-get install -y -q "${missing[@]}" >/dev/null
  fi
}

build() {
  echo "== build ($BUILD, optimised as a normal build)"
  cmake -S . -B "$BUILD" -DZELKTRACE_BENCH=ON -DZELKTRACE_TESTS=OFF >/dev/null
  cmake --build "$BUILD" -j 2 --target zelktrace zelkgen zelklatency >/dev/null
  ZELKTRACE=$BUILD/zelktrace
  ZELKGEN=$BUILD/bench/zelkgen
  if [ "$COUNT" = 1 ]; then
    # Every call stays a call, so callgrind sees each lookup and piece; the
    # no-sibling-call flag keeps tail calls from turning into jumps, and
    # the program is linked without link-time optimisation.
    echo "== build ($COUNT_BUILD, for counting calls: no inlining)"
    cmake -S . -B "$COUNT_BUILD" -DZELKTRACE_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_FLAGS="-fno-inline -fno-optimize-sibling-calls" \
      -DZELKTRACE_LTO=OFF >/dev/null
    cmake --build "$COUNT_BUILD" -j 2 --target zelktrace >/dev/null
  fi
  if [ -n "$BASELINE" ] && [ ! -x "$BASELINE" ]; then
    echo "bench: BENCH_BASELINE: not an executable: $BASELINE" >&2
    exit 1
  fi
  echo
}

# ---------------------------------------------------------------------------
# Streams.

generate() {  # generate NAME BYTES ZELKGEN-OPTIONS...: makes $OUT/NAME.json
  local name=$1 bytes=$2
  shift 2
  "$ZELKGEN" -s "$SEED" -b "$bytes" "$@" >"$OUT/$name.json"
  SIZE[$name]=$(stat -c %s "$OUT/$name.json")
  REPORTS[$name]=$(wc -l <"$OUT/$name.json")
}

generate_streams() {
  mkdir -p "$OUT"
  rm -f "$OUT"/*.json
  local mix kind shape
  for mix in "${MIXES[@]}"; do
    generate "$mix" "$BYTES" --mix "$mix"
    generate "$mix-small" "$SMALL_BYTES" --mix "$mix"
    generate "$mix-count" "$COUNT_BYTES" --mix "$mix"
  done
  for kind in "${KINDS[@]}"; do
    generate "kind-$kind" "$KIND_BYTES" --mix "$kind"
    generate "kind-$kind-count" "$COUNT_BYTES" --mix "$kind"
  done
  HOSTILE_SHAPES=($("$ZELKGEN" --list-hostile))
  for shape in "${HOSTILE_SHAPES[@]}"; do
    generate "hostile-$shape" "$HOSTILE_BYTES" --hostile "$shape"
    generate "hostile-$shape-probe" "$HOSTILE_PROBE_BYTES" --hostile "$shape"
  done
  RARE=$("$ZELKGEN" -r)
  # Today's mix, for a section that times a command of its own.
  STREAM=$OUT/today.json
  STREAM_BYTES=${SIZE[today]}
  STREAM_REPORTS=${REPORTS[today]}
  cat "$OUT"/*.json >/dev/null  # into the page cache before anything is timed
  for mix in "${MIXES[@]}"; do
    echo "== stream $mix: $OUT/$mix.json, ${SIZE[$mix]} bytes, ${REPORTS[$mix]} reports (seed $SEED)"
  done
  echo "   kinds: about $KIND_BYTES bytes each; hostile shapes: about $HOSTILE_BYTES bytes each"
  echo
}

# ---------------------------------------------------------------------------
# Measuring.

# run_command KEY: the command a timing key names, on standard input.
run_command() {
  case $1 in
    cat) cat ;;
    jq) jq -c . ;;
    c) "$ZELKTRACE" -c ;;
    yardstick) "$YARDSTICK" ;;
    defaults) "$ZELKTRACE" ;;
    full) "$ZELKTRACE" -c -j -H -W ;;
    filter) "$ZELKTRACE" -c -r "$RARE" ;;
    pipe-cat) cat | cat ;;
    pipe-filter) cat | "$ZELKTRACE" -c -r "$RARE" ;;
    capture-only) "$ZELKTRACE" -q -c -o "$CAPTURE" ;;
    capture-both) "$ZELKTRACE" -c -o "$CAPTURE" ;;
    base-c) "$BASELINE" -c ;;
    base-defaults) "$BASELINE" ;;
    *) echo "bench: no command for $1" >&2 && return 1 ;;
  esac
}

# timed KEY FILE: "start end user system" of one run of the command KEY names
# on FILE with its output thrown away, in seconds: the wall clock to the
# microsecond, the CPU time to the millisecond.
timed() {
  local TIMEFORMAT='%3U %3S' start end cpu
  start=$EPOCHREALTIME
  cpu=$({ time run_command "$1" <"$2" >/dev/null 2>&3; } 3>&2 2>&1)
  end=$EPOCHREALTIME
  echo "$start $end $cpu"
}

# median COLUMN-EXPRESSION: the median of an awk expression over the lines
# of standard input.
median() {
  awk "{ print $1 }" | sort -g | awk '{ t[NR] = $1 } END { printf "%.6f\n", t[int((NR + 1) / 2)] }'
}

# median_seconds RUNS COMMAND...: the median wall time of COMMAND reading
# $STREAM on standard input with its output thrown away.
median_seconds() {
  local runs=$1
  shift
  local i start end
  for ((i = 0; i < runs; i++)); do
    start=$EPOCHREALTIME
    "$@" <"$STREAM" >/dev/null
    end=$EPOCHREALTIME
    echo "$start $end"
  done | median '$2 - $1'
}

# time_rounds NAME RUNS KEY...: RUNS rounds, each running every command once
# in turn on $OUT/NAME.json with its output thrown away, so that they all
# meet the same load from the rest of the machine; jq runs in the first
# JQ_RUNS rounds only. SECS[NAME,KEY] becomes the median wall time and
# CPUS[NAME,KEY] the median CPU time (user + system), which a busy machine
# disturbs less.
time_rounds() {
  local name=$1 runs=$2
  shift 2
  local round key
  local -A times=()
  for ((round = 0; round < runs; round++)); do
    for key in "$@"; do
      if [ "$key" = jq ] && [ "$round" -ge "$JQ_RUNS" ]; then continue; fi
      times[$key]+="$(timed "$key" "$OUT/$name.json")"$'\n'
    done
  done
  for key in "$@"; do
    SECS[$name,$key]=$(printf '%s' "${times[$key]}" | median '$2 - $1')
    CPUS[$name,$key]=$(printf '%s' "${times[$key]}" | median '$3 + $4')
  done
}

# cpu_seconds FILE RUNS COMMAND...: the median user plus system CPU time of
# COMMAND reading FILE, its output and messages thrown away.
cpu_seconds() {
  local file=$1 runs=$2
  shift 2
  local TIMEFORMAT='%3U %3S' i
  for ((i = 0; i < runs; i++)); do
    { time "$@" <"$file" >/dev/null 2>&1; } 2>&1
  done | awk '{ print $1 + $2 }' | sort -g |
    awk '{ t[NR] = $1 } END { printf "%.3f\n", t[int((NR + 1) / 2)] }'
}

# count_calls NAME REPORTS: lookups and pieces per report of zelktrace -c on the
# sample $OUT/NAME.json, into LOOKUPS[NAME] and PIECES[NAME]. Callgrind lists
# every call site with its count; clones made by the optimiser (constprop,
# isra) are the same function, split-off parts are not counted again.
count_calls() {
  local name=$1 reports=$2 profile=$OUT/$1.callgrind
  valgrind --tool=callgrind --compress-strings=no --callgrind-out-file="$profile" \
    "$COUNT_BUILD/zelktrace" -c <"$OUT/$name.json" >/dev/null 2>"$profile.log"
  awk -v lookup="$LOOKUP_FN" -v piece="$PIECE_FN" -v reports="$reports" '
    BEGIN { nlookup = split(lookup, names, " "); npiece = split(piece, pieceNames, " ") }
    /^cfn=/ { callee = substr($0, 5) }
    /^calls=/ && callee !~ /\.part\./ {
      split($1, count, "=")
      for (i = 1; i <= nlookup; ++i)
        if (index(callee, names[i] "(") == 1) lookups += count[2]
      for (i = 1; i <= npiece; ++i)
        if (index(callee, pieceNames[i] "(") == 1) pieces += count[2]
    }
    END { printf "%.1f %.1f\n", lookups / reports, pieces / reports }' "$profile"
}

# ---------------------------------------------------------------------------
# Sections.

# throughput_table MIX: the commands on the mix's stream, with ratios to cat
# and jq; the node filter's kept share; lookups and pieces per report.
throughput_table() {
  local mix=$1 file=$OUT/$1.json
  local keys=(cat jq c defaults full filter pipe-cat pipe-filter)
  if [ -n "$BASELINE" ]; then keys+=(base-c base-defaults); fi
  time_rounds "$mix" "$RUNS" "${keys[@]}"
  local kept
  kept=$(grep -c "\"reportFrom\":\"$RARE\"" "$file" || true)

  echo "== throughput, $mix mix (MB = 10^6 bytes; median of $RUNS runs taken in turn, $JQ_RUNS for jq; output to /dev/null)"
  printf "%-34s %8s %9s %11s %9s %8s %8s %9s\n" "" "wall s" "MB/s" "reports/s" "x cat" "x jq" "CPU s" "MB/CPU-s"
  row() {  # row LABEL KEY
    awk -v label="$1" -v s="${SECS[$mix,$2]}" -v cpu="${CPUS[$mix,$2]}" -v bytes="${SIZE[$mix]}" \
        -v reports="${REPORTS[$mix]}" -v cat="${SECS[$mix,cat]}" -v jq="${SECS[$mix,jq]}" 'BEGIN {
      printf "%-34s %8.3f %9.1f %11.0f %8.3fx %7.2fx %8.3f %9.1f\n",
             label, s, bytes / s / 1e6, reports / s, cat / s, jq / s, cpu, (cpu > 0 ? bytes / cpu / 1e6 : 0) }'
  }
  row "cat" cat
  row "jq -c ." jq
  row "zelktrace -c" c
  row "zelktrace (defaults, colour on)" defaults
  row "zelktrace -c -j -H -W" full
  row "zelktrace -c -r $RARE" filter
  row "cat | cat" pipe-cat
  row "cat | zelktrace -c -r $RARE" pipe-filter
  if [ -n "$BASELINE" ]; then
    row "baseline -c" base-c
    row "baseline (defaults)" base-defaults
    awk -v c="${SECS[$mix,c]}" -v d="${SECS[$mix,defaults]}" \
        -v bc="${SECS[$mix,base-c]}" -v bd="${SECS[$mix,base-defaults]}" \
        -v cc="${CPUS[$mix,c]}" -v cd="${CPUS[$mix,defaults]}" \
        -v bcc="${CPUS[$mix,base-c]}" -v bcd="${CPUS[$mix,base-defaults]}" 'BEGIN {
      printf "   speed-up over the baseline: -c %.2fx (CPU time %.2fx), defaults %.2fx (CPU time %.2fx)\n",
             bc / c, bcc / cc, bd / d, bcd / cd }'
  fi
  echo "   (the node filter keeps $kept of ${REPORTS[$mix]} reports)"
  if [ "$COUNT" = 1 ]; then
    echo "   per report (zelktrace -c, $COUNT_BYTES-byte sample): ${LOOKUPS[$mix-count]} lookups, ${PIECES[$mix-count]} pieces of text"
  fi
  echo
}

# kind_table: zelktrace -c on one kind of report at a time.
kind_table() {
  local kind name
  echo "== kinds: zelktrace -c on one kind at a time (shaped as in the routing mix; median of $RUNS runs)"
  printf "%-14s %9s %11s %9s %9s %9s %8s" kind bytes/report reports/s MB/s MB/CPU-s lookups pieces
  if [ -n "$BASELINE" ]; then printf " %9s %8s %8s" "base MB/s" speed-up "CPU s-up"; fi
  echo
  for kind in "${KINDS[@]}"; do
    name=kind-$kind
    if [ -n "$BASELINE" ]; then
      time_rounds "$name" "$RUNS" c base-c
    else
      time_rounds "$name" "$RUNS" c
    fi
    awk -v kind="$kind" -v s="${SECS[$name,c]}" -v cpu="${CPUS[$name,c]}" -v bytes="${SIZE[$name]}" \
        -v reports="${REPORTS[$name]}" \
        -v lookups="${LOOKUPS[$name-count]:--}" -v pieces="${PIECES[$name-count]:--}" 'BEGIN {
      printf "%-14s %12.0f %11.0f %9.1f %9.1f %9s %8s", kind, bytes / reports, reports / s, bytes / s / 1e6,
             (cpu > 0 ? bytes / cpu / 1e6 : 0), lookups, pieces }'
    if [ -n "$BASELINE" ]; then
      awk -v s="${SECS[$name,c]}" -v b="${SECS[$name,base-c]}" -v bytes="${SIZE[$name]}" \
          -v cpu="${CPUS[$name,c]}" -v bcpu="${CPUS[$name,base-c]}" 'BEGIN {
        printf " %9.1f %7.2fx %7.2fx", bytes / b / 1e6, b / s, (cpu > 0 ? bcpu / cpu : 0) }'
    fi
    echo
  done
  if [ "$COUNT" = 1 ]; then
    echo "   lookups and pieces: per report, from a $COUNT_BYTES-byte sample of each kind"
  fi
  echo
}

# count_work: callgrind on the samples, two at a time (one per core).
count_work() {
  [ "$COUNT" = 1 ] || return 0
  echo "== counting lookups ($LOOKUP_FN) and pieces ($PIECE_FN) under callgrind"
  local names=() name
  for name in "${MIXES[@]}"; do names+=("$name-count"); done
  for name in "${KINDS[@]}"; do names+=("kind-$name-count"); done
  export -f count_calls
  export OUT COUNT_BUILD LOOKUP_FN PIECE_FN
  local results
  results=$(for name in "${names[@]}"; do echo "$name ${REPORTS[$name]}"; done |
    xargs -P 2 -L 1 bash -c 'echo "$0 $(count_calls "$0" "$1")"')
  local counts
  while read -r name counts; do
    LOOKUPS[$name]=${counts% *}
    PIECES[$name]=${counts#* }
  done <<<"$results"
  echo
}

# hostile_table: CPU per MB of each hostile shape against realistic traffic
# (zelktrace -c on today's mix in the throughput table, the whole stream, for
# a figure well above the clock's grain).
hostile_table() {
  local shape name cpu probe bytes note mix
  REALISTIC_MS=$(awk -v cpu="${CPUS[today,c]}" -v bytes="${SIZE[today]}" 'BEGIN { printf "%.3f", cpu * 1000 / (bytes / 1e6) }')
  echo "== hostile shapes: CPU (user + system) per MB of zelktrace -c, against realistic traffic"
  printf "%-22s %10s %9s %10s %12s\n" input bytes "CPU s" "ms/MB" "x realistic"
  hrow() {  # hrow LABEL BYTES CPU NOTE
    awk -v label="$1" -v bytes="$2" -v cpu="$3" -v note="$4" -v base="$REALISTIC_MS" 'BEGIN {
      ms = cpu * 1000 / (bytes / 1e6)
      printf "%-22s %10d %9.3f %10.2f %11.1fx %s\n", label, bytes, cpu, ms, ms / base, note }'
  }
  for mix in "${MIXES[@]}"; do hrow "realistic ($mix)" "${SIZE[$mix]}" "${CPUS[$mix,c]}" ""; done
  WORST_SHAPE=
  WORST_RATIO=0
  for shape in "${HOSTILE_SHAPES[@]}"; do
    name=hostile-$shape
    probe=$(cpu_seconds "$OUT/$name-probe.json" 1 "$ZELKTRACE" -c)
    if awk -v p="$probe" -v pb="${SIZE[$name-probe]}" -v b="${SIZE[$name]}" -v limit="$HOSTILE_CPU_LIMIT" \
        'BEGIN { exit !(p * b / pb > limit) }'; then
      cpu=$probe
      bytes=${SIZE[$name-probe]}
      note="(probe only: the whole stream would take over ${HOSTILE_CPU_LIMIT} s)"
    else
      cpu=$(cpu_seconds "$OUT/$name.json" 3 "$ZELKTRACE" -c)
      bytes=${SIZE[$name]}
      note=
    fi
    hrow "$shape" "$bytes" "$cpu" "$note"
    local ratio
    ratio=$(awk -v cpu="$cpu" -v bytes="$bytes" -v base="$REALISTIC_MS" 'BEGIN { printf "%.1f", cpu * 1000 / (bytes / 1e6) / base }')
    if awk -v r="$ratio" -v w="$WORST_RATIO" 'BEGIN { exit !(r > w) }'; then
      WORST_RATIO=$ratio
      WORST_SHAPE=$shape
    fi
  done
  echo "   x realistic: ms/MB against the today mix; the worst is $WORST_SHAPE at ${WORST_RATIO}x"
  echo
}

# memory_section: peak resident memory in KiB on a 1 MB and a full stream of
# each mix. Address space layout randomisation moves the loader's pages about
# from run to run; without it the figure is exact.
memory_section() {
  local no_aslr=() mix
  if setarch -R true 2>/dev/null; then no_aslr=(setarch -R); fi
  peak_kib() {
    "${no_aslr[@]}" /usr/bin/time -f %M "$ZELKTRACE" -c <"$1" 2>&1 >/dev/null | tail -n 1
  }
  echo "== peak resident memory, zelktrace -c"
  for mix in "${MIXES[@]}"; do
    RSS[$mix-small]=$(peak_kib "$OUT/$mix-small.json")
    RSS[$mix]=$(peak_kib "$OUT/$mix.json")
    printf "%-34s %8s KiB\n" "$mix, ${SIZE[$mix-small]} bytes" "${RSS[$mix-small]}" \
      "$mix, ${SIZE[$mix]} bytes" "${RSS[$mix]}"
  done
  echo
}

latency_section() {
  echo "== live latency, zelktrace with default settings between two pipes"
  local latency
  latency=$("$BUILD/bench/zelklatency" "$ZELKTRACE" "$OUT/today.json" "$LATENCY_REPORTS")
  echo "$latency"
  MEDIAN_US=$(sed -n 's/.*median \([0-9.]*\) us.*/\1/p' <<<"$latency")
  echo
}

# capture_section: the capture file, written alone (-q) and with the screen,
# against the screen alone, all timed in the same rounds on today's mix; then
# the write() calls of one run of each, and the bytes each run writes.
CAPTURE=$OUT/capture.log
capture_section() {
  local key
  # Timed under a name of their own, so that the throughput table's figures
  # for today's mix stay as they were measured there.
  ln -sf today.json "$OUT/capture-today.json"
  time_rounds capture-today "$RUNS" c capture-only capture-both
  write_calls() {  # write_calls COMMAND...: write() calls of one run on today's mix
    strace -f -c -e trace=write -o "$OUT/strace.txt" "$@" <"$OUT/today.json" >/dev/null
    awk '$NF == "write" { print $4 }' "$OUT/strace.txt"
  }
  local -A calls=() bytes=()
  calls[c]=$(write_calls "$ZELKTRACE" -c)
  calls[capture-only]=$(write_calls "$ZELKTRACE" -q -c -o "$CAPTURE")
  calls[capture-both]=$(write_calls "$ZELKTRACE" -c -o "$CAPTURE")
  bytes[c]=$("$ZELKTRACE" -c <"$OUT/today.json" | wc -c)
  bytes[capture-only]=$(stat -c %s "$CAPTURE")
  bytes[capture-both]=$((${bytes[c]} + ${bytes[capture-only]}))
  echo "== capture file, today mix (median of $RUNS runs taken in turn; output to /dev/null)"
  printf "%-34s %8s %9s %8s %10s %10s %12s\n" "" "wall s" "MB/s" "CPU s" "write()" "per MB in" "bytes/write"
  for key in c capture-only capture-both; do
    local label="zelktrace -c"
    [ "$key" = capture-only ] && label="zelktrace -q -c -o FILE"
    [ "$key" = capture-both ] && label="zelktrace -c -o FILE"
    awk -v label="$label" -v s="${SECS[capture-today,$key]}" -v cpu="${CPUS[capture-today,$key]}" -v bytesIn="${SIZE[today]}" \
        -v calls="${calls[$key]}" -v out="${bytes[$key]}" 'BEGIN {
      printf "%-34s %8.3f %9.1f %8.3f %10d %10.1f %12.0f\n",
             label, s, bytesIn / s / 1e6, cpu, calls, calls / (bytesIn / 1e6), out / calls }'
  done
  CAPTURE_WRITES_OK=$(awk -v a="${calls[c]}" -v b="${calls[capture-only]}" -v c="${calls[capture-both]}" \
    -v x="${bytes[c]}" -v y="${bytes[capture-only]}" -v z="${bytes[capture-both]}" \
    'BEGIN { print (a * 16384 < x && b * 16384 < y && c * 16384 < z) ? 1 : 0 }')
  rm -f "$CAPTURE" "$OUT/strace.txt"
  echo
}

# screen_section: the capture with the screen stalled against the screen at
# /dev/null, on today's mix, timed from the start to the capture's last
# write (its modification time: a stalled run cannot end before its screen
# takes the queue, and is ended here by its reader going away once the
# capture is complete); then peak resident memory while the screen is not
# read for STALL_SECONDS and 1 MB of reports arrives every second.
screen_section() {
  local round key no_aslr=()
  local -A times=()
  if setarch -R true 2>/dev/null; then no_aslr=(setarch -R); fi
  "$ZELKTRACE" -c -o "$CAPTURE" <"$STREAM" >/dev/null
  local size
  size=$(stat -c %s "$CAPTURE")
  # until_captured: reads nothing, and ends once the capture is complete.
  until_captured() {
    while [ "$(stat -c %s "$CAPTURE" 2>/dev/null || echo 0)" != "$size" ]; do sleep 0.01; done
  }
  capture_time() {  # capture_time stalled|devnull: seconds to the capture's last write
    local start
    rm -f "$CAPTURE"
    start=$EPOCHREALTIME
    if [ "$1" = stalled ]; then
      "$ZELKTRACE" -c -o "$CAPTURE" <"$STREAM" | until_captured
    else
      "$ZELKTRACE" -c -o "$CAPTURE" <"$STREAM" >/dev/null
    fi
    awk -v s="$start" -v e="$(stat -c %.9Y "$CAPTURE")" 'BEGIN { printf "%.6f\n", e - s }'
  }
  for ((round = 0; round < RUNS; round++)); do
    for key in devnull stalled; do times[$key]+="$(capture_time $key)"$'\n'; done
  done
  for key in devnull stalled; do SECS[screen,$key]=$(printf '%s' "${times[$key]}" | median '$1'); done
  feed() {
    local second
    for ((second = 0; second < STALL_SECONDS; second++)); do
      cat "$OUT/today-small.json"
      sleep 1
    done
  }
  RSS[stall]=$( { feed | "${no_aslr[@]}" /usr/bin/time -f %M "$ZELKTRACE" -c -o "$CAPTURE" |
    { sleep $((STALL_SECONDS + 1)); cat >/dev/null; }; } 2>&1 | tail -n 1)
  # On a long run the queue's pages all become resident, stalled or not.
  RSS[capture]=$("${no_aslr[@]}" /usr/bin/time -f %M "$ZELKTRACE" -c -o "$CAPTURE" <"$STREAM" 2>&1 >/dev/null | tail -n 1)
  echo "== screen stalled, today mix: zelktrace -c -o FILE (median of $RUNS runs taken in turn)"
  printf "%-52s %8s %9s\n" "" "wall s" "MB/s"
  for key in devnull stalled; do
    local label="screen at /dev/null"
    [ "$key" = stalled ] && label="screen stalled (a pipe not read)"
    awk -v label="$label" -v s="${SECS[screen,$key]}" -v bytes="${SIZE[today]}" 'BEGIN {
      printf "%-52s %8.3f %9.1f\n", label, s, bytes / s / 1e6 }'
  done
  echo "   wall s: from the start to the capture's last write ($size bytes)"
  printf "%-52s %8s KiB\n" "peak memory, zelktrace -c, 1 MB" "${RSS[today-small]}" \
    "peak memory, -c -o FILE, whole mix, screen /dev/null" "${RSS[capture]}" \
    "peak memory, -c -o FILE, ${STALL_SECONDS} s stall, 1 MB/s" "${RSS[stall]}"
  rm -f "$CAPTURE"
  echo
}

verdict() {  # verdict TEXT CONDITION
  if awk "BEGIN { exit !($2) }"; then echo "   met     $1"; else echo "   MISSED  $1"; fi
}

mbps() {  # mbps STREAM KEY
  awk -v bytes="${SIZE[$1]}" -v s="${SECS[$1,$2]}" 'BEGIN { printf "%.1f", bytes / s / 1e6 }'
}

targets_section() {
  local mix key label
  echo "== targets"
  verdict "today: -c at least 150 MB/s and 8x jq -c . ($(mbps today c) MB/s)" \
    "${SIZE[today]} / ${SECS[today,c]} / 1e6 >= 150 && ${SECS[today,jq]} / ${SECS[today,c]} >= 8"
  verdict "today: node filter at least 500 MB/s ($(mbps today filter) MB/s)" \
    "${SIZE[today]} / ${SECS[today,filter]} / 1e6 >= 500"
  for mix in "${MIXES[@]}"; do
    verdict "$mix: node filter at least a third of cat's speed, reading the file ($(awk -v c="${SECS[$mix,cat]}" -v f="${SECS[$mix,filter]}" 'BEGIN { printf "%.3f", c / f }')x cat)" \
      "${SECS[$mix,cat]} / ${SECS[$mix,filter]} >= 1 / 3"
    verdict "$mix: node filter at least a third of cat's speed, fed through a pipe ($(awk -v c="${SECS[$mix,pipe-cat]}" -v f="${SECS[$mix,pipe-filter]}" 'BEGIN { printf "%.3f", c / f }')x cat | cat)" \
      "${SECS[$mix,pipe-cat]} / ${SECS[$mix,pipe-filter]} >= 1 / 3"
  done
  # The routing mix's -c and defaults against an older build, when given, by
  # CPU time: two builds timed in the same rounds on a machine shared with
  # other work differ far more in wall time than in CPU time.
  local what figures
  local -A speedup=() wall=()
  for key in c defaults; do
    what="-c"
    [ "$key" = defaults ] && what="with defaults"
    figures=$(awk -v bytes="${SIZE[routing]}" -v s="${SECS[routing,$key]}" -v c="${SECS[routing,cat]}" \
      -v j="${SECS[routing,jq]}" 'BEGIN { printf "%.1f MB/s, %.3fx cat, %.2fx jq", bytes / s / 1e6, c / s, j / s }')
    if [ -n "$BASELINE" ]; then
      for mix in "${MIXES[@]}"; do
        speedup[$mix]=$(awk -v s="${CPUS[$mix,$key]}" -v b="${CPUS[$mix,base-$key]}" 'BEGIN { printf "%.2f", b / s }')
        wall[$mix]=$(awk -v s="${SECS[$mix,$key]}" -v b="${SECS[$mix,base-$key]}" 'BEGIN { printf "%.2f", b / s }')
      done
      verdict "routing: zelktrace $what at least twice the baseline ($figures; ${speedup[routing]}x in CPU time, ${wall[routing]}x in wall time)" \
        "${speedup[routing]} >= 2"
      verdict "today: zelktrace $what no slower than the baseline, within 5% (${speedup[today]}x in CPU time, ${wall[today]}x in wall time)" \
        "${speedup[today]} >= 0.95"
    else
      echo "   see     routing: zelktrace $what at least twice the baseline ($figures; BENCH_BASELINE=old/zelktrace checks it here)"
    fi
  done
  # Flat: the whole stream may touch a few more pages of the program's own
  # code (paths that a short stream never takes), but no more than that.
  verdict "peak memory flat (the whole stream within $RSS_SLACK KiB of 1 MB), under 4 MiB" \
    "${RSS[today]} - ${RSS[today-small]} <= $RSS_SLACK && ${RSS[routing]} - ${RSS[routing-small]} <= $RSS_SLACK && ${RSS[today]} < 4096 && ${RSS[routing]} < 4096"
  verdict "live latency median under 1 ms (${MEDIAN_US} us)" "$MEDIAN_US < 1000"
  verdict "capture only within 1.15x the time of -c ($(awk -v a="${SECS[capture-today,capture-only]}" -v c="${SECS[capture-today,c]}" 'BEGIN { printf "%.2f", a / c }')x)" \
    "${SECS[capture-today,capture-only]} <= 1.15 * ${SECS[capture-today,c]}"
  verdict "fewer than one write() per 16 KiB of output, each run" "$CAPTURE_WRITES_OK == 1"
  verdict "capture with the screen stalled within 1.10x the time with the screen at /dev/null ($(awk -v a="${SECS[screen,stalled]}" -v d="${SECS[screen,devnull]}" 'BEGIN { printf "%.2f", a / d }')x)" \
    "${SECS[screen,stalled]} <= 1.10 * ${SECS[screen,devnull]}"
  verdict "peak memory through a ${STALL_SECONDS} s stall within $STALL_RSS_SLACK KiB of -c's ($((${RSS[stall]} - ${RSS[today-small]})) KiB more)" \
    "${RSS[stall]} - ${RSS[today-small]} <= $STALL_RSS_SLACK"
  verdict "hostile input: the worst shape within 10x realistic traffic per MB ($WORST_SHAPE, ${WORST_RATIO}x)" \
    "$WORST_RATIO <= 10"
}

# ---------------------------------------------------------------------------
# The yardstick: zelktrace against bench/yardstick, a small program on
# simdjson's On-Demand API that reads the same streams strictly and writes
# the L2 line and the NODES routes (what it does and does not do is at the
# top of yardstick.cpp); and the instructions zelktrace -c spends per input
# byte, which a busy machine does not disturb as it does times.

YARDSTICK=
declare -A INSNS

# libsimdjson-dev, which only the yardstick needs; without it the yardstick
# is skipped, and the rest of the benchmark runs as before.
install_yardstick_tools() {
  [ -f /usr/include/simdjson.h ] && return 0
  export DEBIAN_FRONTEND=noninteractive
  if ! { apt-get update -q >/dev/null && apt-get install -y -q libsimdjson-dev >/dev/null; }; then
    echo "bench: could not install libsimdjson-dev" >&2
  fi
}

# build_yardstick: the yardstick, when the build found simdjson.
build_yardstick() {
  if grep -qx 'ZELKTRACE_YARDSTICK:INTERNAL=ON' "$BUILD/CMakeCache.txt"; then
    cmake --build "$BUILD" -j 2 --target yardstick >/dev/null
    YARDSTICK=$BUILD/bench/yardstick
    echo "== yardstick: $YARDSTICK, $("$YARDSTICK" --implementation)"
  else
    echo "== yardstick skipped: it needs simdjson (Debian package libsimdjson-dev)"
  fi
  echo
}

# instructions FILE COMMAND...: instructions (callgrind's Ir) of one run of
# COMMAND reading FILE, its output thrown away.
instructions() {
  local file=$1 profile=$OUT/instructions.callgrind
  shift
  valgrind --tool=callgrind --callgrind-out-file="$profile" "$@" <"$file" >/dev/null 2>"$profile.log"
  awk '/^totals:/ { print $2 }' "$profile"
}

# instructions_per_byte FILE COMMAND...: instructions per byte of FILE, less
# the start-up (loading, the banner), counted on an empty input.
instructions_per_byte() {
  local file=$1 start all
  shift
  start=$(instructions /dev/null "$@")
  all=$(instructions "$file" "$@")
  awk -v start="$start" -v all="$all" -v bytes="$(stat -c %s "$file")" 'BEGIN { printf "%.2f", (all - start) / bytes }'
}

# count_instructions: INSNS[MIX,c] and INSNS[MIX,yardstick], per input byte
# on the mix's counting sample, in the optimised builds that are timed.
# valgrind offers no AVX-512, so where the yardstick's indexer would use it
# the count is of its AVX2 kernel; zelktrace runs the same code either way.
count_instructions() {
  [ "$COUNT" = 1 ] || return 0
  local mix
  echo "== counting instructions per input byte under callgrind"
  for mix in "${MIXES[@]}"; do
    INSNS[$mix,c]=$(instructions_per_byte "$OUT/$mix-count.json" "$ZELKTRACE" -c)
    if [ -n "$YARDSTICK" ]; then
      INSNS[$mix,yardstick]=$(instructions_per_byte "$OUT/$mix-count.json" "$YARDSTICK")
    fi
  done
  rm -f "$OUT/instructions.callgrind" "$OUT/instructions.callgrind.log"
  echo
}

# yardstick_section: zelktrace -c and the yardstick timed in the same rounds
# on each mix, with -c's speed as a ratio to the yardstick's.
yardstick_section() {
  local mix name
  echo "== yardstick: zelktrace -c against simdjson On-Demand (median of $RUNS runs taken in turn; output to /dev/null)"
  if [ -z "$YARDSTICK" ]; then
    echo "   skipped: it needs simdjson (Debian package libsimdjson-dev)"
  else
    printf "%-26s %8s %9s %8s %9s %11s\n" "" "wall s" "MB/s" "CPU s" "MB/CPU-s" "instr/byte"
  fi
  yardstick_row() {  # yardstick_row LABEL KEY, on $mix
    awk -v label="$1" -v s="${SECS[$name,$2]}" -v cpu="${CPUS[$name,$2]}" -v bytes="${SIZE[$mix]}" \
        -v insns="${INSNS[$mix,$2]:--}" 'BEGIN {
      printf "%-26s %8.3f %9.1f %8.3f %9.1f %11s\n",
             label, s, bytes / s / 1e6, cpu, (cpu > 0 ? bytes / cpu / 1e6 : 0), insns }'
  }
  for mix in "${MIXES[@]}"; do
    if [ -z "$YARDSTICK" ]; then
      if [ "$COUNT" = 1 ]; then echo "   $mix: zelktrace -c ${INSNS[$mix,c]} instructions per input byte"; fi
      continue
    fi
    # Timed under a name of their own, so that the throughput table's
    # figures for the mix stay as they were measured there.
    name=yardstick-$mix
    ln -sf "$mix.json" "$OUT/$name.json"
    time_rounds "$name" "$RUNS" yardstick c
    yardstick_row "$mix: yardstick" yardstick
    yardstick_row "$mix: zelktrace -c" c
    awk -v ys="${SECS[$name,yardstick]}" -v zs="${SECS[$name,c]}" -v yc="${CPUS[$name,yardstick]}" \
        -v zc="${CPUS[$name,c]}" -v yi="${INSNS[$mix,yardstick]:-0}" -v zi="${INSNS[$mix,c]:-0}" 'BEGIN {
      printf "   -c as a ratio to the yardstick: %.2fx its speed in wall time, %.2fx in CPU time", ys / zs, (zc > 0 ? yc / zc : 0)
      if (zi > 0 && yi > 0) printf ", %.2fx its instructions per byte", zi / yi
      printf "\n" }'
  done
  if [ -n "$YARDSTICK" ]; then echo "   the yardstick writes the L2 line and the NODES routes only"; fi
  if [ "$COUNT" = 1 ]; then
    echo "   instructions per byte: callgrind on the $COUNT_BYTES-byte sample, less start-up (an empty input's count)"
  fi
  echo
}

# yardstick_targets: the targets of the instruction count and the yardstick,
# met or MISSED, printed straight after the others.
yardstick_targets() {
  local mix cpu wall
  for mix in "${MIXES[@]}"; do
    if [ "$COUNT" = 1 ]; then
      verdict "$mix: -c at most 17 instructions per input byte (${INSNS[$mix,c]})" "${INSNS[$mix,c]} <= 17"
    else
      echo "   see     $mix: -c at most 17 instructions per input byte (BENCH_COUNT=1 counts them)"
    fi
  done
  if [ -n "$YARDSTICK" ]; then
    # By CPU time, which a machine shared with other work disturbs less.
    cpu=$(awk -v y="${CPUS[yardstick-routing,yardstick]}" -v c="${CPUS[yardstick-routing,c]}" \
      'BEGIN { printf "%.2f", (c > 0 ? y / c : 0) }')
    wall=$(awk -v y="${SECS[yardstick-routing,yardstick]}" -v c="${SECS[yardstick-routing,c]}" \
      'BEGIN { printf "%.2f", y / c }')
    verdict "routing: -c at least as fast as the simdjson yardstick (${cpu}x in CPU time, ${wall}x in wall time)" \
      "$cpu >= 1"
  else
    echo "   see     routing: -c at least as fast as the simdjson yardstick (skipped: no simdjson)"
  fi
}

# ---------------------------------------------------------------------------
install_missing_tools
install_yardstick_tools
build
build_yardstick
generate_streams
count_work
count_instructions
for mix in "${MIXES[@]}"; do throughput_table "$mix"; done
yardstick_section
kind_table
hostile_table
memory_section
latency_section
capture_section
screen_section
targets_section
yardstick_targets
