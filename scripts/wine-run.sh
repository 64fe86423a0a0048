#!/usr/bin/env bash
# Runs a Windows program under Wine in the build folder's own prefix.  CMake
# puts it before every Windows executable it runs (the toolchain's emulator),
# so ctest runs each test through it; by hand:
#   bash scripts/wine-run.sh [--build-dir DIR] PROGRAM.exe [ARGUMENTS...]
# (with MEROKAST_GTEST=1 in the environment for the check below).
#
# A GoogleTest program's test passes only if it exits with 0 *and* printed
# gtest's closing "[  PASSED  ]" line: a Wine process ended from outside has
# been seen to exit with 0 after cutting its output.  Its test listing
# (--gtest_list_tests) and every other program pass through as they are.
set -u
if [ "${1:-}" = --build-dir ]; then
  export BUILD_DIR=$2
  shift 2
fi
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"

if [ $# -eq 0 ]; then
  echo "usage: wine-run.sh [--build-dir DIR] PROGRAM.exe [ARGUMENTS...]" >&2
  exit 2
fi
# Without this check Wine would quietly make a new prefix, without the
# settings that setup.sh gives it.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine-run.sh: no Wine prefix at $WINEPREFIX: run scripts/setup.sh first" >&2
  exit 1
fi

# ctest marks the runs of GoogleTest programs (MEROKAST_GTEST=1, set where
# cmake/googletest.cmake adds their tests); their listing runs unmarked.
if [ "${MEROKAST_GTEST:-}" != 1 ]; then
  wine_run "$@"
  exit
fi
unset MEROKAST_GTEST

# A copy of the output for the check; ctest still sees it as it comes, so a
# test that hangs shows how far it got.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
wine_run "$@" 2>&1 | tee "$out"
status=${PIPESTATUS[0]}
if [ "$status" -eq 0 ] && ! grep -qE '^\[  PASSED  \] [0-9]+ tests?\.' "$out"; then
  echo "wine-run.sh: $1 exited with 0 but printed no closing" \
    "\"[  PASSED  ]\" line: its run was cut short; counted as failed" >&2
  status=1
fi
exit "$status"
