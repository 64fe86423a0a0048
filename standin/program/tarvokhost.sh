#!/usr/bin/env bash
# Runs the stand-in host program under Wine in the build folder's prefix:
#   bash standin/program/tarvokhost.sh [--build-dir DIR] [tarvokhost options]
# Without options it runs the sample scenario.  A scenario path may be given
# as a Unix path.  Exits with the program's status.
# The locale Wine runs in comes with wine_run (scripts/env.sh).
set -u
if [ "${1:-}" = --build-dir ]; then
  export BUILD_DIR=$2
  shift 2
fi
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/env.sh"

host="$BUILD_DIR/bin/tarvokhost.exe"
if [ ! -f "$host" ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "tarvokhost.sh: no $host or no Wine prefix: run scripts/setup.sh first" >&2
  exit 1
fi

# Unix paths of files the program is to read, as Wine's Z: drive sees them.
windows_path() {
  case $1 in
    /*) printf 'Z:%s' "${1//\//\\}" ;;
    *) printf '%s' "$1" ;;
  esac
}

args=()
expect_path=
for arg in "$@"; do
  if [ -n "$expect_path" ]; then
    args+=("$(windows_path "$arg")")
    expect_path=
    continue
  fi
  case $arg in
    --scenario | --check | --data | --new-data | --plugin) args+=("$arg"); expect_path=1 ;;
    --scenario=* | --check=* | --data=* | --new-data=* | --plugin=*)
      args+=("${arg%%=*}=$(windows_path "${arg#*=}")") ;;
    *) args+=("$arg") ;;
  esac
done
if [ $# -eq 0 ]; then
  args=(--scenario "$(windows_path "$MEROKAST_ROOT/standin/program/scenarios/sample.txt")")
fi
wine_run "$host" "${args[@]}"
