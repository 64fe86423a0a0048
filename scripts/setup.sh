#!/usr/bin/env bash
# Makes a Debian 12 machine ready and builds everything: installs the missing
# packages, makes the build folder's Wine prefix, configures and builds.
# Each step that is already done is skipped, so a second run only lets make
# find that nothing changed.  Runs as root (or with sudo), without a terminal.
#   bash scripts/setup.sh [--screenshots]
# --screenshots: also what scripts/screenshots.sh needs to take pictures.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"
. "$MEROKAST_ROOT/scripts/wine-display.sh"

packages=(g++-mingw-w64-i686 wine wine32:i386 xvfb xauth cmake googletest make tmux
  binutils-mingw-w64-x86-64)  # the last: a 64-bit DLL for the checker's tests
# For the release archives and their signing (scripts/release.sh).
packages+=(zip unzip osslsigncode openssl)
# The second toolchain and the checks that read its compile database.
if [ "$MEROKAST_TOOLCHAIN" = clang ]; then
  packages+=(clang lld llvm clang-tidy)
fi
# For screenshots of the virtual display only, without their recommends.
screenshot_packages=()
case "${1:-}" in
  '') ;;
  --screenshots) screenshot_packages=(imagemagick x11-apps) ;;
  *) echo "usage: bash scripts/setup.sh [--screenshots]" >&2; exit 2 ;;
esac

is_installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# sudo would drop DEBIAN_FRONTEND from the environment.
apt_get() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get "$@" </dev/null
}

install_packages() {
  local package missing=() screenshot_missing=()
  for package in "${packages[@]}"; do
    is_installed "$package" || missing+=("$package")
  done
  for package in "${screenshot_packages[@]}"; do
    is_installed "$package" || screenshot_missing+=("$package")
  done
  [ $((${#missing[@]} + ${#screenshot_missing[@]})) -gt 0 ] || return 0
  echo "Installing ${missing[*]} ${screenshot_missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
  fi
  apt_get update -q
  if [ ${#missing[@]} -gt 0 ]; then
    apt_get install -y -q "${missing[@]}"
  fi
  if [ ${#screenshot_missing[@]} -gt 0 ]; then
    apt_get install -y -q --no-install-recommends "${screenshot_missing[@]}"
  fi
}

# The first Wine process that a wineserver serves fixes its desktop's
# display, so the prefix work ends with its wineserver (wineserver -w): a
# test run then starts a fresh one with the virtual display.
prepare_wine_prefix() {
  local changed=
  mkdir -p "$BUILD_DIR"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Making the Wine prefix $WINEPREFIX"
    wineboot --init </dev/null >>"$BUILD_DIR/wineprefix.log" 2>&1
    changed=1
  fi
  # Without a window manager every closing window otherwise waits about 2 s.
  if ! grep -qxF '"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
      </dev/null >>"$BUILD_DIR/wineprefix.log" 2>&1
    changed=1
  fi
  if [ -n "$changed" ]; then
    wineserver -w
  fi
}

configure_and_build() {
  local configured
  configured=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt" 2>/dev/null || true)
  if [ -n "$configured" ] && [ "$configured" != "$MEROKAST_TOOLCHAIN_FILE" ]; then
    echo "$BUILD_DIR is configured with $configured, not with the $MEROKAST_TOOLCHAIN" \
      "toolchain: give another BUILD_DIR or remove that folder" >&2
    exit 1
  fi
  # Makefile and CMakeCache.txt: a configure that failed left a cache but
  # nothing to build with, and a removed cache leaves a Makefile that no
  # longer builds.
  if [ ! -f "$BUILD_DIR/Makefile" ] || [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S "$MEROKAST_ROOT" -B "$BUILD_DIR" -G "Unix Makefiles" \
      -DCMAKE_TOOLCHAIN_FILE="$MEROKAST_TOOLCHAIN_FILE"
  fi
  cmake --build "$BUILD_DIR" -j "$(nproc)"
}

lock_build_dir
install_packages
prepare_wine_prefix
configure_and_build
