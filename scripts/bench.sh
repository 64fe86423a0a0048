#!/usr/bin/env bash
# The benchmark (bench/): sets up and builds (setup.sh), then runs it under
# Wine in the build folder's prefix.  It prints one table of medians, ratios
# and whether each target holds, and exits with 0 only when every target
# holds.  Close other heavy work first: it measures nanoseconds.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"
. "$MEROKAST_ROOT/scripts/wine-display.sh"

lock_build_dir
bash "$MEROKAST_ROOT/scripts/setup.sh"
bench="$BUILD_DIR/bin/bench/merokast_bench.exe"
if [ ! -f "$bench" ]; then
  echo "The benchmark is not built: no $bench" >&2
  exit 1
fi
start_wine_display
wine_run "$bench"
