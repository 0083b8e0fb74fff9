#!/usr/bin/env bash
# Builds Pelmora and starts it on the bundled data set. Arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build.sh" "$root/build"
bin="$root/build/bin"

if [ -x "$bin/pelmora" ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: start Pelmora from a desktop session, or try" >&2
    echo "  $bin/pelmora-lookup --help" >&2
    exit 1
  fi
  exec "$bin/pelmora" "$@"
fi
# The window is not part of this build yet: answer from the command line instead.
exec "$bin/pelmora-lookup" "${@:---help}"
