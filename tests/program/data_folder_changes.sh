#!/usr/bin/env bash
# What a scenario leaves in an existing data folder (--data): the changes of
# one that runs to its end, nothing of one that stops at an answer that does
# not fit, and nothing that the host could not write, which it says so in
# the transcript instead of reporting success; and an interrupted run takes
# the copy it worked on with it.
#   data_folder_changes.sh BUILD_DIR
set -u
build=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
scenarios=$root/standin/program/scenarios

run_host() {
  bash "$root/standin/program/tarvokhost.sh" --build-dir "$build" "$@" >"$work/out" 2>"$work/err"
}

fingerprint() { (cd "$1" && find . -type f -exec md5sum {} + | sort); }

# A fresh sample folder, made by the program itself, and its fingerprint.
make_sample() {
  rm -rf "$work/data"
  run_host --new-data "$work/data" --scenario "$root/tests/program/scenarios/list-only.txt" ||
    { echo "could not make a sample folder: $(cat "$work/err")"; exit 1; }
  before=$(fingerprint "$work/data")
}

failures=0 count=0
report() {  # name, problem or empty
  count=$((count + 1))
  if [ -n "$2" ]; then
    echo "FAIL $1: $2"
    sed 's/^/    err| /' "$work/err"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

# The sample's fetch, stopped at its last answer: dialog 1227 is asked and
# the scenario answers a message instead.
printf '%s\n' 'cursor FV/2024/0004' start 'dialog1668 off' fetch 'message yes' 'dialog350 confirm' \
  'message yes' >"$work/stops.txt"
make_sample
run_host --data "$work/data" --scenario "$work/stops.txt"
status=$? problem=
[ "$status" = 1 ] || problem="exit $status, expected 1"
grep -qF 'the data folder was left as it was' "$work/err" || problem="${problem:-stderr does not say the folder was left as it was}"
[ "$before" = "$(fingerprint "$work/data")" ] || problem="${problem:-the folder changed: $(diff <(echo "$before") <(fingerprint "$work/data"))}"
report 'stopped scenario leaves the folder as it was' "$problem"

make_sample
run_host --data "$work/data" --scenario "$scenarios/sample.txt"
status=$? problem=
[ "$status" = 0 ] || problem="exit $status"
[ "$(stat -c %s "$work/data/TSPR.DAT")" = $((6 * 980)) ] || problem="${problem:-TSPR.DAT does not hold the new document}"
grep -q '^Pytaj=1' "$work/data/TARVOK.INI" 2>/dev/null || problem="${problem:-Pytaj was not kept}"
ls "$work/data" | grep -q LCK && problem="${problem:-the lock file was left behind}"
report 'finished scenario keeps its changes' "$problem"

# name | file made read-only | scenario | transcript line
unwritable=(
  'remark into a read-only UWAGI.DAT|UWAGI.DAT|remark.txt|the host could not write UWAGI.DAT (Permission denied): the remark is not stored'
  'fetch from a read-only WZ.DAT|WZ.DAT|sample.txt|the host could not write WZ.DAT (Permission denied): no document was made'
)
for row in "${unwritable[@]}"; do
  IFS='|' read -r name file scenario line <<<"$row"
  make_sample
  chmod a-w "$work/data/$file"
  kept=$(md5sum <"$work/data/$file")
  run_host --data "$work/data" --scenario "$scenarios/$scenario"
  status=$? problem=
  [ "$status" = 0 ] || problem="exit $status"
  grep -qxF "  $line" "$work/out" || problem="${problem:-the transcript does not say: $line}"
  grep -qF 'the host made document' "$work/out" && problem="${problem:-a document was made anyway}"
  [ "$kept" = "$(md5sum <"$work/data/$file")" ] || problem="${problem:-$file changed}"
  report "$name" "$problem"
done

# Ctrl-C while a real box is up: the run ends with 130, the folder is as it
# was and the copy it worked on is gone.  The copy is known by a file of
# this test's own that it carries (other tests make copies at the same
# time).  The run has a process group of its own, as a terminal's
# foreground job has, and gets the terminal's SIGINT.
if [ -n "${DISPLAY:-}" ]; then
  make_sample
  marker=MARK$$.TXT
  touch "$work/data/$marker"
  before=$(fingerprint "$work/data")
  temp=$(echo "$build"/wineprefix/drive_c/users/*/Temp)
  copies() { find "$temp" -mindepth 2 -maxdepth 2 -name "$marker" 2>/dev/null; }
  setsid bash "$root/standin/program/tarvokhost.sh" --build-dir "$build" --data "$work/data" \
    --scenario missing-function.txt --hold-boxes 20000 >"$work/out" 2>"$work/err" &
  run=$!
  for ((i = 0; i < 300; i++)); do grep -q 'a message box is up' "$work/err" && break; sleep 0.1; done
  during=$(copies)
  kill -INT -- "-$run"
  wait "$run"
  status=$? problem=
  [ "$status" = 130 ] || problem="exit $status, expected 130"
  [ -n "$during" ] || problem="${problem:-no copy of the folder was seen while the box was up}"
  [ -z "$(copies)" ] || problem="${problem:-the copy was left behind: $(copies)}"
  [ "$before" = "$(fingerprint "$work/data")" ] || problem="${problem:-the folder changed}"
  report 'interrupted scenario leaves the folder as it was and removes its copy' "$problem"
else
  report 'interrupted scenario leaves the folder as it was and removes its copy' 'needs DISPLAY: run it through scripts/test.sh'
fi

[ "$failures" -eq 0 ] || { echo "$failures of $count cases failed"; exit 1; }
echo "$count passed, 0 failed"
