#!/usr/bin/env bash
# Runs the real program in a real X server: a ZIP lookup typed with the keyboard, a copy
# through the copy list read back from the system clipboard, and the settings file
# written on quitting; then the program alone in a directory without its data files.
#   end_to_end_test.sh PELMORA DATA_WRITER HELP_FILE
# The X display is $PELMORA_TEST_DISPLAY when set, else a free one Xvfb picks.
set -euo pipefail

pelmora=$1
writer=$2
help_file=$3
for tool in Xvfb xdotool xclip; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=
program_pid=
finish() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true  # the display is free again when the test ends
  fi
  rm -rf "$work"
}
trap finish EXIT

fail() {
  echo "FAIL: $*"
  [ -s "$work/pelmora.log" ] && head -c 4000 "$work/pelmora.log"
  exit 1
}

# Only a sanitizer build reads this.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

"$writer" "$work"
cp "$pelmora" "$work/pelmora"
cp "$help_file" "$work/plm.hlp"

if [ -n "${PELMORA_TEST_DISPLAY:-}" ]; then
  display=$PELMORA_TEST_DISPLAY
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
else
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  display=":$(head -1 "$work/display")"
fi
export DISPLAY=$display
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

"$work/pelmora" >"$work/pelmora.log" 2>&1 &
program_pid=$!
wid=$(timeout 10 xdotool search --sync --name "Pelmora v3.2" | head -1) || fail "no window"

# Window-relative pixel places of the ZIP box, the copy picture and the quit picture.
xdotool mousemove --window "$wid" 120 65 click 1
xdotool type --delay 20 "62701"
xdotool key Return
xdotool mousemove --window "$wid" 121 161 click 1
sleep 0.3
# Open the copy list, go down to entry 6 and choose it.
xdotool key F4
sleep 0.3
for _ in 1 2 3 4 5 6; do xdotool key Down; done
xdotool key Return
sleep 0.3
copied=$(xclip -o -selection clipboard)
[ "$copied" = "SPRINGFIELD, IL 62701" ] || fail "clipboard holds '$copied'"

[ ! -e "$work/plminfo.dat" ] || fail "settings written before the end"
xdotool mousemove --window "$wid" 265 161 click 1
for _ in $(seq 50); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$program_pid" 2>/dev/null; then fail "the program did not end"; fi
wait "$program_pid" || fail "exit status $?"
program_pid=
[ "$(cat "$work/plminfo.dat")" = "2180  " ] || fail "settings file holds '$(cat "$work/plminfo.dat")'"
[ "$(wc -c <"$work/plminfo.dat")" -eq 6 ] || fail "settings file is not six bytes"
# Without its data files the program says so and ends with a failure status.
mkdir "$work/bare"
cp "$pelmora" "$work/bare/pelmora"
"$work/bare/pelmora" >"$work/pelmora.log" 2>&1 &
program_pid=$!
box=$(timeout 10 xdotool search --sync --name "^Pelmora$" | head -1) || fail "no message"
xdotool windowfocus "$box"
xdotool key Return
for _ in $(seq 50); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$program_pid" || status=$?
program_pid=
[ "$status" -ne 0 ] || fail "exit status 0 without data files"
[ ! -e "$work/bare/plminfo.dat" ] || fail "settings written without data files"
echo "PASS"
