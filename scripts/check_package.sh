#!/usr/bin/env bash
# Checks a built Debian package: lintian (no errors), desktop-file-validate and
# appstreamcli validate on what it installs, then the unpacked programs themselves:
# pelmora-lookup through its /usr/bin link, and a start of pelmora through its link
# under Xvfb that steps the colour scheme once and quits, leaving the settings in a
# temporary XDG_CONFIG_HOME (the unpacked program directory is read-only to the user
# the program runs as, as an installed one is).
#   scripts/check_package.sh dist/pelmora_<version>-1_<arch>.deb
set -euo pipefail
deb=$(realpath "$1")
limit=${PELMORA_TEST_WAIT:-20}

# shellcheck source=../tests/support/session_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/../tests/support/session_helpers.sh"

work=$(mktemp -d)
pids=()
program_pid=
finish() {
  end_started
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "FAIL: $*" >&2
  [ ! -s "$work/pelmora.log" ] || head -c 4000 "$work/pelmora.log" >&2
  exit 1
}

echo "-- lintian"
# Running as root is fine here; lintian only warns about it.
lintian --fail-on error --info "$deb" 2>&1 | grep -v 'privileges is not recommended' || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"

root="$work/root"
dpkg-deb -x "$deb" "$root"
echo "-- desktop-file-validate, appstreamcli validate"
desktop-file-validate "$root/usr/share/applications/org.pelmora.Pelmora.desktop" ||
  fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.pelmora.Pelmora.metainfo.xml" ||
  fail "AppStream metadata"

echo "-- pelmora-lookup 62701 through $root/usr/bin"
[ -L "$root/usr/bin/pelmora-lookup" ] || fail "usr/bin/pelmora-lookup is no symlink"
answer=$("$root/usr/bin/pelmora-lookup" 62701) || fail "pelmora-lookup exit status $?"
for field in "City:      SPRINGFIELD" "State:     IL" "Area code: (217)" "County:    SANGAMON"; do
  grep -qxF "$field" <<<"$answer" || fail "pelmora-lookup 62701 lacks '$field'"
done

echo "-- pelmora through $root/usr/bin, under Xvfb"
# The program directory must be read-only to the program's user, as an installed one
# is; root writes anywhere, so as root the program runs as "nobody".
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  chmod 755 "$work"
else
  chmod -R a-w "$root/usr/lib/pelmora"
fi
config="$work/config"
runtime="$work/runtime"
mkdir -m 700 "$config" "$runtime"
[ ${#run_as[@]} -eq 0 ] || chown nobody "$config" "$runtime"

start_xvfb || fail "$xvfb_problem"

env HOME=/nonexistent XDG_CONFIG_HOME="$config" XDG_RUNTIME_DIR="$runtime" \
  "${run_as[@]}" "$root/usr/bin/pelmora" >"$work/pelmora.log" 2>&1 &
program_pid=$!
wait_until window_shown '^Pelmora v3\.2$' || fail "no window"
wid=$found
# The colours picture, then the quit picture (window-relative pixels).
xdotool mousemove --window "$wid" 217 161 click 1
xdotool mousemove --window "$wid" 265 161 click 1
wait_until has_ended "$program_pid" || fail "the program did not end"
status=0
wait "$program_pid" || status=$?
program_pid=
[ "$status" -eq 0 ] || fail "exit status $status"
settings="$config/pelmora/plminfo.dat"
[ -f "$settings" ] || fail "no settings file in XDG_CONFIG_HOME"
[ "$(cat "$settings")" = "3180  " ] || fail "settings file holds '$(cat "$settings")'"
[ ! -e "$root/usr/lib/pelmora/plminfo.dat" ] || fail "settings written into the program directory"
echo "package checks passed: $(basename "$deb"), $(stat -c %s "$deb") bytes"
