#!/usr/bin/env bash
# Checks the Debian package that `make deb` built: lintian finds no error in
# it, it holds the program (built with MQTT), manual page, bash completion
# and copyright file,
# and the packaged program, unpacked, decodes the example stream byte for
# byte as the program of the ordinary build does.
#
# Usage: dist/check-deb.sh DEB_BUILD_DIR BUILD_DIR
set -euo pipefail
export LC_ALL=C TZ=UTC
cd "$(dirname "$0")/.."

debs=("$1"/zelktrace_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single package in $1" >&2; exit 1; }
deb=${debs[0]}
reference=$2/zelktrace

lintian --fail-on error "$deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
for file in usr/bin/zelktrace usr/share/man/man1/zelktrace.1.gz \
            usr/share/bash-completion/completions/zelktrace usr/share/doc/zelktrace/copyright; do
  [ -f "$root/$file" ] || { echo "FAIL: the package has no $file" >&2; exit 1; }
done
# Built with MQTT: the package depends on the client library's package.
dpkg-deb -f "$deb" Depends | grep -q 'libmosquitto1' ||
  { echo "FAIL: the package does not depend on libmosquitto1 (built without MQTT?)" >&2; exit 1; }
cmp <(gzip -dc "$root/usr/share/man/man1/zelktrace.1.gz") doc/zelktrace.1 ||
  { echo "FAIL: the packaged manual page differs from doc/zelktrace.1" >&2; exit 1; }

for options in "" "-c -l -W" "-j -H"; do
  # shellcheck disable=SC2086
  cmp <("$root/usr/bin/zelktrace" $options <examples/traffic.json) \
      <("$reference" $options <examples/traffic.json) ||
    { echo "FAIL: the packaged zelktrace $options decodes examples/traffic.json differently" >&2; exit 1; }
done
echo "PASS: $deb"
