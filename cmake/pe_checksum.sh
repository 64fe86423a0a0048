#!/usr/bin/env bash
# Sets the PE checksum of a DLL to what its bytes give, as Windows'
# CheckSumMappedFile computes it: the 16-bit words of the file, the checksum
# field left out, added with their carries folded back, plus the file's size.
# objcopy keeps the linker's checksum though it changes the bytes.
#   pe_checksum.sh FILE
set -euo pipefail
file=$1
pe=$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')
at=$((pe + 4 + 20 + 64))  # the signature, the file header, then the field
size=$(stat -c %s "$file")
sum=$(od -An -v -tu2 "$file" | awk -v skip=$((at / 2)) -v size="$size" '
  { for (i = 1; i <= NF; i++) { if (n != skip && n != skip + 1) { s += $i; s = s % 65536 + int(s / 65536) } n++ } }
  END { printf "%d", s % 65536 + int(s / 65536) + size }')
bytes=$(printf '\\%03o\\%03o\\%03o\\%03o' $((sum & 255)) $((sum >> 8 & 255)) $((sum >> 16 & 255)) $((sum >> 24 & 255)))
printf "$bytes" | dd of="$file" bs=1 seek="$at" conv=notrunc status=none
