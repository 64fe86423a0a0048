# Cross toolchain: 32-bit Windows (PE32, i686) with MinGW-w64's POSIX-threads
# compilers, which GoogleTest needs for std::mutex.  Everything built here
# runs under Wine through scripts/wine-run.sh.
include(${CMAKE_CURRENT_LIST_DIR}/i686-windows.cmake)

set(CMAKE_C_COMPILER   i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER  i686-w64-mingw32-windres)
