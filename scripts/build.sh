#!/usr/bin/env bash
# Installs what is missing, then configures and builds Pelmora.
#   scripts/build.sh [--preset NAME] [build-dir] [extra cmake arguments...]
# The configuration is a preset of CMakePresets.json (default: "default"); the build
# directory defaults to the preset's. The program, the tools and the data set land in
# <build-dir>/bin.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset=default
if [ "${1:-}" = --preset ]; then
  preset=$2
  shift 2
fi
location=()
if [ $# -gt 0 ]; then
  location=(-B "$1")
  shift
fi

bash "$root/scripts/setup.sh"
cd "$root"
cmake --preset "$preset" "${location[@]}" "$@" >/dev/null
if [ ${#location[@]} -gt 0 ]; then
  cmake --build "${location[1]}" -j "$(nproc)"
else
  cmake --build --preset "$preset" -j "$(nproc)"
fi
