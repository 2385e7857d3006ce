#!/usr/bin/env bash
# Checks a Debian package that `make deb` built, for this machine or cross-
# built for arm64 or armhf: lintian finds no error in it; it holds the
# program, manual page, bash completion, copyright file, changelog, README,
# example stream, systemd unit and logrotate file (a conffile), each as in
# the sources; the unit passes only options that the program lists; it
# depends on the target's own library packages, libmosquitto1 among them
# (the package is built with MQTT), never on the cross packages it was
# linked against; and the packaged program, unpacked (under qemu-user for an
# ARM package), decodes the packaged example stream byte for byte as the
# program of the ordinary build does.
# Where systemd-analyze is installed (always in CI) the packaged unit must
# pass `systemd-analyze verify` without a word; where logrotate is, the
# packaged logrotate file must rotate a capture laid out as the service's.
#
# Usage: dist/check-deb.sh DEB_BUILD_DIR BUILD_DIR
set -euo pipefail
export LC_ALL=C TZ=UTC
cd "$(dirname "$0")/.."

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# A tool CI installs: missing there is a failure, elsewhere a skipped check.
have() {
  command -v "$1" >/dev/null && return 0
  [ "${CI:-}" = true ] && fail "$1 is not installed"
  echo "SKIP: $2 ($1 is not installed)"
  return 1
}

debs=("$1"/zelktrace_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single package in $1"
deb=${debs[0]}
reference=$2/zelktrace

lintian --fail-on error "$deb"

arch=$(dpkg-deb -f "$deb" Architecture)
case $arch in
  "$(dpkg --print-architecture)") run=() ;;
  arm64) run=(qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/lib:/usr/lib/aarch64-linux-gnu) ;;
  armhf) run=(qemu-arm -L /usr/arm-linux-gnueabihf -E LD_LIBRARY_PATH=/lib:/usr/lib/arm-linux-gnueabihf) ;;
  *) fail "$deb is for $arch, which this check cannot run" ;;
esac

depends=$(dpkg-deb -f "$deb" Depends)
grep -qE '(^|, )libc6 \(>= [0-9.]+\)' <<<"$depends" || fail "$deb does not depend on libc6 by version: $depends"
! grep -qE -- '-cross\b|:[a-z0-9]+' <<<"$depends" || fail "$deb depends on cross or qualified names: $depends"
# Built with MQTT: the package depends on the client library's package.
grep -qE '(^|, )libmosquitto1( |,|$)' <<<"$depends" ||
  fail "$deb does not depend on libmosquitto1 (built without MQTT?): $depends"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
doc=usr/share/doc/zelktrace
unit=lib/systemd/system/zelktrace@.service
for file in usr/bin/zelktrace usr/share/man/man1/zelktrace.1.gz \
            usr/share/bash-completion/completions/zelktrace $doc/copyright $doc/changelog.gz \
            $doc/README.md.gz $doc/examples/traffic.json $unit etc/logrotate.d/zelktrace; do
  [ -f "$root/$file" ] || fail "the package has no $file"
done
same() { cmp -s "$1" "$2" || fail "the packaged $3 differs from $4"; }
same <(gzip -dc "$root/usr/share/man/man1/zelktrace.1.gz") doc/zelktrace.1 "manual page" doc/zelktrace.1
same <(gzip -dc "$root/$doc/changelog.gz") dist/debian/changelog changelog dist/debian/changelog
same <(gzip -dc "$root/$doc/README.md.gz") README.md README README.md
same "$root/$doc/examples/traffic.json" examples/traffic.json "example stream" examples/traffic.json
same "$root/usr/share/bash-completion/completions/zelktrace" dist/zelktrace.bash-completion completion \
  dist/zelktrace.bash-completion
same "$root/etc/logrotate.d/zelktrace" dist/zelktrace.logrotate "logrotate file" dist/zelktrace.logrotate
same "$root/$unit" <(sed 's|@ZELKTRACE_BINDIR@|/usr/bin|' dist/zelktrace@.service.in) unit \
  "dist/zelktrace@.service.in for /usr/bin"
