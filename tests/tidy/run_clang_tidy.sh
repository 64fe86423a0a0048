#!/usr/bin/env bash
# Runs clang-tidy on the given sources, one process per file side by side;
# fails when any file has a finding (.clang-tidy makes every warning an error).
#   run_clang_tidy.sh CLANG_TIDY BUILD_DIR SOURCE...
set -u
clang_tidy=$1 build_dir=$2
shift 2
if [ $# -eq 0 ]; then
  echo "run_clang_tidy.sh: no sources given" >&2
  exit 2
fi
if [ ! -f "$build_dir/compile_commands.json" ]; then
  echo "run_clang_tidy.sh: no compile_commands.json in $build_dir" >&2
  exit 2
fi
if ! printf '%s\0' "$@" | xargs -0 -n 1 -P "$(nproc)" "$clang_tidy" -p "$build_dir" --quiet; then
  echo "clang-tidy has findings (above): mend them, or mark one with NOLINT(check) and the reason"
  exit 1
fi
echo "clang-tidy: no findings in $# files"
