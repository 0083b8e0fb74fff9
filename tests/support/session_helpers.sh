# shellcheck shell=bash
# Shell helpers of the checks that run the real program on a real display server (the
# window, accessibility and screen-reader tests, the package check); sourced. They use
# `limit` (seconds any condition may take), `work` (the caller's folder), `pids` (the
# helpers started, which end_started ends) and `program_pid` (the program, if running).

skip() {
  echo "SKIP: $*"
  exit 77
}

# Skips unless every command named is installed.
need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
}

# Runs the command every tenth of a second until it succeeds; false once `limit` seconds
# have passed without success.
wait_until() {
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

has_ended() { ! kill -0 "$1" 2>/dev/null; }

# Sets `found` to the first visible window whose title matches the pattern. A search is
# asked again rather than left waiting (--sync): a window that the program destroys while
# xdotool looks at it makes xdotool give up with an X error.
window_shown() {
  found=$(xdotool search --onlyvisible --name "$1" 2>>"$work/xdotool.log" | head -1) || found=
  [ -n "$found" ]
}

# Ends the program and then every helper in `pids`, each waited for.
end_started() {
  local pid
  for pid in $program_pid "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  program_pid=
  pids=()
}

# Runs the calling script again (private_session "$0" "$@") under a session bus of its
# own, with a home, runtime and settings folders of its own in a new folder: nothing of
# the caller's desktop, speech or settings takes part, and runs side by side do not meet.
# The buses it starts keep their sockets there too. In that second run it returns with
# `work` naming the folder; the first run ends with the second's status and removes the
# folder, unless the run failed and PELMORA_KEEP_WORK is set.
private_session() {
  if [ -n "${PELMORA_SESSION_WORK:-}" ]; then
    work=$PELMORA_SESSION_WORK
    return 0
  fi
  need dbus-run-session
  PELMORA_SESSION_WORK=$(mktemp -d)
  export PELMORA_SESSION_WORK
  export XDG_RUNTIME_DIR=$PELMORA_SESSION_WORK/runtime HOME=$PELMORA_SESSION_WORK/home
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
  export XDG_CACHE_HOME=$HOME/.cache
  mkdir -m 700 "$XDG_RUNTIME_DIR" "$HOME"
  local status=0
  dbus-run-session -- "$@" || status=$?
  if [ "$status" -ne 0 ] && [ "$status" -ne 77 ] && [ -n "${PELMORA_KEEP_WORK:-}" ]; then
    echo "work folder kept: $PELMORA_SESSION_WORK"
  else
    rm -rf "$PELMORA_SESSION_WORK"
  fi
  exit "$status"
}

bus_answers() {
  dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null 2>&1
}

display_answers() { xdotool getdisplaygeometry >/dev/null 2>&1; }

# An X server of the caller's own, on display $PELMORA_TEST_DISPLAY when that is set,
# else on a free one Xvfb picks; DISPLAY names it afterwards, and its pid is in `pids`.
# False, with `xvfb_problem` saying why, when it does not start.
start_xvfb() {
  # -noreset: by default the server resets each time its last client leaves (every
  # xdotool call is one) and refuses connections meanwhile.
  local server=(-screen 0 1280x1024x24 -nolisten tcp -noreset)
  if [ -n "${PELMORA_TEST_DISPLAY:-}" ]; then
    Xvfb "$PELMORA_TEST_DISPLAY" "${server[@]}" >"$work/server.log" 2>&1 &
    pids+=($!)
    export DISPLAY=$PELMORA_TEST_DISPLAY
  else
    exec 3>"$work/display"
    Xvfb -displayfd 3 "${server[@]}" >"$work/server.log" 2>&1 &
    pids+=($!)
    exec 3>&-
    wait_until test -s "$work/display" || { xvfb_problem="Xvfb named no display"; return 1; }
    export DISPLAY=":$(head -1 "$work/display")"
  fi
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
  wait_until display_answers || { xvfb_problem="the X server does not answer"; return 1; }
  # A display already taken by another server would answer too.
  kill -0 "${pids[-1]}" 2>/dev/null ||
    { xvfb_problem="Xvfb did not start: $(head -c 500 "$work/server.log")"; return 1; }
}
