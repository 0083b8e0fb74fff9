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
limit=${PELMORA_TEST_WAIT:-20}

skip() {
  echo "SKIP: $*"
  exit 77
}

needed=(dbus-run-session /usr/libexec/at-spi-bus-launcher dbus-send /usr/bin/python3)
case $mode in
  x11) needed+=(Xvfb) ;;
  wayland) needed+=(weston) ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
for tool in "${needed[@]}"; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"
if [ "$mode" = wayland ] &&
  ! ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1; then
  skip "qt6-wayland is not installed"
fi

# A session bus of our own, so that nothing of the caller's desktop takes part.
if [ -z "${PELMORA_ATSPI_SESSION:-}" ]; then
  export PELMORA_ATSPI_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d)
pids=()
program_pid=
finish() {
  if [ -n "$program_pid" ]; then
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap finish EXIT

fail() {
  echo "FAIL: $*"
  [ -s "$work/pelmora.log" ] && head -c 4000 "$work/pelmora.log"
  exit 1
}
wait_until() {
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
bus_answers() {
  dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null 2>&1
}
has_ended() { ! kill -0 "$1" 2>/dev/null; }

export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus.log" 2>&1 &
pids+=($!)
wait_until bus_answers || skip "the accessibility bus does not start: $(head -c 300 "$work/bus.log")"

if [ "$mode" = x11 ]; then
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/server.log" 2>&1 &
  pids+=($!)
  wait_until test -s "$work/display" || skip "Xvfb does not start"
  export DISPLAY=":$(head -1 "$work/display")" QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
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

suppressions="$(dirname "$0")/lsan_suppressions.txt"
export LSAN_OPTIONS="suppressions=$suppressions${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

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
