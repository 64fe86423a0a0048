#!/usr/bin/env bash
# A missing or damaged data folder is refused with a plain error, and not a
# byte in it changes: no sample is written over it, no file is added.
#   data_folder_mistakes.sh BUILD_DIR
set -u
build=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scenario=$root/standin/program/scenarios/sample.txt

run_host() {
  bash "$root/standin/program/tarvokhost.sh" --build-dir "$build" "$@" >"$work/out" 2>"$work/err"
}

# Every file of a folder with its checksum, or "none".
fingerprint() {
  if [ -e "$1" ]; then (cd "$1" && find . -type f -exec md5sum {} + | sort); else echo none; fi
}

# A data folder of the sample, made by the program itself.
make_sample() {
  run_host --new-data "$1" --scenario "$root/tests/program/scenarios/list-only.txt" ||
    { echo "could not make a sample folder: $(cat "$work/err")"; exit 1; }
}

failures=0 count=0
check() {  # name, folder, option, expected text
  local name=$1 folder=$2 option=$3 text=$4 before after status
  count=$((count + 1))
  before=$(fingerprint "$folder")
  run_host "$option" "$folder" --scenario "$scenario"
  status=$?
  after=$(fingerprint "$folder")
  if [ "$status" -ne 1 ] || ! grep -qF -- "$text" "$work/err" || [ "$before" != "$after" ]; then
    echo "FAIL $name: exit $status (expected 1); stderr: $(cat "$work/err")"
    echo "    expected it to say: $text"
    [ "$before" = "$after" ] || echo "    and the folder changed: $(diff <(echo "$before") <(echo "$after"))"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

check 'no such folder' "$work/absent" --data 'there is no data folder'
# Named as the user typed it: the Unix path, its letters in UTF-8.
check 'no such folder, named with Polish letters' "$work/Księgowość" --data \
  "there is no data folder $work/Księgowość (--new-data $work/Księgowość writes"

mkdir "$work/no-sales-file"
printf 'x%.0s' $(seq 980) >"$work/no-sales-file/WZ.DAT"
check 'folder without a sales file' "$work/no-sales-file" --data 'it holds no sales file TSPR.DAT'

make_sample "$work/short-sales-file"
truncate -s 1000 "$work/short-sales-file/TSPR.DAT"
check 'sales file cut inside a record' "$work/short-sales-file" --data \
  'TSPR.DAT has 1000 bytes, not a whole number of 980-byte records'

make_sample "$work/short-line-file"
truncate -s 297 "$work/short-line-file/L00000105.DAT"
check 'line file cut inside a record' "$work/short-line-file" --data \
  'L00000105.DAT has 297 bytes, not a whole number of 298-byte records'

make_sample "$work/long-remarks"
printf 'x' >>"$work/long-remarks/UWAGI.DAT"
check 'remarks file with a byte too many' "$work/long-remarks" --data \
  'UWAGI.DAT has 2808 bytes, not a whole number of 2807-byte records'

make_sample "$work/taken"
check 'new sample over an existing folder' "$work/taken" --new-data 'already exists'

[ "$failures" -eq 0 ] || { echo "$failures of $count cases failed"; exit 1; }
echo "$count passed, 0 failed"
