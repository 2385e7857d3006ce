#!/usr/bin/env bash
# `cmake --install` puts the program and its manual page where a packager
# expects them, and the installed program runs.
#
# Usage: install_test.sh CMAKE BUILD_DIR MANPAGE BINDIR MANDIR
# (BINDIR and MANDIR relative to the install prefix)
set -euo pipefail

cmake=$1
build=$2
page=$3
bindir=$4
mandir=$5

# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"

program="$prefix/$bindir/zelktrace"
[ -x "$program" ] || fail "no executable $program"
installed_page="$prefix/$mandir/man1/zelktrace.1"
[ -f "$installed_page" ] || fail "no manual page $installed_page"
cmp -s "$page" "$installed_page" || fail "the installed manual page differs from $page"

help=$("$program" -h) || fail "the installed zelktrace -h failed"
grep -q '^Usage: zelktrace \[options\]$' <<<"$help" || fail "the installed zelktrace does not show its help"
echo "PASS: binary and manual page installed under $prefix"
