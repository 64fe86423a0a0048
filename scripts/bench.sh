#!/usr/bin/env bash
# The benchmark (bench/): sets up and builds it in a build folder of its own,
# configured with MEROKAST_BENCH=ON (build/bench-build, or BENCH_BUILD_DIR),
# so that the everyday build never builds it; then runs it under Wine in that
# folder's prefix.  It prints one table of medians, ratios and whether each
# target holds, and exits with 0 only when every target holds.  Close other
# heavy work first: it measures nanoseconds.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export BUILD_DIR="${BENCH_BUILD_DIR:-$root/build/bench-build}"
. "$root/scripts/env.sh"
. "$MEROKAST_ROOT/scripts/wine-display.sh"

lock_build_dir
bash "$MEROKAST_ROOT/scripts/setup.sh"
if ! cmake -S "$MEROKAST_ROOT" -B "$BUILD_DIR" -DMEROKAST_BENCH=ON >"$BUILD_DIR/bench-configure.log" 2>&1; then
  cat "$BUILD_DIR/bench-configure.log" >&2
  echo "bench.sh: configuring $BUILD_DIR with MEROKAST_BENCH=ON failed" >&2
  exit 1
fi
cmake --build "$BUILD_DIR" --target merokast_bench -j "$(nproc)"
bench="$BUILD_DIR/bin/bench/merokast_bench.exe"
if [ ! -f "$bench" ]; then
  echo "The benchmark is not built: no $bench" >&2
  exit 1
fi
start_wine_display
wine_run "$bench"
