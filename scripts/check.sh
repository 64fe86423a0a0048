#!/usr/bin/env bash
# Runs the checker, merokast-check.exe, under Wine in the build folder's
# prefix, building it first when it is not built yet:
#   bash scripts/check.sh build/bin/Merokast.dll
#   bash scripts/check.sh --program build/bin
# Paths are the user's, relative to the current folder.  Exits with the
# checker's status (docs/checker.md), or 4 when the checker cannot be built.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"
. "$MEROKAST_ROOT/scripts/wine-display.sh"

checker="$BUILD_DIR/bin/merokast-check.exe"
lock_build_dir
if [ ! -f "$BUILD_DIR/Makefile" ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
  bash "$MEROKAST_ROOT/scripts/setup.sh" >&2 || exit 4
elif ! log=$(cmake --build "$BUILD_DIR" --target merokast-check 2>&1); then
  printf '%s\n' "$log" >&2
  echo "check.sh: the checker did not build" >&2
  exit 4
fi
# The checker writes UTF-16 to a console, which Wine hands a terminal in the
# locale's encoding; its verdicts do not depend on the ANSI code page.  The
# lock guarded the build: the wineserver that outlives the checker by a few
# seconds must not hold it.
exec env LC_ALL=C.UTF-8 wine "$checker" "$@" 9>&-
