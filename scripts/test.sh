#!/usr/bin/env bash
# Every test: sets up and builds (setup.sh), then runs ctest under Wine with
# a virtual display.  Arguments go to ctest (e.g. -R smoke, -L pe).  Exits
# with ctest's status: non-zero when any test failed or none was found.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"
. "$MEROKAST_ROOT/scripts/wine-display.sh"

lock_build_dir
bash "$MEROKAST_ROOT/scripts/setup.sh"
start_wine_display
ctest --test-dir "$BUILD_DIR" --output-on-failure --no-tests=error \
  -j "$(nproc)" --timeout 60 "$@"
