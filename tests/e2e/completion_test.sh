#!/usr/bin/env bash
# The bash completion offers exactly the options of the help text, letters
# and long names with their other spellings; after -T and -P the names the
# program knows (its notes list them), in both long forms; the three WHENs
# of --colour; files after -o; nothing after an option that takes a call
# sign or a number; and it leaves every other word, such as a file after
# '<', to the shell's own file-name completion (complete -o default).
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

registered=$(complete -p zelktrace) || fail "no completion registered for zelktrace"
[[ " $registered " == *" -o default "* ]] || fail "the shell's file-name completion is not kept: $registered"

# compopt works only inside a real completion; here it records what the
# function asked of it.
compopt() { compopt_calls+="$* "; }

# Prints the candidates, sorted, for the command line "$@" (last word being
# completed), as bash hands them over with the program's path first.
complete_words() {
  COMP_WORDS=("$zelktrace" "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  compopt_calls=
  _zelktrace
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

expect() {
  local what=$1 expected=$2 got=$3
  [ "$got" = "$expected" ] || fail "$what: expected"$'\n'"$expected"$'\n'"got"$'\n'"$got"
}

# Leaves the word to the shell: no candidates, and -o default left on.
expect_shell_completion() {
  local what=$1
  shift
  expect "$what" "" "$(complete_words "$@")"
  complete_words "$@" >/dev/null
  [[ $compopt_calls != *"+o default"* ]] || fail "$what: the shell's file-name completion was turned off"
}

help=$("$zelktrace" --help) || fail "zelktrace --help failed"
# Letters from the option column, long names from anywhere in the text.
options=$( (sed -n 's/^   \(-[[:alnum:]]\), .*/\1/p' <<<"$help"; grep -oE -- '--[[:alnum:]][[:alnum:]-]*' <<<"$help") |
  sort -u)
[ "$(wc -l <<<"$options")" -gt 30 ] || fail "too few options in the help text:"$'\n'"$options"
expect "options" "$options" "$(complete_words -)"
expect "long names beginning with --no-c" $'--no-color\n--no-colour' "$(complete_words --no-c)"
expect "long names beginning with --co" $'--color\n--colour\n--count' "$(complete_words --co)"

notes=$("$zelktrace" -T - -P - 2>&1 >/dev/null </dev/null) || fail "zelktrace -T - -P - failed"
types=$(sed -n 's/.*-T .*the known ones are //p' <<<"$notes" | tr -d ',' | tr ' ' '\n' | sort)
[ -n "$types" ] || fail "no frame types in the note:"$'\n'"$notes"
expect "frame types after -T" "$types" "$(complete_words -T '')"
expect "frame types beginning with S" $'SABM\nSABME\nSREJ' "$(complete_words -c -T S)"
expect "frame types after --frame-type=" $'SABM\nSABME\nSREJ' "$(complete_words --frame-type=S)"
expect "frame types after --frame-type, split at '='" $'SABM\nSABME\nSREJ' "$(complete_words --frame-type = S)"
expect "protocols after -P" $'ARP\nDATA\nIP\nNET/ROM' "$(complete_words -P '')"
expect "protocols after --protocol" 'NET/ROM' "$(complete_words --protocol N)"
expect "--colour=" $'always\nauto\nnever' "$(complete_words --colour=)"
expect "--color, split at '='" 'never' "$(complete_words --color = n)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
touch "$scratch/example.json"
expect "files after -o" "$scratch/example.json" "$(complete_words -o "$scratch/ex")"
expect "files after --output=" "$scratch/example.json" "$(complete_words --output="$scratch/ex")"

for option in -a -f -p -r -t -w --call --from --port --node --to --width --count; do
  expect "after $option" "" "$(complete_words "$option" '')"
  complete_words "$option" '' >/dev/null
  [[ $compopt_calls == *"+o default"* ]] || fail "after $option: file names would be offered"
done

# zelktrace < examp<Tab>: the word after a redirection, and a plain word.
expect_shell_completion "a file after '<'" '<' examp
expect_shell_completion "a file after options and '<'" -cl '<' examp
expect_shell_completion "a word that is no option" -c examp
echo "PASS: completion of options, long names, frame types, protocols and files"
