#!/usr/bin/env bash
# Command lines that cannot mean what they say are refused with a message
# that names the option (exit 2), before anything runs: values out of range,
# options given twice or excluding each other, options the chosen mode has
# no use for, and a host without 30005, which could not load the plug-in.
# And scenario words in any case are read as the same words.
#   command_line_mistakes.sh BUILD_DIR
set -u
build=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# name | exit status | what stderr must say | the options
cases=(
  'negative record size|2|"-5" is neither a record size (0 to 65535)|--table Tspr=-5 --scenario sample.txt'
  'one table set twice|2|--table Tspr is given twice|--table Tspr=900 --table 44=800 --scenario sample.txt'
  'two scenarios|2|--scenario is given twice|--scenario sample.txt --scenario notice.txt'
  'check and scenario|2|--check and --scenario exclude each other|--check x.dll --scenario sample.txt'
  'interactive and scenario|2|--interactive and --scenario exclude each other|--interactive --scenario sample.txt'
  'host setting with a check|2|--level is only for a host, not for --check|--check x.dll --level 111'
  'calls on the interactive screen|2|--calls is only for a scenario, not for --interactive|--interactive --calls'
  'host without 30005|2|without it Windows does not load the plug-in at all|--missing 52028,30005 --scenario sample.txt'
  'answers in capitals|0|Document list after:|--scenario CAPITALS'
)
printf '%s\n' 'CURSOR FV/2024/0004' Start 'Dialog1668 OFF' fetch 'message YES' 'dialog350 Confirm' \
  'dialog1227 wz/2024/0011' >"$work/capitals.txt"
for row in "${cases[@]}"; do
  IFS='|' read -r name expected_status expected_text options <<<"$row"
  read -r -a args <<<"${options//CAPITALS/$work/capitals.txt}"
  bash "$root/standin/program/tarvokhost.sh" --build-dir "$build" "${args[@]}" >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" != "$expected_status" ] || ! grep -qF -- "$expected_text" "$work/err" "$work/out"; then
    echo "FAIL $name: exit $status (expected $expected_status); stderr:"
    cat "$work/err"
    echo "    expected it to say: $expected_text"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
done
[ "$failures" -eq 0 ] || { echo "$failures of ${#cases[@]} cases failed"; exit 1; }
echo "${#cases[@]} passed, 0 failed"
