#!/usr/bin/env bash
# Cross-builds the standard-C++ parts (engine, settings, system figures, pelmora-lookup
# and their GoogleTest suites) for other Debian architectures with Debian's cross
# compilers, runs their tests under qemu-user, and checks that the cross-built
# pelmora-lookup answers every ZIP code of the data set and a sample of places byte for
# byte as the build machine's does.
#   scripts/cross.sh [ARCH...]        (default: aarch64 s390x)
# Configurations: the presets cross-<arch> (build directories build-<arch>). The data
# set is the build machine's (DATA_DIR, default build/bin; built when missing): its files
# are the same bytes everywhere.
# Environment: JOBS (default: the number of cores).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(aarch64 s390x)
jobs=${JOBS:-$(nproc)}
host_arch=$(dpkg --print-architecture)
data=$(realpath -m "${DATA_DIR:-build/bin}")

bash scripts/setup.sh --cross
for arch in "${arches[@]}"; do
  grep -q "\"cross-$arch\"" CMakePresets.json ||
    { echo "cross.sh: no preset cross-$arch in CMakePresets.json" >&2; exit 2; }
done

# The build machine's data set and pelmora-lookup, to compare with.
if [ ! -f "$data/plmzip.dat" ] || [ ! -x "$data/pelmora-lookup" ]; then
  cmake --preset default -B "$data/.." >/dev/null
  cmake --build "$data/.." -j "$jobs" --target pelmora_dataset pelmora-lookup
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Every ZIP code of the source tables and every 7th row's place and state.
awk -F'\t' 'NF >= 5 { print $2; if (NR % 7 == 0 && $5 != "") print $3 "\t" $5 }' \
  datasets/us/geonames-us-postal-codes.txt datasets/us/us-territories-postal-codes.txt \
  >"$work/queries"
printf '627\n00000\nspringfield\til\nzzzz\ttx\n\xE9t\xE9\tIL\n' >>"$work/queries"
for form in "" --json; do
  "$data/pelmora-lookup" --data-dir "$data" --batch $form <"$work/queries" \
    >"$work/expected$form" || [ $? -eq 1 ]
done

status=0
for arch in "${arches[@]}"; do
  triple=$arch-linux-gnu
  build=build-$arch
  start=$SECONDS
  echo "== $arch: build ($triple-g++, GoogleTest from /usr/src/googletest)"
  cmake --preset "cross-$arch" -DPELMORA_DATA_SET_DIR="$data" -DPELMORA_WERROR=ON >/dev/null
  if ! cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1; then
    grep -v '^\[' "$build/build.log" | head -60
    echo "FAIL: $arch build (log: $build/build.log)"; status=1; continue
  fi

  echo "   $((SECONDS - start)) s"
  start=$SECONDS
  echo "== $arch: tests under qemu-$arch-static"
  ctest --test-dir "$build" -j "$jobs" --output-on-failure || status=1

  echo "   $((SECONDS - start)) s"
  echo "== $arch: batch answers against the build machine's, $(wc -l <"$work/queries") lines"
  for form in "" --json; do
    "qemu-$arch-static" -L "/usr/$triple" "$build/bin/pelmora-lookup" --data-dir "$data" \
      --batch $form <"$work/queries" >"$work/$arch$form" || [ $? -eq 1 ]
    if cmp "$work/expected$form" "$work/$arch$form"; then
      echo "   --batch${form:+ $form}: the same bytes as $host_arch"
    else
      echo "FAIL: $arch --batch${form:+ $form}: answers differ from $host_arch"; status=1
    fi
  done
done
exit $status
