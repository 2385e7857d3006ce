#!/usr/bin/env bash
# The bash completion offers exactly the options of the help text (plus
# --help and --version), the frame types after -T, the protocols after -P,
# and nothing after an option that takes a call sign or a number.
#
# Usage: completion_test.sh COMPLETION ZELKTRACE
set -euo pipefail
export LC_ALL=C

completion=$1
zelktrace=$2

# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

# shellcheck source=/dev/null
. "$completion"

# Prints the candidates, sorted, for the command line "$@" (last word being
# completed).
complete_words() {
  COMP_WORDS=(zelktrace "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _zelktrace
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

expect() {
  local what=$1 expected=$2 got=$3
  [ "$got" = "$expected" ] || fail "$what: expected"$'\n'"$expected"$'\n'"got"$'\n'"$got"
}

help=$("$zelktrace" -h) || fail "zelktrace -h failed"
options=$( (sed -n 's/^   \(-[[:alnum:]]\) .*/\1/p' <<<"$help"; printf '%s\n' --help --version) | sort)
[ -n "$options" ] || fail "no options in the help text"
expect "options" "$options" "$(complete_words -)"
expect "long options" $'--help\n--version' "$(complete_words --)"
expect "frame types after -T" "$(printf '%s\n' I RR RNR REJ SREJ UI SABM SABME DISC DM UA FRMR XID TEST | sort)" \
  "$(complete_words -T '')"
expect "frame types beginning with S" $'SABM\nSABME\nSREJ' "$(complete_words -c -T S)"
expect "protocols after -P" $'ARP\nDATA\nIP\nNET/ROM' "$(complete_words -P '')"
for option in -a -f -p -r -t -w; do
  expect "after $option" "" "$(complete_words "$option" '')"
done
echo "PASS: completion of options, frame types and protocols"
