#!/usr/bin/env bash
# Runs one scenario of the host program end to end and compares its
# transcript with the stored one, byte for byte.
#   check_transcript.sh BUILD_DIR SCENARIO STORED_TRANSCRIPT
# With UPDATE_TRANSCRIPTS=1 the stored transcript is written from this run
# instead (read the difference before committing it).
set -u
build=$1 scenario=$2 stored=$3
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
bash "$root/standin/program/tarvokhost.sh" --build-dir "$build" --scenario "$scenario" >"$out" 2>"$err"
status=$?
if [ "$status" -ne 0 ]; then
  echo "tarvokhost exited with $status running $scenario"
  cat "$err"
  echo "--- transcript so far:"
  cat "$out"
  exit 1
fi
if [ "${UPDATE_TRANSCRIPTS:-}" = 1 ]; then
  cp "$out" "$stored"
  echo "stored the transcript of $(basename "$scenario") as $stored"
  exit 0
fi
if ! diff -u "$stored" "$out"; then
  echo "the transcript of $(basename "$scenario") differs from $stored (- stored, + this run)"
  exit 1
fi
echo "the transcript of $(basename "$scenario") is as stored ($(wc -l <"$out") lines)"
