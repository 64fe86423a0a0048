#!/usr/bin/env bash
# Turns an address from a crash report into the plug-in's function and
# source line, from the DWARF file kept beside the DLL:
#   bash scripts/symbolize.sh [--symbols FILE|FOLDER|ZIP] [--dll Merokast.dll] ADDRESS... [--base BASE]
# An ADDRESS is a module offset (Merokast.dll+0x1a2b, or +0x1a2b) or, with
# --base and the module's load base, an address (0x70ec1a2b --base 0x70ec0000).
# The symbols are those of this build folder's DLL unless --symbols names the
# Merokast.dll.debug file, a folder that holds it, or a release's symbol
# archive.  --dll names the DLL the address came from (a customer's copy):
# the command then first checks that the symbols were made with it.
# Exits 0 when every address was turned into a line, 1 when one lies outside
# the plug-in or the symbols do not fit, 2 on a mistake in the command.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"

tools=i686-w64-mingw32
usage() {
  echo "usage: symbolize.sh [--symbols FILE|FOLDER|ZIP] [--dll DLL] ADDRESS... [--base BASE]" >&2
  echo "  ADDRESS: Merokast.dll+0x1a2b, +0x1a2b, or 0x70ec1a2b together with --base 0x70ec0000" >&2
  exit 2
}

symbols=$BUILD_DIR/bin/Merokast.dll.debug dll= base= addresses=()
while [ $# -gt 0 ]; do
  case $1 in
    --symbols) [ $# -ge 2 ] || usage; symbols=$2; shift 2 ;;
    --dll) [ $# -ge 2 ] || usage; dll=$2; shift 2 ;;
    --base) [ $# -ge 2 ] || usage; base=$2; shift 2 ;;
    -h | --help) usage ;;
    -*) echo "symbolize.sh: unknown option $1" >&2; usage ;;
    *) addresses+=("$1"); shift ;;
  esac
done
[ ${#addresses[@]} -gt 0 ] || usage

is_hex() { [[ $1 =~ ^0[xX][0-9a-fA-F]{1,8}$ ]]; }
if [ -n "$base" ] && ! is_hex "$base"; then
  echo "symbolize.sh: --base $base: give the load base in hexadecimal, e.g. 0x70ec0000" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -d "$symbols" ]; then
  symbols=$symbols/Merokast.dll.debug
elif [[ $symbols == *.zip ]] && [ -f "$symbols" ]; then
  unzip -q -j "$symbols" '*/Merokast.dll.debug' -d "$work" 2>/dev/null ||
    { echo "symbolize.sh: $symbols holds no Merokast.dll.debug: give a release's symbol archive" >&2; exit 1; }
  symbols=$work/Merokast.dll.debug
fi
if [ ! -f "$symbols" ]; then
  echo "symbolize.sh: no symbols at $symbols: build first (scripts/setup.sh) or give --symbols" >&2
  exit 1
fi

# The CodeView signature of the DLL's debug directory: the build's identity,
# the same in the DLL, its DWARF file and its PDB.
signature() {
  "$tools-objdump" -p "$1" 2>/dev/null | sed -n 's/.*format RSDS signature \([0-9a-f]*\) age.*/\1/p'
}
image_base() {
  "$tools-objdump" -p "$symbols" 2>/dev/null | awk '$1 == "ImageBase" { print $2; exit }'
}
# Where the loaded sections end: the debug file's own header counts its
# DWARF sections in.
image_end() {
  local index name size vma top=0
  while read -r index name size vma _; do
    [[ $index =~ ^[0-9]+$ ]] || continue
    [[ $name == .debug* || $name == .gnu_debuglink ]] && continue
    [ $((16#$vma + 16#$size)) -gt "$top" ] && top=$((16#$vma + 16#$size))
  done < <("$tools-objdump" -h "$symbols")
  echo "$top"
}
if [ -n "$dll" ]; then
  from_dll=$(signature "$dll") from_symbols=$(signature "$symbols")
  if [ -z "$from_dll" ] || [ "$from_dll" != "$from_symbols" ]; then
    echo "symbolize.sh: the symbols $symbols were not made with $dll" \
      "(build ${from_symbols:-unknown}, the DLL's ${from_dll:-none}): use the symbol archive of that DLL's release" >&2
    exit 1
  fi
fi
base_text=$(image_base)
if [ -z "$base_text" ]; then
  echo "symbolize.sh: $symbols is not a symbol file of a Windows DLL" >&2
  exit 1
fi
image_base=$((16#$base_text))
image_size=$(($(image_end) - image_base))

status=0
for given in "${addresses[@]}"; do
  offset=${given#*+}
  if [[ $given == *+* ]]; then
    module=${given%%+*}
    if [ -n "$module" ] && [ "${module,,}" != merokast.dll ]; then
      echo "$given: an address in $module, not in Merokast.dll"
      status=1
      continue
    fi
    is_hex "$offset" || { echo "symbolize.sh: $given: write the offset in hexadecimal, e.g. Merokast.dll+0x1a2b" >&2; exit 2; }
    offset=$((offset))
  else
    if ! is_hex "$given" || [ -z "$base" ]; then
      echo "symbolize.sh: $given: give a module offset (Merokast.dll+0x1a2b) or an address with --base" >&2
      exit 2
    fi
    offset=$((given - base))
  fi
  if [ "$offset" -le 0 ] || [ "$offset" -ge "$image_size" ]; then
    printf '%s: not inside Merokast.dll (offset 0x%X, the image is 0x%X bytes)\n' "$given" "$offset" "$image_size"
    status=1
    continue
  fi
  # addr2line -i: the function the address is in, then each function that
  # it was inlined into, each with its line.
  lines=$("$tools-addr2line" -f -i -e "$symbols" "$(printf '0x%X' $((image_base + offset)))")
  if [[ $given == *+* ]]; then printf '%s:\n' "$given"; else printf '%s (Merokast.dll+0x%X):\n' "$given" "$offset"; fi
  inner=1
  while IFS= read -r function && IFS= read -r line; do
    function=${function%@[0-9]*}
    [[ $function == _Z* ]] && function=$("$tools-c++filt" -n "$function")
    if [ "$function" = '??' ]; then
      echo "  no function of the plug-in: data, not code"
      status=1
      break
    fi
    line=${line#./}
    if [ -n "$inner" ]; then
      printf '  %s\n    at %s\n' "$function" "$line"
    else
      printf '  inlined into %s\n    at %s\n' "$function" "$line"
    fi
    inner=
  done <<<"$lines"
done
exit "$status"
