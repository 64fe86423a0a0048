#!/usr/bin/env bash
# The main job: sets up and builds (setup.sh, quietly unless it fails), then
# runs the stand-in host program under Wine with a virtual display.
# Arguments go to the host program (standin/program/tarvokhost.sh).  Exits
# with the host program's status.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"
. "$MEROKAST_ROOT/scripts/wine-display.sh"

lock_build_dir
# The build says nothing unless it fails; a long one says where its log is.
log=$BUILD_DIR/setup.log
bash "$MEROKAST_ROOT/scripts/setup.sh" >"$log" 2>&1 9>&- &
setup=$!
for ((i = 0; i < 20; i++)); do
  kill -0 "$setup" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$setup" 2>/dev/null; then
  echo "run.sh: setting up and building (the log: $log)" >&2
fi
if ! wait "$setup"; then
  echo "run.sh: the set-up or the build failed; the end of $log:" >&2
  tail -n 40 "$log" >&2
  exit 1
fi
host="$BUILD_DIR/bin/tarvokhost.exe"
if [ ! -f "$host" ]; then
  echo "The stand-in host program is not built yet: no $host" >&2
  exit 1
fi
start_wine_display
bash "$MEROKAST_ROOT/standin/program/tarvokhost.sh" "$@"
