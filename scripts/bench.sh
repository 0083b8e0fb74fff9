#!/usr/bin/env bash
# Builds the benchmarks (release) and runs them on the real data set.
#
#   scripts/bench.sh [benchmark flags...]
#
# Environment: BUILD_DIR (default build-bench), DATA_DIR (default: the build's bin
# directory, where the data set is built), LOOKUP (the pelmora-lookup to time; default
# the build's own). Flags are passed to pelmora-bench-lookup.
set -euo pipefail

cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}
cmake --preset bench -B "$build" >/dev/null
ninja -C "$build" >/dev/null
data=${DATA_DIR:-$build/bin}

echo "== machine"
lscpu | grep -E '^(Model name|CPU\(s\)|Thread|CPU max MHz)' || true
uname -sr

echo "== lookups and their floors"
"$build/bin/pelmora-bench-lookup" --data "$data" --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"

lookup=${LOOKUP:-$build/bin/pelmora-lookup}
if [ -x "$lookup" ]; then
  echo "== pelmora-lookup, one query per process"
  for query in "62701" "--city spr --state il"; do
    printf '%-24s ' "$query"
    # shellcheck disable=SC2086
    "$build/bin/pelmora-bench-process" --runs 300 -- "$lookup" --data-dir "$data" $query
  done
fi

if [ -x "$build/bin/pelmora-bench-startup" ]; then
  echo "== main window start-up, offscreen"
  export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
  for _ in 1 2 3 4 5; do "$build/bin/pelmora-bench-startup" "$data" 2>/dev/null; done
  printf '%-24s ' "whole process"
  "$build/bin/pelmora-bench-process" --runs 30 -- "$build/bin/pelmora-bench-startup" "$data"
fi
