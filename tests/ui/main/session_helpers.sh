# Shell helpers of the tests that run the real program on a private accessibility bus
# and X server; sourced. They use `limit` (seconds any condition may take), `work` (the
# test's folder) and `pids` (the helpers started, for the caller to end).

skip() {
  echo "SKIP: $*"
  exit 77
}

# Runs the command until it succeeds, at most `limit` seconds.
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

# An X server of the test's own, on a free display: DISPLAY names it afterwards.
start_xvfb() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/server.log" 2>&1 &
  pids+=($!)
  wait_until test -s "$work/display" || skip "Xvfb does not start"
  export DISPLAY=":$(head -1 "$work/display")" QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
}
