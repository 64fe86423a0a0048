#!/usr/bin/env bash
# The main job: sets up and builds (setup.sh), then runs the stand-in host
# program under Wine with a virtual display.  Arguments go to the host
# program.  Exits with the host program's status.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"
. "$MEROKAST_ROOT/scripts/wine-display.sh"

lock_build_dir
bash "$MEROKAST_ROOT/scripts/setup.sh"
host="$BUILD_DIR/bin/tarvokhost.exe"
if [ ! -f "$host" ]; then
  echo "The stand-in host program is not built yet: no $host" >&2
  exit 1
fi
start_wine_display
bash "$MEROKAST_ROOT/standin/program/tarvokhost.sh" "$@"
