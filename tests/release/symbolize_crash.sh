#!/usr/bin/env bash
# A real fault inside the shipped plug-in under Wine, reported by the probe
# as a host's crash report gives it (module offset; address and load base),
# and scripts/symbolize.sh naming the function it happened in; then the
# addresses that it must refuse.
#   symbolize_crash.sh BUILD_DIR
set -u
build=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
symbolize() { BUILD_DIR=$build bash "$root/scripts/symbolize.sh" "$@" 2>&1; }

report=$(bash "$root/scripts/wine-run.sh" --build-dir "$build" "$build/bin/crash_report_probe.exe" | tr -d '\r')
echo "$report"
pattern='at (0x[0-9A-F]+) in Merokast\.dll, base (0x[0-9A-F]+): (Merokast\.dll\+0x[0-9A-F]+)$'
if ! [[ $report =~ $pattern ]]; then
  echo "FAIL the probe reported no fault inside Merokast.dll"
  exit 1
fi
address=${BASH_REMATCH[1]} base=${BASH_REMATCH[2]} offset=${BASH_REMATCH[3]}

failures=0
check() {
  local name=$1 expected_status=$2 expected=$3 output status
  shift 3
  output=$(symbolize "$@")
  status=$?
  if [ "$status" = "$expected_status" ] && grep -qF -- "$expected" <<<"$output"; then
    echo "ok   $name"
  else
    echo "FAIL $name: exit $status (expected $expected_status); output:"
    echo "$output"
    echo "    expected it to say: $expected"
    failures=$((failures + 1))
  fi
}
# The innermost function is the one the fault is in: the fetch command's
# reading of the record under the cursor, inlined into the table handler.
fault_site='  RunFetchCommand
    at wz_import/sales_command.cpp:'
check "the module offset names the function" 0 "$fault_site" "$offset"
check "the address with the load base gives the same" 0 "$fault_site" "$address" --base "$base"
check "the DLL it came from is checked first" 0 "$fault_site" --dll "$build/bin/Merokast.dll" "$offset"
check "symbols of another DLL are refused" 1 "were not made with" --dll "$build/bin/MerokastProbe.dll" "$offset"
check "an offset past the image" 1 "not inside Merokast.dll" "Merokast.dll+0x7fffffff"
check "an address in another module" 1 "an address in KERNEL32.dll" "KERNEL32.dll+0x1a2b"
check "an address without its base" 2 "with --base" "$address"
check "an offset not in hexadecimal" 2 "hexadecimal" "Merokast.dll+1a2b"
exit $((failures > 0))
