# shellcheck shell=bash
# Environment of every build, test and run of the project; sourced.
# MEROKAST_TOOLCHAIN picks the compiler and linker: gcc (GCC and GNU ld, the
# default) or clang (clang and lld).  BUILD_DIR picks the build folder
# (default: build/ in the repository root, build-clang/ for clang); the Wine
# prefix lives inside it, so no run ever touches a user's ~/.wine.

MEROKAST_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
MEROKAST_TOOLCHAIN=${MEROKAST_TOOLCHAIN:-gcc}
case $MEROKAST_TOOLCHAIN in
  gcc) MEROKAST_TOOLCHAIN_FILE=$MEROKAST_ROOT/cmake/mingw-i686.cmake default_build_dir=build ;;
  clang) MEROKAST_TOOLCHAIN_FILE=$MEROKAST_ROOT/cmake/clang-i686.cmake default_build_dir=build-clang ;;
  *)
    echo "MEROKAST_TOOLCHAIN is '$MEROKAST_TOOLCHAIN': set it to gcc or clang (or leave it unset for gcc)" >&2
    exit 2
    ;;
esac
BUILD_DIR=$(realpath -m "${BUILD_DIR:-$MEROKAST_ROOT/$default_build_dir}")
unset default_build_dir
export MEROKAST_ROOT MEROKAST_TOOLCHAIN MEROKAST_TOOLCHAIN_FILE BUILD_DIR

export WINEPREFIX="$BUILD_DIR/wineprefix"
export WINEARCH=win32
export WINEDEBUG=-all
# No Mono or Gecko installers; an unhandled exception ends the process at
# once instead of opening the debugger's dialog, which would hang the run.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

# Wine takes two things from the locale: the ANSI code page (pl_PL gives
# 1250, the code page the message boxes show) and the encoding of Unix file
# names and of the text it hands a terminal (which must be UTF-8).  A pl_PL
# locale that the system has not generated gives the first and not the
# second; then a locale of that name that is C.UTF-8 gives both.  Only for
# Wine processes: shells and apt would warn about it.
wine_run() {
  if locale -a 2>/dev/null | grep -qix 'pl_PL.utf-\?8'; then
    env LC_ALL=pl_PL.UTF-8 wine "$@"
    return
  fi
  local locales="$BUILD_DIR/locale"
  if [ ! -e "$locales/pl_PL.UTF-8" ]; then
    # Made under a name of its own and renamed: runs side by side never see
    # it half made.
    mkdir -p "$locales"
    ln -sfn /usr/lib/locale/C.utf8 "$locales/.pl_PL.$$"
    mv -Tf "$locales/.pl_PL.$$" "$locales/pl_PL.UTF-8"
  fi
  env LOCPATH="$locales" LC_ALL=pl_PL.UTF-8 wine "$@"
}
