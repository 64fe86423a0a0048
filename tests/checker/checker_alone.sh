#!/usr/bin/env bash
# merokast-check.exe as an integrator runs it: copied alone into an empty
# folder, on files at a path with Polish letters, every exit status with what
# the output must say; and its wrapper with paths relative to where it runs.
#   checker_alone.sh BUILD_DIR
set -u
build=$(realpath "$1")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export BUILD_DIR=$build
. "$root/scripts/env.sh"
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/alone" "$work/Księgowość" "$work/empty"
cp "$bin/merokast-check.exe" "$work/alone/"
files="$work/Księgowość"
cp "$bin/Merokast.dll" "$bin/MerokastProbe.dll" "$bin/checker/Checker64.dll" "$files/"
cp "$bin/TARVOK.DLL" "$files/"
head -c 104000 "$bin/Merokast.dll" >"$files/cut.dll"
# Of the whole size it can tell what the cut copy still holds: its sections
# and where the strings of its long section names begin.
plugin_size=$(stat -c %s "$bin/Merokast.dll")
cut_message="the file is cut off at 104,000 of ${plugin_size:0:${#plugin_size}-3},"

failures=0
# name | arguments | exit status | what the output must say
cases=(
  "the built plug-in|$files/Merokast.dll|0|Plug-in file check: $files/Merokast.dll (read from the file, not loaded)"
  "the probe build|$files/MerokastProbe.dll|1|FAIL  no exports by name: it has 6"
  "a 64-bit DLL|$files/Checker64.dll|1|a 64-bit file (machine 0x8664): TARVOK is a 32-bit program"
  "a cut copy|$files/cut.dll|2|$cut_message"
  "no such file|$files/absent.dll|2|cannot be read: check the path"
  "the program's folder|--program $files|0|Program check: $files/TARVOK.DLL"
  "a folder without TARVOK.DLL|--program $work/empty|2|give the program's TARVOK.DLL or the folder that holds it"
  "both, the worse counts|$files/cut.dll --program $files|2|the program has everything the plug-in needs"
  "help|--help|0|Exit status: 0 the file fits"
  "nothing to check||3|merokast-check: nothing to check"
  "an unknown option|--programme $files|3|merokast-check: unknown option --programme"
  "two plug-in files|$files/Merokast.dll $files/cut.dll|3|one plug-in file at a time"
  "--program twice|--program $files --program $files|3|--program is given twice"
  "--program without a path|--program|3|--program needs a path"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name arguments expected_status expected_text <<<"$row"
  read -r -a argv <<<"$arguments"
  (cd "$work/alone" && LC_ALL=C.UTF-8 wine ./merokast-check.exe "${argv[@]}") >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" != "$expected_status" ] || ! grep -qF -- "$expected_text" "$work/out"; then
    echo "FAIL $name: exit $status (expected $expected_status); output:"
    cat "$work/out" "$work/err"
    echo "    expected it to say: $expected_text"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
done
if [ "$(ls "$work/alone")" != merokast-check.exe ]; then
  echo "FAIL the checker left files beside it: $(ls "$work/alone")"
  failures=$((failures + 1))
fi

# The wrapper, with paths relative to the folder it is run in.
for arguments in "bin/Merokast.dll" "--program bin"; do
  read -r -a argv <<<"$arguments"
  if ! (cd "$build" && bash "$root/scripts/check.sh" "${argv[@]}") >"$work/out" 2>&1; then
    echo "FAIL scripts/check.sh $arguments, run in the build folder:"
    cat "$work/out"
    failures=$((failures + 1))
  else
    echo "ok   scripts/check.sh $arguments"
  fi
done
[ "$failures" -eq 0 ] || { echo "$failures cases failed"; exit 1; }
echo "${#cases[@]} cases and the wrapper passed"
