#!/bin/sh
# A batch whose threads the system refuses goes on with those it has: run under a limit
# of one process for its user, it answers every line as one thread does.
#   thread_limit_test.sh BIN_DIR
# Run as root, it runs as "nobody", since the limit does not bind root; exits 77
# (skipped) when that user cannot run the program.
set -eu
bin=$1/pelmora-lookup
as_user() { "$@"; }
if [ "$(id -u)" -eq 0 ]; then
  as_user() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
  if ! command -v setpriv >/dev/null || ! as_user test -x "$bin"; then
    echo "SKIP: nobody cannot run $bin"
    exit 77
  fi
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
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" as_user prlimit --nproc=1 "$bin" --batch --threads 4 < "$work/in" > "$work/limited" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status under the limit"; exit 1; }
cmp "$work/one" "$work/limited" || { echo "FAIL: answers differ from one thread's"; exit 1; }
echo "PASS"
