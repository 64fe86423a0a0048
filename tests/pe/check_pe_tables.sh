#!/usr/bin/env bash
# Reads the built plug-in's PE tables back: the checker must find every host
# relies on (the nameless nine-entry export directory, the one static import
# from the host, only system DLLs beside it, so the language runtime is
# linked in, and a whole file); then what the checker does not look at, the
# Windows functions that hosts and tests watch through the import table.
#   check_pe_tables.sh BUILD_DIR OBJDUMP Merokast.dll
set -u
build=${1:?usage: check_pe_tables.sh BUILD_DIR OBJDUMP Merokast.dll}
objdump=${2:-i686-w64-mingw32-objdump}
dll=${3:?usage: check_pe_tables.sh BUILD_DIR OBJDUMP Merokast.dll}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

verdict=$(bash "$root/scripts/wine-run.sh" --build-dir "$build" "$build/bin/merokast-check.exe" "$dll")
status=$?
echo "$verdict"
if [ "$status" -ne 0 ]; then
  echo "the checker does not pass $dll (exit $status)"
  exit 1
fi

tables=$("$objdump" -p "$dll") || exit 1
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
