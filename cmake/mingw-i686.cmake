# Cross toolchain: 32-bit Windows (PE32, i686) with MinGW-w64's POSIX-threads
# compilers, which GoogleTest needs for std::mutex.  Everything built here
# runs under Wine through scripts/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER   i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER  i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The wrapper runs in the Wine prefix of this build folder, so a scratch
# build never shares a wineserver with the main one.  Through bash, so the
# script needs no executable bit.
get_filename_component(_merokast_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR
    /bin/bash "${_merokast_root}/scripts/wine-run.sh" --build-dir "${CMAKE_BINARY_DIR}")
