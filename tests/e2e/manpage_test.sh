#!/usr/bin/env bash
# The manual page renders without a single groff warning, shows its colour
# sequences as they are typed, carries the program's version, documents
# every option of the help text as an option entry, with the same argument
# word, in the help text's order, and has the sections on report keys, exit
# status, diagnostics and reporting bugs.
#
# Usage: manpage_test.sh MANPAGE ZELKTRACE
set -euo pipefail
export LC_ALL=C

page=$1
zelktrace=$2

# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

require_tool groff

warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed on $page: $warnings"
[ -z "$warnings" ] || fail "groff warns about $page:"$'\n'"$warnings"

# Plain text as man shows it, without bold or underline.
rendered=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)
options=$(sed -n '/^OPTIONS$/,/^[A-Z]/p' <<<"$rendered")
[ -n "$options" ] || fail "no OPTIONS section"

# The colour sequences the page quotes read as they are typed at a shell,
# \e[0m or \033[0m. In groff source \e prints groff's escape character, a
# bare backslash, so "\e[0m" written as is reads "\[0m", and a raw "\033"
# reads " 33": every backslash shown must begin a sequence, and every
# sequence must begin with one.
stray=$(sed -E 's/\\(e|033)\[//g' <<<"$rendered" | grep -n '\\' || true)
[ -z "$stray" ] || fail "a backslash on the rendered page begins no escape sequence:"$'\n'"$stray"
sequences=$(grep -oE '[^[:space:](]*\[[0-9]+[;m]' <<<"$rendered" || true)
[ -n "$sequences" ] || fail "the page quotes no colour sequence"
while IFS= read -r sequence; do
  [[ $sequence =~ ^\\(e|033)\[ ]] || fail "the page shows the colour sequence '$sequence' without \\e or \\033"
done <<<"$sequences"

help=$("$zelktrace" -h) || fail "zelktrace -h failed"

version=$(sed -n 's/^Version \([^,]*\),.*/\1/p' <<<"$help")
[ -n "$version" ] || fail "no version in the banner"
grep -q "^zelktrace $version " <<<"$rendered" || fail "the page does not say zelktrace $version"

# Help lines read "   -a, --call=<callsign>   Show ALL ..." or, for an
# option that has only a long name, "       --colour[=<when>]   ..." (a
# field too long for its column stands alone on its line); the
# page's entry for the same option is the tag "-a, --call=callsign" or
# "--colour[=when]" at the option indent, alone on its line or followed by
# the start of its description.
documented=0
previous=0
while IFS= read -r line; do
  [[ $line =~ ^\ \ \ (-[[:alnum:]],\ |\ \ \ \ )(--[[:alnum:]-]+)(\[?=\<([][a-z:/]+)\>\]?)?(\ |$) ]] || continue
  letter=${BASH_REMATCH[1]// /}
  argument=${BASH_REMATCH[3]//[<>]/}
  tag="${letter:+$letter }${BASH_REMATCH[2]}${argument}"
  pattern=$(sed 's/[]*.^$[]/\\&/g' <<<"$tag")
  at=$(grep -n -m1 -E -- "^ {7}${pattern}( {2,}|$)" <<<"$options" | cut -d: -f1) ||
    fail "option '$tag' of the help text is not an option entry of the page"
  [ "$at" -gt "$previous" ] || fail "option '$tag' is out of the help text's order"
  previous=$at
  documented=$((documented + 1))
done <<<"$help"

[ "$documented" -gt 0 ] || fail "no option lines found in the help text"

for section in "REPORT KEYS" "EXIT STATUS" DIAGNOSTICS "REPORTING BUGS"; do
  grep -q "^$section\$" <<<"$rendered" || fail "no $section section"
done
# The page quotes the program's own words: the version line and the line
# about an ignored word, as the program writes them today.
[ "$("$zelktrace" --version)" = "zelktrace $version" ] || fail "zelktrace --version does not say zelktrace $version"
ignored=$("$zelktrace" capture.json 2>&1 >/dev/null </dev/null) || fail "zelktrace capture.json failed"
flat=$(tr -s ' \n' ' ' <<<"$rendered")
grep -qF -- "$ignored" <<<"$flat" || fail "the page does not quote the line: $ignored"
echo "PASS: $documented options documented in order, no warnings"
