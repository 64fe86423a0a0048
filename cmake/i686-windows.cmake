# What both toolchain files (mingw-i686.cmake, clang-i686.cmake) share: the
# target, MinGW-w64's headers and libraries, and Wine as the emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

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
