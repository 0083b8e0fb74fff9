#!/usr/bin/env bash
# The real window program where it opens no window: --help and --version, a full
# output device, and no display or a display that cannot be reached. Each ends with its
# own status and at most one line of complaint, never with Qt's abort.
#   command_line_program_test.sh PELMORA
set -uo pipefail
pelmora=$1
failures=0

# check NAME WANT_STATUS WANT_STDERR_LINES COMMAND...: runs COMMAND, compares.
check() {
  local name=$1 want_status=$2 want_lines=$3
  shift 3
  local out err status
  out=$(mktemp) err=$(mktemp)
  "$@" >"$out" 2>"$err"
  status=$?
  if [ "$status" -ne "$want_status" ] || [ "$(wc -l <"$err")" -ne "$want_lines" ]; then
    echo "FAIL: $name: status $status (want $want_status), stderr:"
    cat "$err"
    failures=$((failures + 1))
  else
    echo "ok: $name: $(head -1 "$err")$(head -1 "$out")"
  fi
  rm -f "$out" "$err"
}

plain=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
check "--help" 0 0 "${plain[@]}" "$pelmora" --help
check "--version" 0 0 "${plain[@]}" "$pelmora" --version
check "--help to a full device" 1 1 sh -c 'exec "$@" >/dev/full' sh "${plain[@]}" "$pelmora" --help
check "an unknown option" 2 2 "${plain[@]}" "$pelmora" --bogus
check "no display" 1 1 "${plain[@]}" "$pelmora"
check "no X server there" 1 1 "${plain[@]}" DISPLAY=:4097 "$pelmora"
check "no such platform" 1 1 "${plain[@]}" QT_QPA_PLATFORM=nowhere "$pelmora"

# The full-device case again, for its message.
msg=$("${plain[@]}" "$pelmora" --version 2>&1 >/dev/full)
[ "$msg" = "pelmora: cannot write the output" ] || {
  echo "FAIL: full device says: $msg"
  failures=$((failures + 1))
}
msg=$("${plain[@]}" DISPLAY=:4097 "$pelmora" 2>&1)
[ "$msg" = "pelmora: cannot open a window: could not connect to display :4097" ] || {
  echo "FAIL: unreachable display says: $msg"
  failures=$((failures + 1))
}
[ "$failures" -eq 0 ] && echo PASS
exit $((failures > 0))
