#!/usr/bin/env bash
# Makes a release: builds (setup.sh), then packs
#   dist/Merokast-VERSION.zip          for the customer: Merokast.dll, the
#                                      installation guides with their pictures,
#                                      the version's CHANGELOG.md entry, SHA256SUMS
#   dist/Merokast-VERSION-symbols.zip  for the maintainer: the DLL's DWARF file
#                                      and PDB, for scripts/symbolize.sh and debuggers
#   bash scripts/release.sh [--cert CERT.pem --key KEY.pem [--key-pass-file FILE]]
#                           [--out DIR] [--no-build]
# With a certificate the DLL is signed (Authenticode, SHA-256) before it is
# hashed and packed; the built DLL stays as it was built.  The customer's
# archive has fixed times and order: unsigned, the same commit gives the same
# bytes.  --no-build packs what the build folder holds; --out puts the
# archives elsewhere than dist/.  VERSION is project()'s in CMakeLists.txt.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"

fail() {
  echo "release.sh: $*" >&2
  exit 1
}
usage() {
  echo "usage: release.sh [--cert CERT.pem --key KEY.pem [--key-pass-file FILE]] [--out DIR] [--no-build]" >&2
  exit 2
}

cert= key= pass_file= out=$MEROKAST_ROOT/dist build=1
while [ $# -gt 0 ]; do
  case $1 in
    --cert | --key | --key-pass-file | --out)
      [ $# -ge 2 ] || usage
      case $1 in
        --cert) cert=$2 ;; --key) key=$2 ;; --key-pass-file) pass_file=$2 ;; --out) out=$2 ;;
      esac
      shift 2 ;;
    --no-build) build= ; shift ;;
    *) usage ;;
  esac
done
if [ -n "$cert$key" ] && { [ -z "$cert" ] || [ -z "$key" ]; }; then
  fail "--cert and --key go together: the certificate and its private key"
fi
for file in "$cert" "$key" "$pass_file"; do
  [ -z "$file" ] || [ -r "$file" ] || fail "cannot read $file"
done
[ -z "$pass_file" ] || [ -n "$cert" ] || fail "--key-pass-file without --cert and --key"

[ -z "$build" ] || bash "$MEROKAST_ROOT/scripts/setup.sh"
bin=$BUILD_DIR/bin
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt" 2>/dev/null || true)
[ -n "$version" ] || fail "no configured build in $BUILD_DIR: run scripts/setup.sh first"
for file in Merokast.dll Merokast.dll.debug Merokast.pdb merokast-check.exe; do
  [ -f "$bin/$file" ] || fail "no $bin/$file: build first (scripts/setup.sh)"
done
for tool in zip osslsigncode; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/setup.sh"
done

# The version's entry: its heading down to the next entry's.
changelog=$MEROKAST_ROOT/CHANGELOG.md
[ -f "$changelog" ] || fail "no CHANGELOG.md in $MEROKAST_ROOT"
entry=$(awk -v heading="## $version - " '
  index($0, heading) == 1 { inside = 1; print; next }
  inside && /^## / { exit }
  inside { print }' "$changelog")
date=$(sed -n "1s/^## $version - \([0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}\)\$/\1/p" <<<"$entry")
[ -n "$date" ] || fail "CHANGELOG.md has no entry \"## $version - YYYY-MM-DD\": add it before the release"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
name=Merokast-$version
stage=$work/$name
mkdir -p "$stage/docs"

if [ -n "$cert" ]; then
  sign=(osslsigncode sign -h sha256 -certs "$cert" -key "$key" -n "Merokast $version" -in "$bin/Merokast.dll"
        -out "$stage/Merokast.dll")
  [ -z "$pass_file" ] || sign+=(-readpass "$pass_file")
  "${sign[@]}" >"$work/sign.log" 2>&1 || { cat "$work/sign.log" >&2; fail "signing failed"; }
else
  cp "$bin/Merokast.dll" "$stage/Merokast.dll"
fi

# The guides and every picture they show, found where they are referenced
# (Markdown images and <img src>), so the list cannot go stale.
docs=$MEROKAST_ROOT/docs
for guide in installation.en.md installation.pl.md; do
  [ -f "$docs/$guide" ] || fail "no docs/$guide"
  cp "$docs/$guide" "$stage/docs/"
  while IFS= read -r picture; do
    case $picture in
      '' | http://* | https://*) continue ;;
      /* | *..*) fail "docs/$guide shows $picture, outside docs/: put the picture in docs/" ;;
    esac
    [ -f "$docs/$picture" ] || fail "docs/$guide shows $picture, which is not in docs/"
    mkdir -p "$stage/docs/$(dirname "$picture")"
    cp "$docs/$picture" "$stage/docs/$picture"
  done < <(grep -oE '!\[[^]]*\]\([^)]+\)|<img[^>]*src="[^"]+"' "$docs/$guide" |
           sed -E 's/^!\[[^]]*\]\(<?([^ )>]+).*$/\1/; s/^<img.*src="([^"]+)"$/\1/')
done
# The checker the guides have the integrator run first, and its page.
cp "$bin/merokast-check.exe" "$stage/"
cp "$docs/checker.md" "$stage/docs/"
printf '%s\n' "$entry" >"$stage/CHANGELOG.md"
(cd "$stage" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort |
   xargs -d '\n' sha256sum >SHA256SUMS)

# Fixed times (the release date), modes and order: zip -X leaves out owners
# and the Unix time fields, -D the folder entries.
pack() {
  local folder=$1 archive=$2
  find "$work/$folder" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
  find "$work/$folder" -exec env TZ=UTC touch -h -d "$date 00:00:00" {} +
  (cd "$work" && find "$folder" -type f | LC_ALL=C sort | TZ=UTC zip -X -D -q "$work/$archive" -@)
}
pack "$name" "$name.zip"

symbols=$name-symbols
mkdir -p "$work/$symbols"
cp "$bin/Merokast.dll.debug" "$bin/Merokast.pdb" "$work/$symbols/"
build_id=$(i686-w64-mingw32-objdump -p "$bin/Merokast.dll" | sed -n 's/.*format RSDS signature \([0-9a-f]*\) age.*/\1/p')
{
  echo "Symbols of Merokast.dll $version, build $build_id."
  echo "The DLL as shipped in $name.zip:"
  (cd "$stage" && sha256sum Merokast.dll)
  echo "A crash address into a line: bash scripts/symbolize.sh --symbols $symbols.zip Merokast.dll+0x1a2b"
} >"$work/$symbols/README.txt"
(cd "$work/$symbols" && sha256sum Merokast.dll.debug Merokast.pdb >SHA256SUMS)
pack "$symbols" "$symbols.zip"

# Into place only when both are made.
mkdir -p "$out"
mv -f "$work/$name.zip" "$out/$name.zip"
mv -f "$work/$symbols.zip" "$out/$symbols.zip"
echo "Release $version${cert:+, signed with $cert}:"
echo "  $out/$name.zip"
sed 's/^/    /' "$stage/SHA256SUMS"
echo "  $out/$symbols.zip (for the maintainer: keep it with the release)"
