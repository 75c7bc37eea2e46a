# The Debian package: `cpack -G DEB` in the build tree writes
# pagestow_<version>_<arch>.deb with everything the install rules install, under
# /usr. Included at the end of the top-level CMakeLists.txt, after every install
# rule, so that the package takes all of them.
#
# find_package(pagestow) with no prefix looks in /usr/lib/<triplet>/cmake: the
# package holds the CMake package there, whatever the build tree's own
# CMAKE_INSTALL_PREFIX gives (/usr/local has plain lib/). The build tree's copy,
# install component cmake_package, is then left out of the package, and a copy
# for /usr/lib/<triplet> (component deb_cmake_package, which only the package
# installs) goes in instead.

set(CPACK_PACKAGE_NAME pagestow)
set(CPACK_PACKAGE_VENDOR "pagestow developers")
set(CPACK_PACKAGE_CONTACT "pagestow developers <pagestow@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "embeds web resources into C/C++ sources of a firmware")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "pagestow turns a list of resource files into one generated C/C++ source, with a\n"
  "static byte array and an httpfile registration per resource for an embedded\n"
  "HTTP server framework. It expands include directives, reads metadata comments,\n"
  "compacts markup and compresses chosen files with gzip. With the CMake package\n"
  "(find_package(pagestow)) and a Make snippet (/usr/share/pagestow/pagestow.mk).")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The libraries the programs link, from dpkg-shlibdeps; gzip is started by the
# program at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include("${CMAKE_CURRENT_LIST_DIR}/debian/pagestow_debian_docs.cmake")
pagestow_gzip_dependency(CPACK_DEBIAN_PACKAGE_DEPENDS)

set(pagestow_deb_cmakedir "lib/cmake/pagestow")
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(pagestow_deb_cmakedir "lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/pagestow")
endif()
get_cmake_property(pagestow_components COMPONENTS)
# The man pages compressed, the copyright file and the changelog, which only
# the package installs.
pagestow_install_debian_docs(deb_docs)
list(REMOVE_ITEM pagestow_components man_pages)
list(APPEND pagestow_components deb_docs)
if(NOT PAGESTOW_INSTALL_CMAKEDIR STREQUAL pagestow_deb_cmakedir)
  pagestow_install_cmake_package("${pagestow_deb_cmakedir}" deb_cmake_package EXCLUDE_FROM_ALL)
  list(REMOVE_ITEM pagestow_components cmake_package)
  list(APPEND pagestow_components deb_cmake_package)
endif()
# Every component in the one package.
set(CPACK_COMPONENTS_ALL ${pagestow_components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
include(CPack)
