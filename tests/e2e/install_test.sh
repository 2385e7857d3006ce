#!/usr/bin/env bash
# What `make install` lays out, and what `make uninstall` takes away: the
# program, stripped, its manual page, its bash completion, the systemd unit
# (starting the installed program) and the logrotate file under a DESTDIR
# and a prefix in a temporary directory; the installed program runs;
# uninstalling removes exactly the installed files and leaves a file that
# was already there beside them.
#
# The install is the one `make install` runs once the program is built
# (cmake --install --strip); the uninstall is `make uninstall` itself. cmake
# writes its list of installed files into the build directory, where a
# real `make install` keeps its own: that list is put back afterwards.
#
# Usage: install_test.sh CMAKE SOURCE_DIR BUILD_DIR MANPAGE COMPLETION BINDIR MANDIR DATADIR
#        UNITDIR LOGROTATEDIR
# (BINDIR, MANDIR and DATADIR relative to the install prefix; UNITDIR and
# LOGROTATEDIR too unless absolute)
set -euo pipefail

cmake=$1
source=$2
build=$3
page=$4
completion=$5
bindir=$6
mandir=$7
datadir=$8
unitdir=$9
logrotatedir=${10}

# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

require_tool make
require_tool readelf

work=$(mktemp -d)
manifest=$build/install_manifest.txt
kept=$work/install_manifest.txt
[ -f "$manifest" ] && cp -p "$manifest" "$kept"
restore() {
  if [ -f "$kept" ]; then mv -f "$kept" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}
trap restore EXIT

destdir=$work/root
prefix=/opt/zelk
root=$destdir$prefix
mkdir -p "$root/$bindir"
echo "someone else's program" >"$root/$bindir/other"

DESTDIR=$destdir "$cmake" --install "$build" --strip --prefix "$prefix" >/dev/null ||
  fail "cmake --install failed"

program=$root/$bindir/zelktrace
installed_page=$root/$mandir/man1/zelktrace.1
installed_completion=$root/$datadir/bash-completion/completions/zelktrace
[ -x "$program" ] || fail "no executable $program"
[ -f "$installed_page" ] || fail "no manual page $installed_page"
cmp -s "$page" "$installed_page" || fail "the installed manual page differs from $page"
[ -f "$installed_completion" ] || fail "no bash completion $installed_completion"
cmp -s "$completion" "$installed_completion" || fail "the installed bash completion differs from $completion"
under() { case $1 in /*) echo "$destdir$1" ;; *) echo "$root/$1" ;; esac; }
unit=$(under "$unitdir")/zelktrace@.service
[ -f "$unit" ] || fail "no systemd unit $unit"
# The prefix is given at install time, not when the build was configured:
# the unit must start the program where it was installed.
grep -q "^ExecStart=$prefix/$bindir/zelktrace --udp=%I " "$unit" ||
  fail "the installed unit does not start $prefix/$bindir/zelktrace:"$'\n'"$(grep ExecStart "$unit")"
cmp -s "$source/dist/zelktrace.logrotate" "$(under "$logrotatedir")/zelktrace" ||
  fail "the installed logrotate file differs from dist/zelktrace.logrotate"
sections=$(readelf -S -W "$program") || fail "readelf cannot read $program"
! grep -qE ' \.(symtab|debug_info) ' <<<"$sections" || fail "the installed program is not stripped"

help=$("$program" -h) || fail "the installed zelktrace -h failed"
grep -q '^Usage: zelktrace \[options\]$' <<<"$help" || fail "the installed zelktrace does not show its help"

# The list holds every installed file, by its path without DESTDIR.
installed=$(cd "$destdir" && find . -type f ! -path "./${prefix#/}/$bindir/other" | sed 's/^\.//' | sort)
listed=$(sort "$manifest")
[ "$installed" = "$listed" ] ||
  fail "the list of installed files does not match the files:"$'\n'"$listed"$'\n'"installed:"$'\n'"$installed"

# A make started by ctest under `make test` must not take that make's
# variables or job server.
env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C "$source" uninstall BUILD="$build" DESTDIR="$destdir" >/dev/null ||
  fail "make uninstall failed"
left=$(cd "$destdir" && find . -type f | sed 's/^\.//')
[ "$left" = "$prefix/$bindir/other" ] || fail "after make uninstall, the files left are not just the one already there:"$'\n'"$left"
[ ! -e "$manifest" ] || fail "make uninstall kept the list of the files it removed"
# With the prefix /usr the logrotate file goes to /etc/logrotate.d, the
# one directory logrotate reads, and the unit starts /usr/bin/zelktrace.
case $logrotatedir in
  etc/*)
    system=$work/system
    DESTDIR=$system "$cmake" --install "$build" --prefix /usr >/dev/null || fail "cmake --install --prefix /usr failed"
    [ -f "$system/$logrotatedir/zelktrace" ] || fail "with the prefix /usr, no /$logrotatedir/zelktrace"
    case $unitdir in /*) unit=$system$unitdir ;; *) unit=$system/usr/$unitdir ;; esac
    grep -q "^ExecStart=/usr/$bindir/zelktrace " "$unit/zelktrace@.service" ||
      fail "with the prefix /usr, the unit does not start /usr/$bindir/zelktrace"
    ;;
esac
echo "PASS: program (stripped), manual page, completion, unit and logrotate file installed and uninstalled under $destdir"
