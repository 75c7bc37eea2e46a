# Compiles the table of resource kinds (cmake/resource_kinds.txt) into target
# as the header helperlib/resource_kinds_text.h; a change of the table
# configures again. For helperlib, its tests and the programs that build
# helperlib's files on their own.
get_filename_component(__pagestow_kinds_root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
function(pagestow_resource_kinds_header target)
  set(root "${__pagestow_kinds_root}")
  set(table "${root}/cmake/resource_kinds.txt")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")
  file(READ "${table}" pagestow_kinds_text)
  configure_file("${root}/tools/helperlib/resource_kinds_text.h.in"
    "${CMAKE_CURRENT_BINARY_DIR}/generated/helperlib/resource_kinds_text.h" @ONLY)
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/generated")
endfunction()
