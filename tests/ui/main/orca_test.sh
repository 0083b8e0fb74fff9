#!/usr/bin/env bash
# Runs the real program under the real screen reader, Orca, whose speech goes through
# speech-dispatcher's generic module into a file, one line per utterance; drives the
# window with keys as a blind user would and checks what Orca said.
#   orca_test.sh PELMORA DATA_WRITER HELP_FILE
# Skips (77) with a message when a tool is missing or Orca does not start here.
set -euo pipefail

pelmora=$1
writer=$2
help_file=$3
probe="$(cd "$(dirname "$0")" && pwd)/atspi_probe.py"
limit=${PELMORA_TEST_WAIT:-30}

# shellcheck source=../../support/session_helpers.sh
source "$(dirname "$0")/../../support/session_helpers.sh"

need orca speech-dispatcher /usr/libexec/at-spi-bus-launcher dbus-send Xvfb xdotool \
  /usr/bin/python3
generic=$(ls /usr/lib/speech-dispatcher-modules/sd_generic 2>/dev/null) ||
  skip "speech-dispatcher's generic module (sd_generic) is not installed"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"

# Nothing of the caller's desktop, speech or Orca settings takes part.
private_session "$0" "$@"
spoken=$work/spoken.txt
: >"$spoken"
pids=()
program_pid=
orca_pid=
finish() {
  local pid
  # Orca may run under unshare, which does not pass signals on: Orca is its child.
  for pid in $(pgrep -P "${orca_pid:-0}" 2>/dev/null) $orca_pid; do
    kill "$pid" 2>/dev/null || true
  done
  [ -z "$orca_pid" ] || wait "$orca_pid" 2>/dev/null || true
  # speech-dispatcher started itself for Orca; it ends with Orca's process namespace, or
  # else when its last client has gone.
  end_started
}
trap finish EXIT

fail() {
  show_heard
  echo "FAIL: $*"
  echo "--- what Orca said:"
  cat "$spoken"
  [ -s "$work/pelmora.log" ] && { echo "--- program:"; head -c 2000 "$work/pelmora.log"; }
  exit 1
}
said_anything() { [ -s "$spoken" ]; }

# speech-dispatcher's generic module runs a shell command per utterance: here it appends
# the text to the file. The quotes keep the text's own characters. It ends 5 s after its
# last client, Orca, has gone.
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher/modules"
cat >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf" <<EOF
AudioOutputMethod "libao"
LogLevel 3
AddModule "tofile" "sd_generic" "tofile.conf"
DefaultModule tofile
LanguageDefaultModule "en" "tofile"
Timeout 5
EOF
cat >"$XDG_CONFIG_HOME/speech-dispatcher/modules/tofile.conf" <<EOF
GenericExecuteSynth "printf '%s\\\\n' \\'\$DATA\\' >> $spoken"
GenericStripPunctChars ""
GenericRecodeFallback "?"
AddVoice "en" "MALE1" "en"
DefaultVoice "en"
EOF

# No braille display here: Orca would try to reach one on every refresh, under an alarm
# that ends Orca when the try takes 10 s, as it can on a loaded machine.
mkdir -p "$XDG_DATA_HOME/orca"
printf 'import orca.settings\norca.settings.enableBraille = False\norca.settings.timeoutTime = 60\n' \
  >"$XDG_DATA_HOME/orca/orca-customizations.py"

wait_until bus_answers || skip "the accessibility bus does not start"
start_xvfb || skip "$xvfb_problem"

suppressions="$(dirname "$0")/lsan_suppressions.txt"
export LSAN_OPTIONS="suppressions=$suppressions${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

"$writer" "$work"
cp "$pelmora" "$work/pelmora"
cp "$help_file" "$work/plm.hlp"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$work/pelmora" >"$work/pelmora.log" 2>&1 &
program_pid=$!
wait_until window_shown '^Pelmora v3\.2$' ||
  fail "no window: $(for w in $(xdotool search --name Pelmora); do xwininfo -id "$w" | grep -E "Map State|xwininfo"; done)"

# Orca ends every other Orca of the same user, and runs of this test (or a reader of
# the user's own) may be going on beside this one: in a process namespace of its own
# it sees none of them.
alone=()
if unshare --pid --fork --mount-proc --kill-child true 2>/dev/null; then
  alone=(unshare --pid --fork --mount-proc --kill-child)
