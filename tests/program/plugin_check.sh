#!/usr/bin/env bash
# The host program's check of a plug-in file, read without loading it: the
# built plug-in fits; files that a customer might be sent by mistake do not,
# each for its own reason, and an unreadable file is told apart.
#   plugin_check.sh BUILD_DIR
set -u
build=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Byte offsets of a byte pattern in a file (\xNN escapes).
offsets() { LC_ALL=C grep -obUaP "$2" "$1" | cut -d: -f1; }
# Overwrites the bytes at an offset.
patch_at() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

# A copy whose export directory carries another name.
cp "$bin/Merokast.dll" "$work/renamed.dll"
for at in $(offsets "$work/renamed.dll" 'Merokast\.dll\x00'); do patch_at "$work/renamed.dll" "$at" 'Merokast.dlx'; done
# A copy that imports ordinal 30006 from TARVOK.DLL instead of 30005: its
# import lookup and address tables both name the ordinal (0x80007535).
cp "$bin/Merokast.dll" "$work/other-ordinal.dll"
for at in $(offsets "$work/other-ordinal.dll" '\x35\x75\x00\x80'); do patch_at "$work/other-ordinal.dll" "$at" '\x36\x75\x00\x80'; done
head -c 600 "$bin/Merokast.dll" >"$work/cut.dll"
echo 'not a program' >"$work/text.dll"

failures=0
# name | file | exit status | what the output must say
cases=(
  "the built plug-in|$bin/Merokast.dll|0|Verdict: fits the host"
  "the probe build with named exports|$bin/MerokastProbe.dll|1|FAIL  no exports by name: it has 6"
  "a DLL of another name|$work/renamed.dll|1|FAIL  export directory named \"Merokast.dll\": it is named \"Merokast.dlx\""
  "another ordinal from TARVOK.DLL|$work/other-ordinal.dll|1|FAIL  from TARVOK.DLL: ordinal 30005 only, by ordinal: it imports ordinals 30006"
  "the host module itself|$bin/TARVOK.DLL|1|FAIL  ordinal base 30001 with 9 entries"
  "a program, not a DLL|$bin/tarvokhost.exe|1|FAIL  a 32-bit Windows DLL (PE32, x86): a program, not a DLL"
  "a file cut after its headers|$work/cut.dll|1|DOES NOT FIT"
  "a text file|$work/text.dll|1|FAIL  a 32-bit Windows DLL (PE32, x86): no MZ header"
  "no such file|$work/absent.dll|2|cannot be read"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name file expected_status expected_text <<<"$row"
  bash "$root/standin/program/tarvokhost.sh" --build-dir "$build" --check "$file" >"$work/out" 2>&1
  status=$?
  if [ "$status" != "$expected_status" ] || ! grep -qF -- "$expected_text" "$work/out"; then
    echo "FAIL $name: exit $status (expected $expected_status); output:"
    cat "$work/out"
    echo "    expected it to say: $expected_text"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
done
# The one that fits passes every check.
bash "$root/standin/program/tarvokhost.sh" --build-dir "$build" --check "$bin/Merokast.dll" >"$work/out" 2>&1
if grep -q FAIL "$work/out"; then
  echo "FAIL the built plug-in fails a check:"
  cat "$work/out"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] || { echo "$failures cases failed"; exit 1; }
echo "${#cases[@]} passed, 0 failed"
