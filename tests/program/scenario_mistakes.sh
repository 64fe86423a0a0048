#!/usr/bin/env bash
# Mistakes in scenario files and command lines: each is refused with the
# file and the line, or the option, that is wrong.  A bad line or command
# line before anything runs (exit 2), an answer that does not fit the host's
# question when the run reaches it (exit 1).  Command lines that cannot mean
# what they say: values out of range, options given twice or excluding each
# other, options the chosen mode has no use for, a host without 30005 (which
# could not load the plug-in).  And scenario words in any case are read as
# the same words.
#   scenario_mistakes.sh BUILD_DIR
set -u
build=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# name | exit status | what stderr must say | the scenario, \n between lines
# [| the options instead of --scenario bad.txt]
cases=(
  'misspelt command|2|bad.txt:2: unknown command "fecth"|cursor FV/2024/0004\nfecth'
  'answer word unknown|2|bad.txt:3: message: answer yes, no, ok|start\ndialog1668 off\nmessage maybe'
  'answer before any command|2|bad.txt:1: "message" answers a question, but no command comes before it|message yes\nstart'
  'host setting after a command|2|bad.txt:2: host settings come before the first command|start\nhost level 111'
  'no such table|2|bad.txt:1: no table "uwagi2"|host table uwagi2 absent\nstart'
  'letter outside the host code page|2|bad.txt:3: input text: "ş" has no letter in the host'"'"'s code page|start\nremark\ninput text Uwaga: ş'
  'command with a stray word|2|bad.txt:1: start takes nothing after it|start now'
  'answer of another question|1|bad.txt:6: the host shows dialog 350 "Faktura z dokumentów WZ" here, and this line answers a "dialog1227" question|cursor FV/2024/0004\nstart\ndialog1668 off\nfetch\nmessage yes\ndialog1227 all'
  'question left unanswered|1|bad.txt:1: start: the host shows dialog 1668 "Informacja" and the scenario gives no answer for it|start\nstop'
  'answer nobody asked for|1|bad.txt:3: "message yes" answers nothing: no question was left open by line 1 (start)|start\ndialog1668 off\nmessage yes'
  'cursor on a document not listed|1|bad.txt:1: cursor: no document FV/2024/0099 in the list|cursor FV/2024/0099'
  'WZ note not offered|1|bad.txt:7: WZ/2024/0013 is not among the free WZ notes that dialog 1227 offers|cursor FV/2024/0004\nstart\ndialog1668 off\nfetch\nmessage yes\ndialog350 confirm\ndialog1227 WZ/2024/0013'
  'words in capitals|0|Document list after:|CURSOR FV/2024/0004\nStart\nDialog1668 OFF\nfetch\nmessage YES\ndialog350 Confirm\ndialog1227 wz/2024/0011'
  'negative record size|2|"-5" is neither a record size (0 to 65535)||--table Tspr=-5 --scenario sample.txt'
  'one table set twice|2|--table Tspr is given twice||--table Tspr=900 --table 44=800 --scenario sample.txt'
  'two scenarios|2|--scenario is given twice||--scenario sample.txt --scenario notice.txt'
  'check and scenario|2|--check and --scenario exclude each other||--check x.dll --scenario sample.txt'
  'interactive and scenario|2|--interactive and --scenario exclude each other||--interactive --scenario sample.txt'
  'host setting with a check|2|--level is only for a host, not for --check||--check x.dll --level 111'
  'calls on the interactive screen|2|--calls is only for a scenario, not for --interactive||--interactive --calls'
  'host without 30005|2|without it Windows does not load the plug-in at all||--missing 52028,30005 --scenario sample.txt'
)
for row in "${cases[@]}"; do
  IFS='|' read -r name expected_status expected_text scenario options <<<"$row"
  printf '%b\n' "$scenario" >"$work/bad.txt"
  read -r -a args <<<"${options:---scenario $work/bad.txt}"
  bash "$root/standin/program/tarvokhost.sh" --build-dir "$build" "${args[@]}" >"$work/out" 2>"$work/err"
  status=$?
  # The program names the file as it was given; the case names it bad.txt.
  sed -i 's|^tarvokhost: .*[\\/]bad\.txt|tarvokhost: bad.txt|' "$work/err"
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
