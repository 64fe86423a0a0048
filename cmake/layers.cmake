# The product's folders are layers, each above the ones it links to:
#   host/  <-  runtime/  <-  wz_import/  <-  entry/
# A layer's headers are included as "<folder>/name.h" from an include root of
# its own in the build folder, which holds a link to that one folder; a target
# gets its own root and those of the layers it links to, never one above it,
# so an include that points upwards is not found and fails the build.
#
#   merokast_layer(<object library> <folder>)
function(merokast_layer target folder)
  set(root ${CMAKE_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PRIVATE merokast_product_options)
  set_property(GLOBAL APPEND PROPERTY MEROKAST_LAYER_ROOTS ${root})
endfunction()
