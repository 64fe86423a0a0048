# How a plug-in DLL is linked when it goes to customers, and the same for the
# benchmark's twins that are measured against it.
#
#   merokast_link_as_shipped(<target>)
#
# The DLL gets the version resource; its bytes depend on the sources alone
# (no time stamp, no build or source folder, so two builds of one commit
# are identical); its debug information goes into two files beside it in
# bin/ for the maintainer: <name>.dll.debug (DWARF, found by gdb and addr2line
# through the DLL's .gnu_debuglink) and <name>.pdb (found by Windows debuggers
# through the CodeView entry of the DLL's debug directory).  The DLL itself is
# stripped.
configure_file(${CMAKE_SOURCE_DIR}/release/version.rc.in ${CMAKE_BINARY_DIR}/generated/version.rc @ONLY)
set(MEROKAST_VERSION_RC ${CMAKE_BINARY_DIR}/generated/version.rc)

# Debug information for the plug-in's own objects, with the folders taken out
# of it: source paths are relative to the repository, and the folder the
# compiler ran in is ".", and a header reached through a layer's include
# root (cmake/layers.cmake) is named by its place in the repository.  GCC
# tries the last map first.
function(merokast_debug_info_without_folders target)
  get_target_property(compiled_in ${target} BINARY_DIR)
  get_property(layer_roots GLOBAL PROPERTY MEROKAST_LAYER_ROOTS)
  list(TRANSFORM layer_roots REPLACE "(.+)" "-ffile-prefix-map=\\1/=")
  target_compile_options(${target} PRIVATE -g
    -ffile-prefix-map=${CMAKE_SOURCE_DIR}/= -ffile-prefix-map=${compiled_in}=. ${layer_roots})
  # clang 14's assembler tries the shortest map first, so a build folder
  # inside the sources kept its name in an assembly file's compile folder.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -fdebug-compilation-dir=.)
  endif()
endfunction()

function(merokast_link_as_shipped target)
  target_sources(${target} PRIVATE ${MEROKAST_VERSION_RC})
  set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  # The PDB is named in the debug directory as given (lld: as its alternative
  # path, or it writes the full one), so it is made under its bare name in the
  # link's folder and moved beside the DLL afterwards.  Its signature is the
  # build id: GNU ld's is a hash of the image, lld's a hash of the PDB, which
  # names the link's folder unless given a fixed one in its place.
  set(pdb $<TARGET_FILE_BASE_NAME:${target}>.pdb)
  target_link_options(${target} PRIVATE -Wl,--no-insert-timestamp -Wl,--pdb=${pdb})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_link_options(${target} PRIVATE -Wl,--Xlink=-pdbaltpath:${pdb} -Wl,--Xlink=-pdbsourcepath:/merokast)
  endif()
  set(dll $<TARGET_FILE:${target}>)
  # -p keeps the time stamp the linker left out: objcopy would set the clock's.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E rename ${pdb} $<TARGET_FILE_DIR:${target}>/${pdb}
    COMMAND ${CMAKE_OBJCOPY} -p --only-keep-debug ${dll} ${dll}.debug
    COMMAND ${CMAKE_OBJCOPY} -p --strip-all --add-gnu-debuglink=${dll}.debug ${dll}
    COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/pe_checksum.sh ${dll}
    COMMAND_EXPAND_LISTS VERBATIM)
endfunction()
