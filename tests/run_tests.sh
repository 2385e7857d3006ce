#!/usr/bin/env bash
# Runs every test of a build with ctest and prints what a reader needs: a
# line of progress at each quarter, each failure in full (its result line
# and its output), ctest's closing summary with the tests that did not run,
# and why each skipped test was skipped. ctest by itself prints two lines
# per test, padded with dots to the width of the longest test name.
#
# Usage: tests/run_tests.sh BUILD_DIR JOBS
# The exit status is ctest's: 0 only when every test passed or was skipped.
set -u

build=$1
jobs=$2

# Passes ctest's output through, less the line that starts each test and
# the result line of each test that passed or was skipped; the result line
# of a failure loses its padding.
condense() {
  local line rest ran total quarter=0 failed=0
  # "  12/204 Test  #12: unit.Name .......   Passed    0.03 sec"
  # " 13/204 Test  #13: golden.Name  # GetParam() = x ...***Failed    0.03 sec"
  local result='^ *([0-9]+)/([0-9]+) (Test +#[0-9]+: )(.*)$'
  while IFS= read -r line; do
    [[ $line =~ ^\ +Start\ +[0-9]+:\  || $line == "Internal ctest changing into directory"* ]] && continue
    if ! [[ $line =~ $result ]]; then
      printf '%s\n' "$line"
      continue
    fi
    ran=${BASH_REMATCH[1]}
    total=${BASH_REMATCH[2]}
    rest=${BASH_REMATCH[4]}
    if [[ $rest == *'***'* && $rest != *'***Skipped '*' sec' ]]; then
      failed=$((failed + 1))
      printf '%s%s\n' "${BASH_REMATCH[3]}" "$rest" | sed -E 's/ [. ]*\*\*\*/ ***/'
    fi
    if [ $((ran * 4 / total)) -gt "$quarter" ] && [ "$ran" -lt "$total" ]; then
      quarter=$((ran * 4 / total))
      echo "$ran/$total tests run, $failed failed"
    fi
  done
}

ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" 2>&1 | condense
status=${PIPESTATUS[0]}
bash "$(dirname "$0")/e2e/skip_reasons.sh" "$build"
exit "$status"
