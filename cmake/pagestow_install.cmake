# Install rules: the programs (pagestow_install_program), their man pages and
# the CMake package that gives find_package(pagestow) the imported program
# pagestow::pagestow and the function pagestow_add_resources().
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(PAGESTOW_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/pagestow"
  CACHE STRING "Where the pagestow CMake package is installed, under the prefix")

# The CMake package under <dir> (relative to the prefix), in the install
# component <component>; further arguments go to every install() (EXCLUDE_FROM_ALL).
function(pagestow_install_cmake_package dir component)
  configure_package_config_file(
    "${PROJECT_SOURCE_DIR}/cmake/pagestowConfig.cmake.in"
    "${PROJECT_BINARY_DIR}/${component}/pagestowConfig.cmake"
    INSTALL_DESTINATION "${dir}")
  install(EXPORT pagestowTargets NAMESPACE pagestow:: DESTINATION "${dir}"
    COMPONENT ${component} ${ARGN})
  install(FILES
    "${PROJECT_BINARY_DIR}/${component}/pagestowConfig.cmake"
    "${PROJECT_BINARY_DIR}/pagestowConfigVersion.cmake"
    "${PROJECT_SOURCE_DIR}/cmake/pagestow.cmake"
    "${PROJECT_SOURCE_DIR}/cmake/pagestow_generate.cmake"
    "${PROJECT_SOURCE_DIR}/cmake/pagestow_check.cmake"
    "${PROJECT_SOURCE_DIR}/cmake/pagestow_rules.cmake"
    "${PROJECT_SOURCE_DIR}/cmake/resource_kinds.txt"
    DESTINATION "${dir}" COMPONENT ${component} ${ARGN})
endfunction()

# The program runs on the build machine, so the package suits a build for any
# target processor (a 32-bit firmware included): no pointer-size check.
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/pagestowConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}"
  COMPATIBILITY SameMajorVersion
  ARCH_INDEPENDENT)
pagestow_install_cmake_package("${PAGESTOW_INSTALL_CMAKEDIR}" cmake_package)
# A program's man page, doc/<page>.1.in, configured into the build tree and
# installed: it carries the project's version, from project() alone. The
# Debian package takes them compressed instead (pagestow_package.cmake), so they
# are a component of their own.
function(pagestow_install_man_page page)
  configure_file("${PROJECT_SOURCE_DIR}/doc/${page}.1.in" "${PROJECT_BINARY_DIR}/${page}.1" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/${page}.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
    COMPONENT man_pages)
  set_property(GLOBAL APPEND PROPERTY pagestow_man_pages "${PROJECT_BINARY_DIR}/${page}.1")
endfunction()
# A program of the project, into the CMake package's export set, and its man
# page: the one install rule of every program (called from the top CMakeLists.txt
# once each program's directory has made it).
function(pagestow_install_program program)
  install(TARGETS ${program} EXPORT pagestowTargets RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  pagestow_install_man_page(${program})
endfunction()
# The snippet that a plain Makefile includes.
install(FILES "${PROJECT_SOURCE_DIR}/make/pagestow.mk" DESTINATION "${CMAKE_INSTALL_DATADIR}/pagestow")
