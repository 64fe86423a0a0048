#!/usr/bin/env bash
# A run that finds the build folder in use waits for it only so long, then
# gives up with a message that names the run holding it (exit 75), having
# built nothing.  The folder here is one of the test's own.
#   build_lock.sh
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
holder=
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/build"
echo 'process 4242: bash scripts/test.sh -R slow, since 2026-01-01 12:00:00' >"$work/build/.run.lock"
# The holder is one process, so that killing it frees the lock.
(exec 8>>"$work/build/.run.lock" && flock 8 && exec sleep 60) >/dev/null 2>&1 &
holder=$!
for ((i = 0; i < 50; i++)); do flock -n "$work/build/.run.lock" true || break; sleep 0.1; done

env -u MEROKAST_LOCKED_BUILD_DIR BUILD_DIR="$work/build" MEROKAST_LOCK_WAIT=1 \
  bash "$root/scripts/run.sh" >"$work/out" 2>"$work/err"
status=$?
if [ "$status" != 75 ] || ! grep -qF 'Gave up after 1 s' "$work/err" ||
  ! grep -qF 'in use by process 4242: bash scripts/test.sh -R slow' "$work/err" || [ -e "$work/build/Makefile" ]; then
  echo "FAIL a run on a build folder in use: exit $status (expected 75); stderr:"
  cat "$work/err"
  exit 1
fi
echo "1 passed, 0 failed"