[ "$(dpkg-deb -I "$deb" conffiles)" = /etc/logrotate.d/zelktrace ] ||
  fail "the package's conffiles are not just /etc/logrotate.d/zelktrace"

for options in "" "-c -l -W" "-j -H"; do
  # shellcheck disable=SC2086
  cmp <("${run[@]}" "$root/usr/bin/zelktrace" $options <"$root/$doc/examples/traffic.json") \
      <("$reference" $options <examples/traffic.json) ||
    fail "the packaged zelktrace $options ($arch) decodes the example stream differently"
done

# verify checks that ExecStart's program exists and that man finds the
# Documentation page: a copy of the unit names the unpacked program, and
# MANPATH the unpacked pages. Any message at all is a fault.
if have systemd-analyze "systemd-analyze verify of the unit"; then
  units=$(mktemp -d)
  sed "s|^ExecStart=/usr/bin/zelktrace |ExecStart=$root/usr/bin/zelktrace |" "$root/$unit" >"$units/zelktrace@.service"
  grep -q "^ExecStart=$root/" "$units/zelktrace@.service" || fail "the unit's ExecStart does not start /usr/bin/zelktrace"
  said=$(MANPATH=$root/usr/share/man systemd-analyze verify "$units/zelktrace@8093.service" 2>&1) ||
    fail "systemd-analyze verify failed on the packaged unit: $said"
  rm -rf "$units"
  [ -z "$said" ] || fail "systemd-analyze verify warns about the packaged unit: $said"
fi
# logrotate runs the packaged file, pointed at a copy of the service's logs
# directory as systemd lays it out (a link into a private directory, the
# files of an unprivileged user): the capture is renamed, an empty one
# created with its owner and mode, and postrotate, with no instance
# running, does not fail.
if have logrotate "logrotate running the logrotate file"; then
  logs=$root/var/log
  mkdir -p "$logs/private/zelktrace"
  chmod 700 "$logs/private"
  ln -s private/zelktrace "$logs/zelktrace"
  echo "a trace" >"$logs/zelktrace/8093.log"
  chmod 640 "$logs/zelktrace/8093.log"
  owner=$(id -u)
  if [ "$owner" = 0 ]; then owner=61184; chown -R "$owner:$owner" "$logs/private/zelktrace"; fi
  sed "s|/var/log/zelktrace/|$logs/zelktrace/|" "$root/etc/logrotate.d/zelktrace" >"$root/logrotate.conf"
  grep -q "^$logs/zelktrace/\*\.log {" "$root/logrotate.conf" || fail "the logrotate file does not rotate /var/log/zelktrace/*.log"
  said=$(logrotate --force --state "$root/logrotate.state" "$root/logrotate.conf" 2>&1) ||
    fail "logrotate failed on the packaged logrotate file: $said"
  [ -z "$said" ] || fail "logrotate complains about the packaged logrotate file: $said"
  [ "$(cat "$logs/zelktrace/8093.log.1")" = "a trace" ] || fail "logrotate did not rename the capture"
  [ "$(stat -c '%s %a %u' "$logs/zelktrace/8093.log")" = "0 640 $owner" ] ||
    fail "logrotate did not create an empty capture of mode 640 for its owner: $(stat -c '%s %a %u' "$logs/zelktrace/8093.log")"
fi

# The unit's command line asks only for options the packaged program knows
# (systemd cannot tell): --udp comes with live input, --rotate with the
# rotation of the capture.
help=$("${run[@]}" "$root/usr/bin/zelktrace" --help) || fail "the packaged zelktrace --help failed"
for word in $(sed -n 's/^ExecStart=//p' "$root/$unit"); do
  case $word in
    --*) option=${word%%=*} ;;
    *) continue ;;
  esac
  grep -qE -- "(^|[ ,])$option([=[ ]|$)" <<<"$help" ||
    fail "the unit starts zelktrace with $option, which the packaged zelktrace --help does not list"
done
echo "PASS: $deb ($arch)"
