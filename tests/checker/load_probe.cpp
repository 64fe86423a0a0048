// Loads one DLL and frees it again: exit 0 when it loaded, 1 with the
// loader's error when it did not.  A file that faults the loader ends the
// process with the fault's code, which is not 0 either.
//   checker_load_probe.exe FILE.dll
#include <windows.h>

#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  HMODULE module = LoadLibraryA(argv[1]);  // TARVOK.DLL is found beside this program
  if (!module) {
    printf("not loaded: error %lu\n", GetLastError());
    return 1;
  }
  FreeLibrary(module);
  return 0;
}
