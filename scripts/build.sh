#!/usr/bin/env bash
# Installs what is missing, then configures and builds Pelmora.
#   scripts/build.sh [build-dir] [extra cmake arguments...]
# The program, the tools and the data set land in <build-dir>/bin.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$root/build}"
shift || true

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build_dir" -G Ninja "$@" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
