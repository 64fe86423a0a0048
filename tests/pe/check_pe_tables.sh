#!/usr/bin/env bash
# Reads the built plug-in's PE tables back and compares them with what every
# host relies on: the nameless nine-entry export directory, the one static
# import from the host, and a language runtime linked in, not beside it.
#   check_pe_tables.sh OBJDUMP Merokast.dll
set -u
objdump=${1:-i686-w64-mingw32-objdump}
dll=${2:?usage: check_pe_tables.sh OBJDUMP Merokast.dll}

tables=$("$objdump" -p "$dll") || exit 1

# What the loader may resolve besides the host: Windows' own DLLs.
system_dlls='kernel32 user32 gdi32 advapi32 msvcrt ntdll shell32 shlwapi ole32
  oleaut32 comctl32 comdlg32 version winmm ws2_32'

found=$(awk -v system_dlls="$system_dlls" '
  function hex(digits,  i, value) {
    digits = tolower(digits)
    for (i = 1; i <= length(digits); i++)
      value = value * 16 + index("0123456789abcdef", substr(digits, i, 1)) - 1
    return value
  }
  BEGIN {
    n = split(system_dlls, names, /[ \n]+/)
    for (i = 1; i <= n; i++) if (names[i] != "") allowed[names[i] ".dll"] = 1
  }
  /^The Import Tables/ { part = "imports" }
  /^The Export Tables/ { part = "exports" }
  /^PE File Base Relocations/ { part = "" }

  part == "imports" && /^\tDLL Name: / {
    dll = $3
    if (dll != "TARVOK.DLL" && !(tolower(dll) in allowed)) others = others " " dll
    next
  }
  # vma, then hint or ordinal, then name: the high bit of the vma marks an
  # import by ordinal.
  part == "imports" && dll == "TARVOK.DLL" && /^\t[0-9a-f]+\t/ {
    if (length($1) == 8 && substr($1, 1, 1) ~ /[89a-f]/) host = host " ordinal " $2
    else host = host " name " $3
    next
  }

  part == "exports" && /^Name[ \t]/ { name = $3 }
  part == "exports" && /^Ordinal Base/ { base = $3 }
  part == "exports" && /^Number in:/ { counts = 1 }
  part == "exports" && /^Table Addresses/ { counts = 0 }
  part == "exports" && counts && /Export Address Table/ { entries = hex($4) }
  part == "exports" && counts && /Name Pointer\/Ordinal/ { named = hex($NF) }
  # Only entries with a non-zero address are listed.
  part == "exports" && /\+base\[/ {
    ordinal = $0
    sub(/.*\+base\[/, "", ordinal)
    sub(/\].*/, "", ordinal)
    filled = filled " " ordinal ($NF == "RVA" && $(NF - 1) == "Export" ? "" : "(" $(NF - 1) ")")
  }

  END {
    print "export directory name: " name
    print "ordinal base: " base
    print "export address table entries: " entries
    print "filled entries:" filled
    print "names: " named
    print "imports from TARVOK.DLL:" host
    print "other DLLs that are not system DLLs:" (others == "" ? " none" : others)
  }
' <<<"$tables")

expected='export directory name: Merokast.dll
ordinal base: 30001
export address table entries: 9
filled entries: 30001 30008 30009
names: 0
imports from TARVOK.DLL: ordinal 30005
other DLLs that are not system DLLs: none'

if [ "$found" != "$expected" ]; then
  echo "PE tables of $dll differ from the host contract (- expected, + found):"
  diff -u <(echo "$expected") <(echo "$found") | tail -n +3
  echo
  echo "objdump -p (imported DLLs, then the export tables):"
  grep -F 'DLL Name:' <<<"$tables"
  sed -n '/^The Export Tables/,/^PE File Base Relocations/p' <<<"$tables"
  exit 1
fi
echo "$found"

# The Windows functions a host or a test may watch through the import table.
for wanted in KERNEL32.dll:GetModuleFileNameA KERNEL32.dll:GetModuleHandleA KERNEL32.dll:GetProcAddress \
              KERNEL32.dll:lstrcpyA USER32.dll:MessageBoxA USER32.dll:wsprintfA; do
  dll_name=${wanted%%:*} function=${wanted#*:}
  if ! awk -v dll="$dll_name" -v fn="$function" '
      /^\tDLL Name: / { current = $3 }
      current == dll && $NF == fn { found = 1 }
      END { exit !found }' <<<"$tables"; then
    echo "$dll does not import $function from $dll_name through its import table"
    exit 1
  fi
done
echo "imports watched by hosts: present"
