#!/usr/bin/env bash
# The interactive screen used through a pseudo-terminal (tmux), as a person
# would use it: on a new sample folder, tick the installation notice off,
# fetch the WZ notes into the reserved invoice, add Polish words to a remark,
# quit; then start the program again on the same folder and find the changes
# kept, the notice gone and the folder locked against a second program; and
# once more with a host function missing, answering its real box, and
# ending with Ctrl-C.
#   interactive_screen.sh BUILD_DIR
set -u
build=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
if ! command -v tmux >/dev/null; then
  echo "tmux is not installed (scripts/setup.sh installs it)"
  exit 1
fi
work=$(mktemp -d)
socket=merokast-interactive-$$
# tmux passes UTF-8 through only in a UTF-8 locale.
export LC_ALL=C.UTF-8
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null; rm -rf "$work"' EXIT
data=$work/data

fail() {
  echo "FAIL $1; the screen:"
  tmux_ capture-pane -p 2>/dev/null | sed 's/^/    |/'
  exit 1
}

screen() { tmux_ capture-pane -p; }

# Waits until the screen shows the text (a fixed string), at most 30 s.
wait_for() {
  local i
  for ((i = 0; i < 300; i++)); do
    screen 2>/dev/null | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "the screen never showed \"$1\""
}

keys() { tmux_ send-keys "$@"; }

# The program in a terminal of 200 columns, so the remark column is whole;
# its exit status lands in a file.
start_host() {
  rm -f "$work/status"
  tmux_ new-session -d -x 200 -y 40 \
    "DISPLAY='${DISPLAY:-}' bash '$root/standin/program/tarvokhost.sh' --build-dir '$build' --interactive $*;
     echo \$? >'$work/status'; sleep 60"
}

wait_for_exit() {
  local i
  for ((i = 0; i < 300; i++)); do
    [ -s "$work/status" ] && break
    sleep 0.1
  done
  [ "$(cat "$work/status" 2>/dev/null)" = 0 ] || fail "the program did not quit with status 0"
  tmux_ kill-server
}

# The row of the list that shows a document.
row_of() { screen | grep -F -- "$1" | head -1; }

# First run: a new sample folder.
start_host --new-data "'$data'"
wait_for 'Zainstalowano wtyczkę do programu:'
keys Space Enter
wait_for 'start: 30001 returned 0: the plug-in runs'
keys j j j
wait_for '>   4  FV/2024/0004'
keys f
wait_for 'Kursor ustawiony jest na fakturze bez zawartości!'
keys y
wait_for 'Faktura z dokumentów WZ'
screen | grep -qF 'number:  FV/2024/0004' || fail 'dialog 350 is not pre-filled with the reserved invoice'
keys Enter
wait_for 'Wybór dokumentów WZ kontrahenta'
keys Enter
wait_for 'fetch: command 0x4300 returned 0'
row_of FV/2024/0004 | grep -qE '  3 +560,00' || fail 'FV/2024/0004 does not show the 3 lines of the WZ notes'
keys k k r
wait_for 'Wprowadź'
keys End
keys -l ' Pilne: żółć.'
keys Enter
wait_for 'remark: command 13/35 returned 0'
keys q
wait_for_exit

# Second run on the same folder.
start_host --data "'$data'"
wait_for 'start: 30001 returned 0: the plug-in runs'
screen | grep -qF 'Zainstalowano' && fail 'the installation notice came back though it was ticked off'
row_of FV/2024/0004 | grep -qE '  3 +560,00' || fail 'the fetched document was not kept'
row_of FV/2024/0002 | grep -qF 'Płatność przelewem 14 dni. Pilne: żółć.' || fail 'the edited remark was not kept'
# The report asked for while the plug-in runs says it is no alarm; the
# sample is written anew only beside the program, never over this folder.
keys m
wait_for 'the report the program shows after a refused start; the plug-in runs'
keys Enter
wait_for 'report (as after a refused start): 30008 with 1'
keys a
wait_for 'a: only the sample folder beside the program is written anew'
# A second host program on the folder is refused, and told who holds it.
bash "$root/standin/program/tarvokhost.sh" --build-dir "$build" --data "$data" \
  --scenario "$root/tests/program/scenarios/list-only.txt" >"$work/second.out" 2>"$work/second.err"
second=$?
[ "$second" = 1 ] && grep -qF "the data folder $data is in use by process" "$work/second.err" &&
  grep -qF "(tarvokhost --interactive --data $data)" "$work/second.err" ||
  fail "a second host program on the folder got exit $second and said: $(cat "$work/second.err")"
keys q
wait_for_exit
[ -e "$data/TARVOKHOST.LCK" ] && fail 'the lock file stayed after the program quit'

# A host without HostMessage: the real box comes up on the display, the
# screen shows it with its buttons, and a key answers it.
[ -n "${DISPLAY:-}" ] || fail 'the real box needs DISPLAY: run this through scripts/test.sh'
start_host --missing 52028 --new-data "'$work/data2'"
wait_for 'Zainstalowano wtyczkę do programu:'
keys Enter
wait_for 'start: 30001 returned 0: the plug-in runs'
keys j j j f
wait_for 'POWAŻNY BŁĄD WTYCZKI'
screen | grep -qF 'brak wpisu  52028' || fail 'the box does not name the missing function'
wait_for 'a Abort   r Retry   i Ignore'
keys i
wait_for 'Windows message box "POWAŻNY BŁĄD WTYCZKI": answered Ignore'
keys Escape
wait_for 'fetch: command 0x4300 returned 0'
# Ctrl-C quits as q does: the terminal cleared, the data folder named.
keys C-c
wait_for 'tarvokhost: the data stays in'
screen | grep -qF 'TARVOK  sales documents' && fail 'Ctrl-C left the screen as it was'
wait_for_exit

# On disk: the reserved record blanked, the new document after the old ones.
[ "$(stat -c %s "$data/TSPR.DAT")" = $((6 * 980)) ] || fail 'TSPR.DAT does not hold 6 records'
[ "$(head -c $((4 * 980)) "$data/TSPR.DAT" | tail -c 980 | tr -d '\0' | wc -c)" = 0 ] ||
  fail 'the reserved record (the 4th of TSPR.DAT) is not 980 zero bytes'
echo "1 passed, 0 failed"
