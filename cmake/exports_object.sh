#!/usr/bin/env bash
# Makes the object that carries a .def's export directory, for lld: lld 14
# numbers NONAME ordinals from 0 (30,010 entries for ordinals up to 30009)
# where GNU ld starts at the lowest one.  dlltool lays the directory out as
# GNU ld does; its time stamp is zeroed so that the bytes do not depend on
# when they were built.  The directory ends with its address table, and
# binutils' objdump reads four bytes past that table: a zero word after it,
# in a section that lld sorts behind .edata, keeps every reader in bounds.
#   exports_object.sh BINUTILS_PREFIX FILE.def OUTPUT.o
# (BINUTILS_PREFIX: e.g. i686-w64-mingw32-, for its dlltool, objdump, as, ld)
set -euo pipefail
tools=$1 def=$(realpath "$2") out=$(realpath -m "$3")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
"${tools}dlltool" -d "$def" -e exports.o
# In place: objcopy --update-section would drop the section's relocations.
edata=$("${tools}objdump" -h exports.o | awk '$2 == ".edata" { print $6 }')
[ -n "$edata" ] || { echo "exports_object.sh: dlltool made no .edata from $def" >&2; exit 1; }
# TimeDateStamp, the second field of the export directory.
printf '\0\0\0\0' | dd of=exports.o bs=1 seek=$((16#$edata + 4)) conv=notrunc status=none
printf '\t.section .edata$zz,"dr"\n\t.long 0\n' | "${tools}as" -o end.o
"${tools}ld" -r exports.o end.o -o "$out"
