#!/usr/bin/env bash
# Every command that README.md and docs/*.md show, run as written from the
# repository's root, so that a wrong example fails.  The commands are taken
# from the documents themselves (code blocks and code spans that start with
# "bash " or the cross toolchain), never from a list kept here.  A few
# cannot run inside the test run and are stood in for, or skipped with the
# reason said:
#   bash scripts/test.sh ARGS   ctest lists the tests ARGS select (at least one)
#   bash scripts/run.sh ARGS    the host program with ARGS, as run.sh runs it
#                               once it has built (run.sh itself would restart
#                               the virtual display that the other tests use)
#   a template (FILE, DIR, [--data DIR], ...) is no command to run.
#   documented_commands.sh BUILD_DIR
set -u
build=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root" || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export BUILD_DIR=$build

# command prefix | why it is not run here
skipped=(
  'bash scripts/setup.sh|installs packages and builds: the run this test is part of did that'
  'bash scripts/bench.sh|minutes of measurements on a quiet machine; not part of the test run'
  'bash scripts/screenshots.sh|rewrites the committed pictures in docs/'
  'bash scripts/release.sh|builds the release archive into dist/'
  'bash scripts/symbolize.sh --symbols dist/|reads the symbol archive that release.sh makes; tests/release/ run it'
  'bash .ci/run|the whole CI run, of which this test is part'
  'bash scripts/run.sh --interactive|needs a person at a terminal; tests/program/interactive_screen.sh drives it'
)
# Scripts that other work brings; a command of one runs once it is here.
arriving=(scripts/check.sh scripts/release.sh scripts/symbolize.sh)

# Code lines and code spans of the documents, one a line: FILE<TAB>TEXT.
documented() {
  local file
  for file in README.md docs/*.md; do
    awk -v file="$file" '
      /^ *```/ { fenced = !fenced; next }
      fenced || /^(    |\t)/ { sub(/^[ \t]+/, ""); print file "\t" $0; next }
      { while (match($0, /`[^`]+`/)) { print file "\t" substr($0, RSTART + 1, RLENGTH - 2); $0 = substr($0, RSTART + RLENGTH) } }
    ' "$file"
  done
}

commands() {
  documented | awk -F '\t' '$2 ~ /^(bash |i686-w64-mingw32-)/' | sed 's/ \+#.*$//' | sort -u -t "$(printf '\t')" -k2,2
}

failures=0 ran=0
while IFS=$'\t' read -r file command; do
  why=
  for row in "${skipped[@]}"; do
    case "$command" in "${row%%|*}"*) why=${row#*|} ;; esac
  done
  if [ -z "$why" ] && grep -qE '\[|\.\.\.|\b(FILE|DIR|N|REGEX|VERSION|ORD|SIZE|MS|PLUGIN)\b' <<<"$command"; then
    why='a template, not a command'
  fi
  read -r -a words <<<"$command"
  script=${words[1]:-}
  if [ -z "$why" ] && [ "${words[0]}" = bash ] && [ ! -f "$script" ]; then
    for name in "${arriving[@]}"; do [ "$script" = "$name" ] && why="$script is not in this tree yet"; done
    if [ -z "$why" ]; then
      echo "FAIL $file: $command: there is no $script"
      failures=$((failures + 1))
      continue
    fi
  fi
  if [ -n "$why" ]; then
    echo "skip $command ($why)"
    continue
  fi
  # The documents name the build folder build/; this run's may be another.
  words=("${words[@]/#build\//$build/}")
  case "$command" in
    'bash scripts/test.sh'*) run=(ctest --test-dir "$build" -N --no-tests=error "${words[@]:2}") ;;
    'bash scripts/run.sh'*) run=(bash standin/program/tarvokhost.sh --build-dir "$build" "${words[@]:2}") ;;
    *) run=("${words[@]}") ;;
  esac
  ran=$((ran + 1))
  if "${run[@]}" >"$work/out" 2>&1 </dev/null; then
    echo "ok   $command"
  else
    echo "FAIL $file: $command: exit $?; its output:"
    tail -n 20 "$work/out" | sed 's/^/    | /'
    failures=$((failures + 1))
  fi
done < <(commands)

[ "$ran" -gt 0 ] || { echo "no command found in the documents"; exit 1; }
[ "$failures" -eq 0 ] || { echo "$failures commands failed, $ran run"; exit 1; }
echo "$ran commands ran, 0 failed"
