#!/usr/bin/env bash
# The host program's check of a plug-in file is the checker's: the same
# output and exit status as merokast-check.exe, file by file (the checker's
# own tests cover what it finds).
#   plugin_check.sh BUILD_DIR
set -u
build=$(realpath "$1")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 600 "$bin/Merokast.dll" >"$work/cut.dll"

failures=0
for file in "$bin/Merokast.dll" "$bin/MerokastProbe.dll" "$work/cut.dll" "$work/absent.dll"; do
  bash "$root/standin/program/tarvokhost.sh" --build-dir "$build" --check "$file" >"$work/host" 2>&1
  host_status=$?
  bash "$root/scripts/wine-run.sh" --build-dir "$build" "$bin/merokast-check.exe" "Z:${file//\//\\}" >"$work/checker" 2>&1
  checker_status=$?
  if [ "$host_status" != "$checker_status" ] || ! cmp -s "$work/host" "$work/checker"; then
    echo "FAIL $file: tarvokhost --check exits $host_status, merokast-check $checker_status:"
    diff "$work/checker" "$work/host"
    failures=$((failures + 1))
  else
    echo "ok   $file: exit $host_status from both"
  fi
done
[ "$failures" -eq 0 ] || { echo "$failures files differ"; exit 1; }
