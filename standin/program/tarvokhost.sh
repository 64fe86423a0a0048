#!/usr/bin/env bash
# Runs the stand-in host program under Wine in the build folder's prefix:
#   bash standin/program/tarvokhost.sh [--build-dir DIR] [tarvokhost options]
# Without --interactive, --scenario, --check or --help it runs the sample
# scenario with the options given.  Paths may be Unix paths; a scenario
# that is no file there is looked for among the shipped ones by its name.
# Exits with the program's status.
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

shipped=$MEROKAST_ROOT/standin/program/scenarios

scenario_path() {
  if [ ! -e "$1" ] && [ "${1//\//}" = "$1" ] && [ -f "$shipped/$1" ]; then
    windows_path "$shipped/$1"
  else
    windows_path "$1"
  fi
}

args=()
expect_path=
mode=
for arg in "$@"; do
  if [ -n "$expect_path" ]; then
    if [ "$expect_path" = --scenario ]; then args+=("$(scenario_path "$arg")"); else args+=("$(windows_path "$arg")"); fi
    expect_path=
    continue
  fi
  case $arg in
    --scenario | --check | --data | --new-data | --plugin) args+=("$arg"); expect_path=$arg ;;
    --scenario=*) args+=("--scenario=$(scenario_path "${arg#*=}")") ;;
    --check=* | --data=* | --new-data=* | --plugin=*)
      args+=("${arg%%=*}=$(windows_path "${arg#*=}")") ;;
    *) args+=("$arg") ;;
  esac
  case $arg in
    --scenario* | --check* | --interactive | -i | --help | -h) mode=1 ;;
  esac
done
if [ -z "$mode" ]; then
  args=(--scenario "$(windows_path "$shipped/sample.txt")" "${args[@]}")
fi
wine_run "$host" "${args[@]}"
