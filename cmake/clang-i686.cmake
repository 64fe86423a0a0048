# The second toolchain: clang and lld for 32-bit Windows (PE32, i686), on the
# MinGW-w64 headers and libraries that the GCC toolchain (mingw-i686.cmake)
# uses, with libstdc++ and libgcc of its POSIX-threads flavour.  The whole
# tree, the stand-in and the tests included, is built with it.
include(${CMAKE_CURRENT_LIST_DIR}/i686-windows.cmake)

set(_merokast_target i686-w64-windows-gnu)
set(CMAKE_C_COMPILER   clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_ASM_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET   ${_merokast_target})
set(CMAKE_CXX_COMPILER_TARGET ${_merokast_target})
set(CMAKE_ASM_COMPILER_TARGET ${_merokast_target})
set(CMAKE_AR     llvm-ar)
set(CMAKE_RANLIB llvm-ranlib)
# binutils' tools, as in the GCC build: resources come out alike, the
# export check reads objdump's layout, and llvm-objcopy cannot split a PE
# image's debug information off (--only-keep-debug) for the shipped DLL.
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_OBJDUMP     i686-w64-mingw32-objdump)
set(CMAKE_OBJCOPY     i686-w64-mingw32-objcopy)

# Without a sysroot clang would also search the build machine's /usr/include.
set(CMAKE_SYSROOT /usr/i686-w64-mingw32)
execute_process(COMMAND i686-w64-mingw32-g++-posix -print-libgcc-file-name
  OUTPUT_VARIABLE _merokast_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE _merokast_libgcc_status)
if(NOT _merokast_libgcc_status EQUAL 0 OR NOT EXISTS "${_merokast_libgcc}")
  message(FATAL_ERROR "No i686-w64-mingw32-g++-posix to take libstdc++ from: run scripts/setup.sh")
endif()
get_filename_component(_merokast_gcc_dir "${_merokast_libgcc}" DIRECTORY)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
    ${_merokast_gcc_dir}/include/c++
    ${_merokast_gcc_dir}/include/c++/i686-w64-mingw32
    ${_merokast_gcc_dir}/include/c++/backward)

# -B: GCC's crtbegin.o and crtend.o, not MinGW-w64's empty ones, so that the
# start-up registers the DWARF unwind tables as in the GCC build; without
# them a thrown C++ exception ends the program.  lld takes members from
# archives in any order, so winpthread, which the POSIX flavour of libstdc++
# and libgcc_eh call, may stand first on the line.
foreach(_merokast_kind EXE SHARED MODULE)
  set(CMAKE_${_merokast_kind}_LINKER_FLAGS_INIT
      "-fuse-ld=lld -B${_merokast_gcc_dir} -L${_merokast_gcc_dir} -lpthread")
endforeach()

# clang-tidy reads how each file is compiled from this build's database.
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
