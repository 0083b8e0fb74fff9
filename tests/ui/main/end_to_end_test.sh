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
# The real X server, whatever platform the caller set for offscreen tests.
unset QT_QPA_PLATFORM

pelmora=$1
writer=$2
help_file=$3
for tool in Xvfb xdotool xclip; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

# Seconds any single condition may take to come true.
limit=${PELMORA_TEST_WAIT:-20}

work=$(mktemp -d)
xvfb_pid=
program_pid=
finish() {
  if [ -n "$program_pid" ]; then
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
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
  [ -s "$work/xdotool.log" ] && tail -c 1000 "$work/xdotool.log"
  exit 1
}

# Runs the command every tenth of a second until it succeeds; false once $limit seconds
# have passed without success.
wait_until() {
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
display_answers() { xdotool getdisplaygeometry >/dev/null 2>&1; }
has_keyboard() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
has_ended() { ! kill -0 "$1" 2>/dev/null; }
clipboard_holds() {
  copied=$(xclip -o -selection clipboard 2>/dev/null) || copied=
  [ "$copied" = "$1" ]
}
# Sets `found` to the first visible window whose title matches the pattern. A search
# is asked again rather than left waiting (--sync): a window that the program destroys
# while xdotool looks at it makes xdotool give up with an X error.
window_shown() {
  found=$(xdotool search --onlyvisible --name "$1" 2>>"$work/xdotool.log" | head -1) || found=
  [ -n "$found" ]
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

# -noreset: by default the server resets each time its last client leaves (every xdotool
# call is one) and refuses connections meanwhile, which the program met once under load.
if [ -n "${PELMORA_TEST_DISPLAY:-}" ]; then
  display=$PELMORA_TEST_DISPLAY
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
else
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_until test -s "$work/display" || fail "Xvfb named no display"
  display=":$(head -1 "$work/display")"
fi
export DISPLAY=$display
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
wait_until display_answers || fail "the X server does not answer"
# A display already taken by another server would answer too.
kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(head -c 500 "$work/xvfb.log")"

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
