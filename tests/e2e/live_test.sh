#!/usr/bin/env bash
# Live use, end to end, with real components: reports are sent one by one as
# UDP datagrams to a loopback port, `socat -u UDP-RECV:PORT -` receives them
# and pipes them into zelktrace. Each report's trace must be readable while
# the pipeline is still running, in order and byte for byte:
#   1. on zelktrace's standard output, itself a pipe;
#   2. in the capture file of a second, quiet run (-q -o FILE).
# A trace is awaited before the next report is sent, so a trace held back
# until more input arrives (or until the input ends) fails the test.
#
# Every wait is bounded; traffic goes to 127.0.0.1 only; every process the
# test starts is ended by its pid.
#
# Usage: live_test.sh ZELKTRACE
#
# No pipefail: waiting for a pipeline must give zelktrace's own status, not
# that of the receiver, which the test ends on purpose.
set -eu
export LC_ALL=C TZ=UTC

zelktrace=$1
Wait=5  # seconds that any single wait may take

# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

require_tool socat

work=$(mktemp -d)
started=()
cleanup() {
  exec 3<&- 2>/dev/null || true
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Reports with a "time", so that the traces of `-c` are fixed text.
reports=(
  '{"@type":"L2Trace","time":1765800003,"reportFrom":"GB7WLN","port":"1","dirn":"rcvd","isRF":true,"srce":"M0XPK-7","dest":"BEACON","l2Type":"UI","cr":"C","ilen":17,"pid":240,"ptcl":"DATA","info":"Westfield café"}'
  '{"@type":"L2Trace","time":1765800006,"reportFrom":"GB7WLN","port":"1","dirn":"rcvd","isRF":true,"srce":"G4KVM","dest":"GB7WLN","l2Type":"SABM","cr":"C","pf":"P"}'
  '{"@type":"L2Trace","time":1765800018,"reportFrom":"GB7WLN","port":"1","dirn":"sent","isRF":true,"srce":"GB7WLN","dest":"G4KVM","l2Type":"I","cr":"C","rseq":1,"tseq":0,"ilen":212,"pid":240,"ptcl":"DATA","icrc":"5A3C"}'
  '{"@type":"L2Trace","time":1765800043,"reportFrom":"GB7WLN","port":"3","dirn":"sent","isRF":false,"srce":"GB7WLN-2","dest":"GB7CHT-2","l2Type":"I","cr":"C","rseq":3,"tseq":6,"ilen":56,"pid":207,"ptcl":"NET/ROM","l3Type":"NetRom","l3src":"GB7WLN","l3dst":"L3RTT","ttl":2,"paylen":36,"payload":"L3RTT:     42    17 zelknode 1.0"}'
  '{"@type":"L2Trace","time":1765800046,"reportFrom":"GB7WLN","port":"1","dirn":"rcvd","isRF":true,"srce":"M0XPK","dest":"GB7WLN","l2Type":"I","cr":"C","rseq":2,"tseq":1,"ilen":64,"pid":204,"ptcl":"IP","ipFrom":"44.131.90.2","ipTo":"44.131.90.1","ipLen":64,"ipTTL":63,"ipID":4711,"ipPtcl":6,"ipProto":"TCP"}'
  '{"@type":"L2Trace","time":1765800049,"reportFrom":"GB7WLN","port":"1","dirn":"rcvd","isRF":true,"srce":"M0XPK","dest":"QST","l2Type":"UI","cr":"C","ilen":30,"pid":205,"ptcl":"ARP","arpOp":"REQUEST","arpHwType":"AX.25","arpHwLen":7,"arpPtcl":"IP","arpSndAddr":"44.131.90.2","arpTgtAddr":"44.131.90.1","arpSndHw":"M0XPK","arpTgtHw":""}'
)
traces=(
  $'\n12:00:03 GB7WLN(1)R M0XPK-7>BEACON <UI C> ilen=17 pid=240 DATA:\n    Westfield café\n'
  $'\n12:00:06 GB7WLN(1)R G4KVM>GB7WLN <SABM C P>\n'
  $'\n12:00:18 GB7WLN(1)S GB7WLN>G4KVM <I C R1 S0> ilen=212 pid=240 DATA CRC=5A3C\n'
  $'\n12:00:43 GB7WLN(3)S GB7WLN-2>GB7CHT-2 <I C R3 S6> ilen=56 pid=207 NET/ROM\n    NTRM: GB7WLN to L3RTT ttl=2 ilen=36:\n    L3RTT:     42    17 zelknode 1.0\n'
  $'\n12:00:46 GB7WLN(1)R M0XPK>GB7WLN <I C R2 S1> ilen=64 pid=204 IP\n    IP: 44.131.90.2 > 44.131.90.1 iplen=64 ttl=63 id=4711 ptcl=6 TCP\n'
  $'\n12:00:49 GB7WLN(1)R M0XPK>QST <UI C> ilen=30 pid=205 ARP\n    ARP REQUEST hwtype=AX.25 hwlen=7 prot=IP\n    snd=44.131.90.2 tgt=44.131.90.1 snd_hw=M0XPK tgt_hw=\n'
)

# Sets `start` to what zelktrace writes before its first trace with the
# same options (kept whole: a command substitution would drop its last
# newlines).
startText() {
  start=$("$zelktrace" "$@" </dev/null && echo .) || fail "zelktrace $* failed on empty input"
  start=${start%.}
}

# Sleeps a twentieth of a second; true while `deadline` (in $SECONDS) is ahead.
tick() {
  sleep 0.05
  [ "$SECONDS" -le "$1" ]
}

# Prints the loopback UDP port bound by process $1 (socat asked for port 0,
# so the kernel chose a free one): its socket inodes, looked up in the
# kernel's table of UDP sockets.
boundPort() {
  local pid=$1 deadline=$((SECONDS + Wait)) link inode sl local rest
  while tick "$deadline"; do
    for link in /proc/"$pid"/fd/*; do
      inode=$(readlink "$link" 2>/dev/null) || continue
      [[ $inode =~ ^socket:\[([0-9]+)\]$ ]] || continue
      inode=${BASH_REMATCH[1]}
      while read -r sl local _ _ _ _ _ _ _ rest; do
        # rest begins with the inode; local is HEXADDR:HEXPORT
        [ "${rest%% *}" = "$inode" ] || continue
        [ "${local%%:*}" = 0100007F ] || fail "socat bound ${local%%:*}, not 127.0.0.1"
        echo $((16#${local##*:}))
        return 0
      done < <(tail -n +2 /proc/net/udp)
    done
  done
  fail "socat (pid $pid) bound no UDP port within ${Wait}s"
}

# Waits for the pid that the receiving subshell writes to file $1.
pidFrom() {
  local deadline=$((SECONDS + Wait))
  until [ -s "$1" ]; do tick "$deadline" || fail "no pid in $1 within ${Wait}s"; done
  cat "$1"
}

send() {
  printf '%s\n' "$1" | timeout "$Wait" socat -u - "UDP-SENDTO:127.0.0.1:$2" ||
    fail "could not send report to 127.0.0.1:$2"
}

# $1 names the check; the rest are the pids of the pipeline.
stillRunning() {
  local what=$1 pid
  shift
  for pid in "$@"; do
    kill -0 "$pid" 2>/dev/null || fail "$what: pipeline process $pid ended before the input did"
  done
}

# Ends the receiver, so that zelktrace sees the end of its input, and checks
# that zelktrace then ends by itself with status 0.
finish() {
  local receiver=$1 decoder=$2 deadline=$((SECONDS + Wait)) status=0
  kill "$receiver"
  while kill -0 "$decoder" 2>/dev/null; do
    tick "$deadline" || fail "zelktrace did not end within ${Wait}s of the end of its input"
  done
  wait "$decoder" || status=$?
  wait "$receiver" 2>/dev/null || true
  started=()  # both reaped: their pids are no longer ours to signal
  [ "$status" -eq 0 ] || fail "zelktrace ended with status $status"
}

# Reads exactly the bytes of $1 from fd 3 within the time limit.
expectOnPipe() {
  local expected=$1 what=$2 got=""
  IFS= read -r -d '' -N "${#expected}" -t "$Wait" -u 3 got || true
  [ "$got" = "$expected" ] ||
    fail "$what: expected"$'\n'"$(printf '%s' "$expected" | od -c)"$'\n'"got"$'\n'"$(printf '%s' "$got" | od -c)"
}

# --- 1. The trace on standard output, a pipe --------------------------------
screen="$work/screen"
mkfifo "$screen"
( echo "$BASHPID" >"$work/receiver1.pid"; exec socat -u UDP-RECV:0,bind=127.0.0.1 - ) |
  "$zelktrace" -c >"$screen" &
decoder=$!
started+=("$decoder")
receiver=$(pidFrom "$work/receiver1.pid")
started+=("$receiver")
exec 3<"$screen"
port=$(boundPort "$receiver")

startText -c
expectOnPipe "$start" "start-up text on the pipe"
for i in "${!reports[@]}"; do
  send "${reports[$i]}" "$port"
  expectOnPipe "${traces[$i]}" "trace of report $((i + 1)) on the pipe"
  stillRunning "trace of report $((i + 1))" "$receiver" "$decoder"
done

finish "$receiver" "$decoder"
rest=""
IFS= read -r -d '' -t "$Wait" -u 3 rest || true
[ -z "$rest" ] || fail "unexpected output after the last trace: $rest"
exec 3<&-
echo "PASS: ${#reports[@]} traces read from the pipe while the pipeline ran"

# --- 2. The capture file of a quiet run -------------------------------------
capture="$work/capture.log"
( echo "$BASHPID" >"$work/receiver2.pid"; exec socat -u UDP-RECV:0,bind=127.0.0.1 - ) |
  "$zelktrace" -c -q -o "$capture" >"$work/quiet.out" &
decoder=$!
started+=("$decoder")
receiver=$(pidFrom "$work/receiver2.pid")
started+=("$receiver")
port=$(boundPort "$receiver")

expected=""
for i in "${!reports[@]}"; do
  send "${reports[$i]}" "$port"
  expected+=${traces[$i]}
  deadline=$((SECONDS + Wait))
  while [ "$(stat -c %s "$capture" 2>/dev/null || echo 0)" -lt "${#expected}" ]; do
    tick "$deadline" || break
  done
  printf '%s' "$expected" >"$work/expected.log"
  cmp "$work/expected.log" "$capture" ||
    fail "capture file after report $((i + 1)): expected"$'\n'"$expected"$'\n'"got"$'\n'"$(cat "$capture")"
  stillRunning "capture of report $((i + 1))" "$receiver" "$decoder"
done

finish "$receiver" "$decoder"
cmp "$work/expected.log" "$capture" || fail "the capture file changed at the end of the input"
quietScreen=$(cat "$work/quiet.out" && echo .)
startText -c -q
[ "${quietScreen%.}" = "${start}Capturing traces to file '$capture'"$'\n' ] ||
  fail "a quiet run wrote more than its start-up text to standard output:"$'\n'"${quietScreen%.}"
echo "PASS: ${#reports[@]} traces read from the capture file while the pipeline ran"
