# shellcheck shell=bash
# Sourced by the scripts that run Wine programs.  Needs scripts/env.sh.
#
# lock_build_dir: one run at a time per build folder.  Wine processes of two
#   runs in one prefix share a wineserver, and one run's shutdown has been
#   seen to end the other's programs early with exit code 0 and cut output.
# start_wine_display: a virtual display on a free number and a warm
#   wineserver for the prefix; both are stopped, by process id and by
#   `wineserver -k`, when the script exits.

#   The lock file names its holder; a run waits for it at most
#   MEROKAST_LOCK_WAIT seconds (default 600) and then gives up with a message.
lock_build_dir() {
  # A child script of the run that holds the lock (setup.sh from test.sh).
  [ "${MEROKAST_LOCKED_BUILD_DIR:-}" = "$BUILD_DIR" ] && return 0
  local lock=$BUILD_DIR/.run.lock wait=${MEROKAST_LOCK_WAIT:-600} holder
  mkdir -p "$BUILD_DIR"
  exec 9>>"$lock"
  if ! flock -n 9; then
    holder=$(cat "$lock" 2>/dev/null)
    echo "Another run is using $BUILD_DIR (${holder:-its holder is not known}); waiting for it, at most $wait s." >&2
    if ! flock -w "$wait" 9; then
      echo "Gave up after $wait s: $BUILD_DIR is still in use by ${holder:-another run}." \
        "Wait for that run to end, or stop it if it hangs; MEROKAST_LOCK_WAIT sets how long to wait." >&2
      exit 75
    fi
  fi
  # The holder, for the runs that come to wait (the lock itself is flock's).
  truncate -s 0 "$lock"
  echo "process $$: $(tr '\0' ' ' </proc/$$/cmdline 2>/dev/null | sed 's/ $//'), since $(date '+%F %T')" >&9
  export MEROKAST_LOCKED_BUILD_DIR="$BUILD_DIR"
}

XVFB_PID=
stop_wine_display() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  fi
  return 0
}

# The first free display number from 90 up: Xvfb refuses a number that is
# taken (its lock file), so runs side by side never share one.  Low numbers
# are left to desktops and to programs that assume :0.
start_display() {
  local number
  for ((number = 90; number < 190; number++)); do
    start_xvfb "$number" && return 0
  done
  echo "Xvfb did not start; see $BUILD_DIR/xvfb.log" >&2
  return 1
}

# Xvfb writes the number to -displayfd once it takes connections.
start_xvfb() {
  local ready i
  ready=$(mktemp)
  Xvfb ":$1" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
    3>"$ready" 9>&- >"$BUILD_DIR/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for ((i = 0; i < 200; i++)); do
    if [ -s "$ready" ]; then
      rm -f "$ready"
      export DISPLAY=":$1"
      return 0
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$ready"
  kill "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=
  return 1
}

start_wine_display() {
  trap stop_wine_display EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM HUP
  start_display || return 1
  # The first Wine process that a wineserver serves fixes its desktop's
  # display; a server left from earlier (setup's prefix work, a run by hand)
  # may have fixed it to none, and then every message box fails.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  # Persistent, so Wine's service processes stay up between tests; they are
  # started here, detached from every pipe: started by the first test they
  # would hold ctest's output pipe open and ctest would hang.  The linger
  # also ends a server left behind by a killed run.
  wineserver -p300 9>&-
  wine_run wineboot </dev/null >/dev/null 2>&1 9>&-
}