elif unshare --user --map-root-user --pid --fork --mount-proc --kill-child true 2>/dev/null; then
  alone=(unshare --user --map-root-user --pid --fork --mount-proc --kill-child)
else
  echo "note: Orca shares this user's processes; another Orca may end it"
fi
"${alone[@]}" orca --replace ${PELMORA_ORCA_DEBUG:+--debug-file="$work/orca-debug.txt"} \
  >"$work/orca.log" 2>&1 &
orca_pid=$!
wait_until said_anything || skip "Orca does not speak here: $(tail -c 300 "$work/orca.log")"
sleep "${PELMORA_ORCA_SETTLE:-4}"

# Each step sends keys; its checks then read what Orca has said since, waiting for the
# words they look for (Orca may take seconds on a loaded machine) and then for a moment of
# quiet, so that a repeat would be seen.
step=0
from=0
keys() {
  quiet
  step=$((step + 1))
  show_heard
  from=$(wc -l <"$spoken")
  echo "step $step (${SECONDS} s): $*"
  xdotool "$@"
}
heard_now() { tail -n +"$((from + 1))" "$spoken"; }
show_heard() { [ "$step" -lt 1 ] || heard_now | sed 's/^/    | /'; }
quiet() {
  local lines last=-1 still=0 deadline=$((SECONDS + limit))
  while [ "$still" -lt 15 ] && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.1
    lines=$(wc -l <"$spoken")
    if [ "$lines" -eq "$last" ]; then still=$((still + 1)); else still=0; last=$lines; fi
  done
}
said() { heard_now | grep -q "$@"; }
heard_line() {
  wait_until said -xF -- "$1" || fail "step $step: Orca did not say \"$1\""
}
heard_part() {
  wait_until said -F -- "$1" || fail "step $step: Orca said nothing with \"$1\""
}
heard_once() {
  heard_part "$1"
  quiet
  [ "$(heard_now | grep -cF -- "$1")" -eq 1 ] || fail "step $step: Orca said \"$1\" twice"
}
not_heard() {
  quiet
  ! said -F -- "$1" || fail "step $step: Orca said \"$1\""
}

result="SPRINGFIELD, IL 62701, area code 217, county SANGAMON"

# Tab through the window: each box and list by its name, back to the City box.
for name in "State: text" "Zip Code: text" "State Lookup" "Area Code Lookup" "City: text"; do
  keys key Tab
  heard_part "$name"
done

# A ZIP code lookup: the result is announced once, and the box is read whole.
keys key Up
heard_part "Zip Code: text"
keys type --delay 60 62701
keys key Return
heard_once "$result"
keys key shift+Tab
heard_line "IL"
keys key Tab
heard_part "62701 selected"

# The value labels as a reader's flat review finds them: by their values, each
# labelled by its caption.
/usr/bin/python3 "$probe" values pelmora "Area Code:=(217)" "County:=SANGAMON" ||
  fail "the value labels do not read as their values"

# A city search: the City box, then Down to the State box, whose IL is replaced.
keys key Down
keys type --delay 60 spr
keys key Down
heard_part "IL"
keys type --delay 60 tx
keys key Return
heard_once "SPRING, TX 77373, area code 281, county HARRIS"
keys key Down
heard_line "TX"

# The matches window reads its first line once it is filled, and a choice in it is
# announced. Orca 43 names the dialog as it opens, Orca 48 only its list.
keys key --delay 300 alt+m
heard_part "Matching places"
heard_part "SPRING TX 77373"
keys key Down
heard_part "SPRINGTOWN TX 76082"
keys key Return
heard_once "SPRINGTOWN, TX 76082, area code 817, county PARKER"

# A copy: Down opens the list and chooses nothing; Enter copies; the focus is back in
# the box and the copy is confirmed.
keys key alt+c
heard_part "Do not copy to the clipboard"
keys key Down
not_heard "Copied"
keys key Down Return
heard_part "Copied: SPRINGTOWN"
# The City box, read with its selected text (Orca names it only at times here).
heard_part "SPRINGTOWN"
heard_part "selected"

quiet
show_heard
echo "PASS"
