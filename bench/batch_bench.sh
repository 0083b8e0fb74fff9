#!/bin/sh
# Batch-mode benchmark of pelmora-lookup: whole processes fed from query files.
#
#   bench/batch_bench.sh [BUILD_DIR] [ZIP_QUERIES] [CITY_QUERIES]
#
# Draws ZIP_QUERIES ZIP codes (default 1,000,000) and CITY_QUERIES city-and-state pairs
# (default 100,000) from the source tables of the data set, runs each file through
# `pelmora-lookup --batch` with one thread and with the default number of threads, and
# prints the wall time, the peak resident memory and the throughput of every run. The
# JSON runs take a tenth of the ZIP codes: each answer carries a hundred match lines.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build}
zips=${2:-1000000}
cities=${3:-100000}
lookup=$build/bin/pelmora-lookup
sources=$root/datasets/us

[ -x "$lookup" ] || { echo "no $lookup: build first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Rows picked by a fixed stride through the tables, so every run asks the same.
cat "$sources/geonames-us-postal-codes.txt" "$sources/us-territories-postal-codes.txt" \
  > "$work/rows.txt"
awk -F '\t' -v n="$zips" '
  { zip[NR] = $2 }
  END { for (i = 0; i < n; i++) print zip[(i * 7919) % NR + 1] }' \
  "$work/rows.txt" > "$work/zips.txt"
awk -F '\t' -v n="$cities" '
  $5 != "" { city[++m] = toupper($3) "\t" $5 }
  END { for (i = 0; i < n; i++) print city[(i * 7919) % m + 1] }' \
  "$work/rows.txt" > "$work/cities.txt"
head -n $((zips / 10)) "$work/zips.txt" > "$work/zips-json.txt"

# run NAME QUERIES ARGS...: one timed process.
run() {
  name=$1
  queries=$2
  shift 2
  /usr/bin/time -f '%e %M' -o "$work/time" "$lookup" --batch "$@" \
    < "$work/$queries.txt" > "$work/answers.txt"
  lines=$(wc -l < "$work/$queries.txt")
  answered=$(wc -l < "$work/answers.txt")
  [ "$lines" -eq "$answered" ] || { echo "$name: $answered answers for $lines lines" >&2; exit 1; }
  errors=$(grep -c '^error: \|"error"' "$work/answers.txt" || true)
  read -r seconds kib < "$work/time"
  awk -v name="$name" -v n="$lines" -v s="$seconds" -v kib="$kib" -v e="$errors" 'BEGIN {
    printf "%-28s %9d queries %7.2f s %9.0f /s %6.1f MiB peak %7d not found\n",
           name, n, s, (s > 0 ? n / s : 0), kib / 1024, e }'
}

echo "pelmora-lookup --batch on $(nproc) processors"
run "ZIP, 1 thread" zips --threads 1
run "ZIP" zips
run "ZIP --json, 1 thread" zips-json --json --threads 1
run "ZIP --json" zips-json --json
run "city, 1 thread" cities --threads 1
run "city" cities
