#!/usr/bin/env bash
# Builds the plug-in a second time from a copy of the sources in other
# folders, at another time, under another locale, time zone and umask, and
# compares it byte for byte with the DLL of this build: the shipped file and
# its DWARF file must depend on the sources alone.
#   reproducible_build.sh SOURCE_DIR BUILD_DIR TOOLCHAIN_FILE BUILD_TYPE
set -u
source=$1 build=$2 toolchain=$3 build_type=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/merokast-rebuild.XXXXXX")
trap 'rm -rf "$work"' EXIT
copy=$work/another/checkout
mkdir -p "$copy"

# The sources as they stand, without any build folder in them.
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$source" ls-files -z --cached --others --exclude-standard |
    (cd "$source" && tar --null -T - -cf -) | tar -C "$copy" -xf -
else
  tar -C "$source" --exclude=./build --exclude=./dist -cf - . | tar -C "$copy" -xf -
fi || exit 1

case $toolchain in
  "$source"/*) toolchain=$copy/${toolchain#"$source"/} ;;
esac
(
  umask 077
  export TZ=Pacific/Kiritimati LC_ALL=C
  cmake -S "$copy" -B "$work/elsewhere" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE="$build_type" >"$work/configure.log" 2>&1 &&
    cmake --build "$work/elsewhere" --target Merokast -j "$(nproc)" >"$work/build.log" 2>&1
) || {
  echo "FAIL the second build did not build:"
  tail -n 30 "$work/configure.log" "$work/build.log" 2>/dev/null
  exit 1
}

failures=0
for file in Merokast.dll Merokast.dll.debug; do
  first=$(sha256sum <"$build/bin/$file") second=$(sha256sum <"$work/elsewhere/bin/$file")
  if [ "$first" = "$second" ]; then
    echo "ok   $file: both builds ${first%% *}"
  else
    echo "FAIL $file differs between the builds; first differing bytes (offset, first, second):"
    cmp -l "$build/bin/$file" "$work/elsewhere/bin/$file" | head -n 12
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
