#!/usr/bin/env bash
# Says why tests were skipped: ctest lists a skipped test by name only, while
# its reason is in the test's output, a line "SKIP: reason" (see lib.sh), and
# ctest keeps that output in its log. Prints "  NAME: reason" for each.
#
# Usage: skip_reasons.sh BUILD_DIR
set -eu
log=$1/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
  / Testing: / { name = $3 }
  /^SKIP: / { reasons = reasons "  " name ": " substr($0, 7) "\n" }
  END { if (reasons != "") printf "Skipped tests, and why:\n%s", reasons }
' "$log"
