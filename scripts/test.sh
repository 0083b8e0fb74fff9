#!/usr/bin/env bash
# Installs what is missing, builds Pelmora twice (normal, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds, then runs each fuzz
# target briefly. Fails when anything fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

echo "== normal build"
bash "$root/scripts/build.sh" "$root/build" -DPELMORA_WERROR=ON
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

echo "== sanitizer build"
bash "$root/scripts/build.sh" "$root/build-asan" -DPELMORA_SANITIZE=ON -DPELMORA_WERROR=ON \
  -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0" \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"

if [ -x "$root/scripts/fuzz.sh" ]; then
  echo "== short fuzz runs"
  "$root/scripts/fuzz.sh" --total-seconds "${PELMORA_FUZZ_SECONDS:-60}"
fi
echo "All tests passed."
