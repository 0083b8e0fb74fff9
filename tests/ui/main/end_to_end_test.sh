#!/usr/bin/env bash
# Runs the real program in a real X server: a ZIP lookup typed with the keyboard, a copy
# through the copy list read back from the system clipboard, and the settings file
# written on quitting; then the program alone in a directory without its data files.
#   end_to_end_test.sh PELMORA DATA_WRITER HELP_FILE
# The X display is $PELMORA_TEST_DISPLAY when set, else a free one Xvfb picks.
#
# Every step waits for what it needs (a window, the keyboard focus, the clipboard, the
# program's end) by polling with a generous limit, so a slow or busy machine only makes
# the run longer; a wrong behaviour still fails once the limit has passed.
set -euo pipefail

pelmora=$1
writer=$2
help_file=$3
# Seconds any single condition may take to come true.
limit=${PELMORA_TEST_WAIT:-20}

# shellcheck source=../../support/session_helpers.sh
source "$(dirname "$0")/../../support/session_helpers.sh"
need Xvfb xdotool xclip

work=$(mktemp -d)
pids=()
program_pid=
finish() {
  end_started  # the display is free again when the test ends
  rm -rf "$work"
}
trap finish EXIT

fail() {
  echo "FAIL: $*"
  [ -s "$work/pelmora.log" ] && head -c 4000 "$work/pelmora.log"
  [ -s "$work/xdotool.log" ] && tail -c 1000 "$work/xdotool.log"
  exit 1
}

has_keyboard() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
clipboard_holds() {
  copied=$(xclip -o -selection clipboard 2>/dev/null) || copied=
  [ "$copied" = "$1" ]
}
# Waits for the program to end and sets `status` to its exit status.
wait_for_end() {
  wait_until has_ended "$program_pid" || fail "the program did not end"
  status=0
  wait "$program_pid" || status=$?
  program_pid=
}

# Only a sanitizer build reads this.
suppressions="$(dirname "$0")/lsan_suppressions.txt"
export LSAN_OPTIONS="suppressions=$suppressions${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

"$writer" "$work"
cp "$pelmora" "$work/pelmora"
cp "$help_file" "$work/plm.hlp"

start_xvfb || fail "$xvfb_problem"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

"$work/pelmora" >"$work/pelmora.log" 2>&1 &
program_pid=$!
wait_until window_shown '^Pelmora v3\.2$' || fail "no window"
wid=$found
# Keys typed before the window has the keyboard would be lost.
wait_until has_keyboard "$wid" || fail "the window did not get the keyboard"
# Without a window manager the client area is exactly where the program put it.
geometry=$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr '\n' ' ')
[ "$geometry" = "X=106 Y=115 WIDTH=294 HEIGHT=184 " ] || fail "window geometry $geometry"

# Window-relative pixel places of the ZIP box, the copy picture and the quit picture.
# The program handles the events in the order they were sent, so each click reaches a
# window that the keys before it have already brought up to date.
xdotool mousemove --window "$wid" 120 65 click 1
xdotool type --delay 20 "62701"
xdotool key Return
xdotool mousemove --window "$wid" 121 161 click 1
# Out of the way of the list about to open: a pointer over it would pick the entry below.
xdotool mousemove 1270 1010
# Open the copy list, go down to entry 6 and choose it.
xdotool key F4
for _ in 1 2 3 4 5 6; do xdotool key Down; done
xdotool key Return
copied=
wait_until clipboard_holds "SPRINGFIELD, IL 62701" || fail "clipboard holds '$copied'"

[ ! -e "$work/plminfo.dat" ] || fail "settings written before the end"
xdotool mousemove --window "$wid" 265 161 click 1
wait_for_end
[ "$status" -eq 0 ] || fail "exit status $status"
wait_until test -s "$work/plminfo.dat" || fail "no settings file after the end"
[ "$(cat "$work/plminfo.dat")" = "2180  " ] || fail "settings file holds '$(cat "$work/plminfo.dat")'"
[ "$(wc -c <"$work/plminfo.dat")" -eq 6 ] || fail "settings file is not six bytes"

# Without its data files the program says so and ends with a failure status. The message
# must take the keyboard by itself: nothing else here would give it the focus.
mkdir "$work/bare"
cp "$pelmora" "$work/bare/pelmora"
"$work/bare/pelmora" >"$work/pelmora.log" 2>&1 &
program_pid=$!
wait_until window_shown '^Pelmora$' || fail "no message"
box=$found
wait_until has_keyboard "$box" || fail "the message did not get the keyboard"
xdotool key Return
wait_for_end
[ "$status" -ne 0 ] || fail "exit status 0 without data files"
[ ! -e "$work/bare/plminfo.dat" ] || fail "settings written without data files"

# A program directory whose name is not valid UTF-8 (Latin-1 "café") holds its data
# files like any other: the window opens, and quitting writes the settings there.
odd="$work/caf"$'\xe9'
mkdir "$odd"
"$writer" "$odd"
cp "$pelmora" "$odd/pelmora"
"$odd/pelmora" >"$work/pelmora.log" 2>&1 &
program_pid=$!
wait_until window_shown '^Pelmora v3\.2$' || fail "no window in a directory named caf\\xe9"
wid=$found
wait_until has_keyboard "$wid" || fail "the window did not get the keyboard"
xdotool mousemove --window "$wid" 265 161 click 1
wait_for_end
[ "$status" -eq 0 ] || fail "exit status $status in a directory named caf\\xe9"
wait_until test -s "$odd/plminfo.dat" || fail "no settings file in a directory named caf\\xe9"
echo "PASS"
