# What a Debian package holds beside its programs: the manual pages and the
# changelog compressed with gzip -9n (no name, no time: the same bytes on every
# build), a machine-readable copyright file made from LICENSE, and gzip in
# Depends with a version. Used by pagestow_package.cmake.
set(pagestow_debian_dir "${CMAKE_CURRENT_LIST_DIR}")

# <out>: "gzip (>= V)", V the upstream version of the gzip this machine has,
# which the tests run with; empty where dpkg-query finds none. gzip is
# essential, so it is there on every system; only a version says something.
function(pagestow_gzip_dependency out)
  set(dependency "")
  execute_process(COMMAND dpkg-query -W [[--showformat=${Version}]] gzip
    RESULT_VARIABLE status OUTPUT_VARIABLE version ERROR_QUIET)
  if(status EQUAL 0 AND version MATCHES "^([0-9]+:)?([0-9][^-]*)")
    set(dependency "gzip (>= ${CMAKE_MATCH_1}${CMAKE_MATCH_2})")
  endif()
  set(${out} "${dependency}" PARENT_SCOPE)
endfunction()

# Installs the documents in <component>, which only the package installs: the
# man pages of pagestow_install_man_page() compressed, and in
# share/doc/<package> the copyright file and the changelog.
function(pagestow_install_debian_docs component)
  set(out "${PROJECT_BINARY_DIR}/${component}")
  set(doc "${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME}")
  file(MAKE_DIRECTORY "${out}")

  # The copyright file: LICENSE's copyright line and permission text, the
  # latter indented, with "." for its empty lines.
  file(READ "${PROJECT_SOURCE_DIR}/LICENSE" license)
  if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
    message(FATAL_ERROR "LICENSE holds no 'Copyright (c) ...' line followed by the licence text")
  endif()
  set(holder "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" text)
  string(REPLACE "\n\n" "\n.\n" text "${text}")
  string(REPLACE "\n" "\n " text "${text}")
  file(WRITE "${out}/copyright"
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${CPACK_PACKAGE_NAME}\n"
    "Upstream-Contact: ${CPACK_PACKAGE_CONTACT}\n"
    "Comment: pagestow-serve and pagestow-check are compiled with the header-only\n"
    " HTTP and JSON libraries of the Debian packages libcpp-httplib-dev and\n"
    " nlohmann-json3-dev, both under the Expat (MIT) licence; their copyright\n"
    " files are in those packages.\n"
    "\n"
    "Files: *\n"
    "Copyright: ${holder}\n"
    "License: Expat\n"
    " ${text}\n")
  install(FILES "${out}/copyright" DESTINATION "${doc}" COMPONENT ${component} EXCLUDE_FROM_ALL)

  find_program(PAGESTOW_GZIP gzip)
  if(NOT PAGESTOW_GZIP)
    message(STATUS "no gzip: the Debian package will lack its man pages and changelog")
    return()
  endif()
  set(changelog "${pagestow_debian_dir}/changelog")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${changelog}")
  get_property(man_pages GLOBAL PROPERTY pagestow_man_pages)
  foreach(file IN LISTS man_pages changelog)
    get_filename_component(name "${file}" NAME)
    execute_process(COMMAND "${PAGESTOW_GZIP}" -9n -c "${file}" OUTPUT_FILE "${out}/${name}.gz"
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip -9n ${file} failed (${status})")
    endif()
    if(file STREQUAL changelog)
      install(FILES "${out}/${name}.gz" DESTINATION "${doc}" COMPONENT ${component} EXCLUDE_FROM_ALL)
    else()
      install(FILES "${out}/${name}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
        COMPONENT ${component} EXCLUDE_FROM_ALL)
    endif()
  endforeach()
endfunction()
