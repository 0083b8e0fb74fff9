#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan + UBSan) and runs each for a bounded time.
#
#   scripts/fuzz.sh [--total-seconds N] [--jobs N]
#
# The time is split evenly between the targets (default 600 s in all; jobs default to
# the number of cores less one).
# Environment: BUILD_DIR (default build-fuzz), DATA_DIR (a built data set for seeds;
# default build/bin), CXX (default clang++: the release's clang, installed by
# scripts/setup.sh). The corpus grows in
# $BUILD_DIR/corpus/<target> between runs; findings land in $BUILD_DIR/findings/<target>,
# and the script fails when there are any. Inputs in fuzz/regressions/<target> are
# replayed first.
set -euo pipefail

cd "$(dirname "$0")/.."
total=600
jobs=$(( $(nproc) > 1 ? $(nproc) - 1 : 1 ))
while [ $# -gt 0 ]; do
  case "$1" in
    --total-seconds) total=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    *) echo "usage: $0 [--total-seconds N] [--jobs N]" >&2; exit 2 ;;
  esac
done
build=${BUILD_DIR:-build-fuzz}
data=${DATA_DIR:-build/bin}
export CXX=${CXX:-clang++}

cmake --preset fuzz -B "$build" -DCMAKE_CXX_COMPILER="$CXX" >/dev/null
targets=(lookup settings manifest tables batch kept geo)
ninja -C "$build" pelmora-fuzz-seeds "${targets[@]/#/pelmora-fuzz-}" >/dev/null

# Scratch data directories of the targets live in memory where possible.
scratch=$(mktemp -d "$( [ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}" )/pelmora-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

per_target=$(( total / ${#targets[@]} ))
status=0
for t in "${targets[@]}"; do
  bin="$build/bin/pelmora-fuzz-$t"
  corpus="$build/corpus/$t"
  findings="$build/findings/$t"
  seeds="$build/seeds/$t"
  mkdir -p "$corpus" "$findings"
  rm -rf "$seeds"
  case "$t" in
    lookup) "$build/bin/pelmora-fuzz-seeds" "$seeds" "$data" ;;
    settings) "$build/bin/pelmora-fuzz-seeds" --settings "$seeds" ;;
    batch) "$build/bin/pelmora-fuzz-seeds" --batch "$seeds" ;;
    # The built set's JSON answers to a few codes and places, one a file.
    kept)
      mkdir -p "$seeds"
      if [ -x "$data/pelmora-lookup" ]; then
        printf '62701\n00601\n99501\n96799\n10001\nSPRINGFIELD\tIL\n' |
          "$data/pelmora-lookup" --batch --json | split -l 1 - "$seeds/answer-"
      fi ;;
    # The first hundred records of the built set's file.
    geo) mkdir -p "$seeds" && { [ ! -f "$data/plmgeo.dat" ] || head -c 2500 "$data/plmgeo.dat" >"$seeds/first"; } ;;
    # The built set's own manifest.
    manifest) mkdir -p "$seeds" && { [ ! -f "$data/plmset.txt" ] || cp "$data/plmset.txt" "$seeds/"; } ;;
    # The first rows of each real table, behind the byte that chooses its parser.
    tables)
      mkdir -p "$seeds"
      { printf '\0'; head -c 4000 datasets/us/geonames-us-postal-codes.txt; } >"$seeds/postal"
      { printf '\1'; head -c 4000 datasets/us/nanp-prefix-places.tsv; } >"$seeds/prefixes"
      { printf '\2'; cat datasets/us/territory-area-codes.tsv; } >"$seeds/territory" ;;
  esac

  if [ -d "fuzz/regressions/$t" ] && [ -n "$(ls -A "fuzz/regressions/$t")" ]; then
    echo "== $t: replaying fuzz/regressions/$t"
    "$bin" -runs=0 fuzz/regressions/"$t"/* >/dev/null 2>&1 ||
      { echo "regression input fails: run $bin fuzz/regressions/$t/*"; exit 1; }
  fi

  echo "== $t: $per_target s on $jobs jobs"
  rm -f "$findings"/fuzz-*.log
  set +e
  # Independent jobs sharing one corpus directory; each writes fuzz-<n>.log.
  (cd "$findings" && "$OLDPWD/$bin" -jobs="$jobs" -workers="$jobs" \
      -max_total_time="$per_target" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
      "$OLDPWD/$corpus" "$OLDPWD/$seeds") >"$build/fuzz-$t.log" 2>&1
  set -e
  execs=0
  for log in "$findings"/fuzz-*.log; do
    n=$(grep -oE '^Done [0-9]+ runs|^#[0-9]+' "$log" | tail -1 | grep -oE '[0-9]+' || true)
    execs=$(( execs + ${n:-0} ))
  done
  echo "   executions: $execs, corpus: $(ls "$corpus" | wc -l) inputs, logs: $findings/fuzz-*.log"
  # Jobs add every new input; keep only those that add coverage.
  if [ "$(ls "$corpus" | wc -l)" -gt 2000 ]; then
    rm -rf "$corpus.min" && mkdir "$corpus.min"
    "$bin" -merge=1 -max_len=65536 "$corpus.min" "$corpus" >"$build/merge-$t.log" 2>&1 &&
      rm -rf "$corpus" && mv "$corpus.min" "$corpus"
    echo "   corpus minimised to $(ls "$corpus" | wc -l) inputs"
  fi
  if ls "$findings" | grep '^\(crash\|leak\|timeout\|oom\)-' >/dev/null; then
    echo "   FINDINGS in $findings:"; ls "$findings" | sed 's/^/     /'
    status=1
  fi
done
exit $status
