#!/usr/bin/env bash
# Installs what is missing, builds Pelmora twice (normal, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds, runs the threaded batch
# tests of pelmora-lookup under ThreadSanitizer, runs each fuzz target briefly, then
# builds the Debian package and checks it. Fails when anything fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

echo "== normal build"
bash "$root/scripts/build.sh" --preset default "$root/build" -DPELMORA_WERROR=ON
(cd "$root" && ctest --preset default -j "$jobs")

echo "== sanitizer build"
bash "$root/scripts/build.sh" --preset sanitize "$root/build-asan" -DPELMORA_WERROR=ON
(cd "$root" && ctest --preset sanitize -j "$jobs")

echo "== thread-sanitizer build (threaded batch tests)"
bash "$root/scripts/setup.sh"
(cd "$root" && cmake --preset tsan -DPELMORA_WERROR=ON >/dev/null &&
  cmake --build --preset tsan -j "$jobs" && ctest --preset tsan -j "$jobs")

if [ -x "$root/scripts/fuzz.sh" ]; then
  echo "== short fuzz runs"
  "$root/scripts/fuzz.sh" --total-seconds "${PELMORA_FUZZ_SECONDS:-60}"
fi
echo "== Debian package"
deb=$(bash "$root/scripts/package.sh" | tail -1)
bash "$root/scripts/check_package.sh" "$root/$deb"

echo "All tests passed."
