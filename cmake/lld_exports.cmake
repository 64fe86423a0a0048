# merokast_lld_exports(<target> <file.def>)
# With lld, links <target>'s export directory from an object that dlltool
# makes of <file.def> (cmake/exports_object.sh) instead of the .def itself,
# so the directory has GNU ld's layout: the lowest ordinal as its base and
# no entries below it.  With GNU ld it does nothing.  The .def stays the one
# description of the exports.
function(merokast_lld_exports target def)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  get_filename_component(def "${def}" ABSOLUTE)
  set(exports ${CMAKE_CURRENT_BINARY_DIR}/${target}_exports.o)
  add_custom_command(
    OUTPUT ${exports}
    COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/exports_object.sh i686-w64-mingw32- ${def} ${exports}
    DEPENDS ${def} ${CMAKE_SOURCE_DIR}/cmake/exports_object.sh
    VERBATIM)
  # A .def that is a header only is not handed to the linker.
  set_source_files_properties(${def} PROPERTIES HEADER_FILE_ONLY ON)
  set_source_files_properties(${exports} PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)
  target_sources(${target} PRIVATE ${exports})
endfunction()
