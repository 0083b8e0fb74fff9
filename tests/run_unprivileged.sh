#!/bin/sh
# Runs a test program as the unprivileged user "nobody", so that file permissions bind
# it even in a CI run as root:
#   run_unprivileged.sh PROGRAM [ARGS...]
# Exits 77 (skipped) when not run as root (the plain test run covers that case) or when
# "nobody" cannot reach the program.
set -eu
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: not root; the plain run of $1 already runs unprivileged"
  exit 77
fi
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
if ! command -v setpriv >/dev/null || ! as_nobody test -x "$1"; then
  echo "SKIP: nobody cannot run $1"
  exit 77
fi
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chown nobody "$runtime"
HOME=/nonexistent XDG_RUNTIME_DIR=$runtime as_nobody "$@"
