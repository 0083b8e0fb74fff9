#!/usr/bin/env bash
# Runs the real program on a private accessibility bus and reads it as a screen reader
# would: the tree of the main window, then "Help" pressed through its action opens the
# help window, then "Quit" pressed the same way ends the program cleanly.
#   atspi_test.sh x11|wayland PELMORA DATA_WRITER HELP_FILE
# x11 runs it in Xvfb; wayland in a headless weston compositor (a smoke test: the
# program starts, shows its window and quits). Skips (77) with a message when a tool is
# missing or the bus or the display server cannot start here.
set -euo pipefail

mode=$1
pelmora=$2
writer=$3
help_file=$4
probe="$(cd "$(dirname "$0")" && pwd)/atspi_probe.py"
limit=${PELMORA_TEST_WAIT:-30}

# shellcheck source=../../support/session_helpers.sh
source "$(dirname "$0")/../../support/session_helpers.sh"

case $mode in
  x11) need Xvfb xdotool ;;
  wayland) need weston ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
need /usr/libexec/at-spi-bus-launcher dbus-send /usr/bin/python3
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"
if [ "$mode" = wayland ] &&
  ! ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1; then
  skip "qt6-wayland is not installed"
fi

private_session "$0" "$@"
pids=()
program_pid=
trap end_started EXIT

fail() {
  echo "FAIL: $*"
  [ -s "$work/pelmora.log" ] && head -c 4000 "$work/pelmora.log"
  exit 1
}

# The session bus starts the accessibility bus on the first request for its address; a
# launcher started here besides could race it and leave the program and the reader on
# two different buses.
wait_until bus_answers || skip "the accessibility bus does not start"

if [ "$mode" = x11 ]; then
  start_xvfb || skip "$xvfb_problem"
else
  socket=wayland-pelmora-$$
  weston --backend=headless-backend.so --socket="$socket" --idle-time=0 \
    >"$work/server.log" 2>&1 &
  pids+=($!)
  wait_until test -S "$XDG_RUNTIME_DIR/$socket" ||
    skip "weston does not start here: $(tail -c 300 "$work/server.log")"
  export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
  unset DISPLAY
fi

# Only a sanitizer build reads these. The Wayland client library and the plugins Qt
# unloads at exit keep allocations that the leak checker cannot even name; the X run
# checks the program's own leaks.
suppressions="$(dirname "$0")/lsan_suppressions.txt"
export LSAN_OPTIONS="suppressions=$suppressions${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
if [ "$mode" = wayland ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fi

"$writer" "$work"
cp "$pelmora" "$work/pelmora"
cp "$help_file" "$work/plm.hlp"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$work/pelmora" >"$work/pelmora.log" 2>&1 &
program_pid=$!

status=0
/usr/bin/python3 "$probe" tree pelmora || status=$?
[ "$status" -ne 3 ] || fail "the program did not appear on the accessibility bus"
[ "$status" -eq 0 ] || fail "the accessible tree is incomplete"
/usr/bin/python3 "$probe" press pelmora Help "Pelmora Help" || fail "pressing Help"
/usr/bin/python3 "$probe" press pelmora Quit || fail "pressing Quit"
wait_until has_ended "$program_pid" || fail "the program did not end after Quit"
status=0
wait "$program_pid" || status=$?
program_pid=
[ "$status" -eq 0 ] || fail "exit status $status"
[ "$(cat "$work/plminfo.dat" 2>/dev/null)" = "2180  " ] || fail "no settings written on Quit"
echo "PASS ($mode)"
