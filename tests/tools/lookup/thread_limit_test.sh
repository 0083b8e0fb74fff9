#!/bin/sh
# A batch whose threads the system refuses goes on with those it has: run under a limit
# of one process for its user, it answers every line as one thread does.
#   thread_limit_test.sh BIN_DIR
# The limit does not bind root: run as root, the limited run is one of "nobody"
# (run_unprivileged.sh), and the test is skipped (77) where that user cannot run it.
set -eu
bin=$1/pelmora-lookup
limited() { prlimit --nproc=1 "$@"; }
if [ "$(id -u)" -eq 0 ]; then
  limited() { prlimit --nproc=1 "$(dirname "$0")/../../run_unprivileged.sh" "$@"; }
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
i=0
while [ $i -lt 3000 ]; do
  printf '%05d\nspring\til\nnew\tny\n' $(( i * 37 % 100000 ))
  i=$((i + 1))
done > "$work/in"
chmod a+rx "$work" && chmod a+r "$work/in"
"$bin" --batch --threads 1 < "$work/in" > "$work/one"
status=0
# LeakSanitizer needs a thread of its own at exit; the other tests look for leaks.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" limited "$bin" --batch --threads 4 < "$work/in" > "$work/limited" || status=$?
[ "$status" -ne 77 ] || exit 77
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status under the limit"; exit 1; }
cmp "$work/one" "$work/limited" || { echo "FAIL: answers differ from one thread's"; exit 1; }
echo "PASS"
