#!/usr/bin/env bash
# Compares two builds of the batch inside one process (pelmora-bench-batch-inprocess),
# in rounds that alternate them, so that both meet the machine in the same state.
#
#   bench/batch_ab.sh [-r ROUNDS] A B QUERIES [inprocess flags...]
#
# A and B are pelmora-bench-batch-inprocess binaries (each finds the data set next to
# itself), QUERIES a query file. Each round runs A three times, then B three times, and
# compares the best of B's with the best of A's. Prints the best, first quartile and
# median of all runs of each, and the median of the rounds' ratios B / A with the
# number of rounds in which B was faster.
set -euo pipefail

rounds=20
if [ "${1:-}" = -r ]; then rounds=$2; shift 2; fi
[ $# -ge 3 ] || { sed -n '5p' "$0" | sed 's/^# *//' >&2; exit 2; }
a=$1 b=$2 queries=$3
shift 3

all_a=() all_b=() ratios=()
best_of() { sort -n | head -n 1; }
for ((i = 0; i < rounds; i++)); do
  runs_a=$("$a" --runs 3 --raw "$@" "$queries")
  runs_b=$("$b" --runs 3 --raw "$@" "$queries")
  all_a+=($runs_a)
  all_b+=($runs_b)
  ratios+=("$(awk -v x="$(best_of <<< "$runs_a")" -v y="$(best_of <<< "$runs_b")" \
    'BEGIN { printf "%.4f", y / x }')")
done

summary() {
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 }
    END { printf "best %.2f ms  first quartile %.2f ms  median %.2f ms", v[1],
          v[int((NR + 3) / 4)], v[int((NR + 1) / 2)] }'
}
echo "A: $(summary "${all_a[@]}")"
echo "B: $(summary "${all_b[@]}")"
printf '%s\n' "${ratios[@]}" | sort -n | awk -v n="$rounds" '{ v[NR] = $1; if ($1 < 1) w++ }
  END { printf "B / A: %.3f (median of %d rounds), B faster in %d\n", v[int((NR + 1) / 2)], n, w }'
