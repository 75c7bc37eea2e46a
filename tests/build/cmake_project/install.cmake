# Installs the build tree into a fresh prefix and checks what lands there: the
# program (which runs from there), its man page, the CMake package and the Make
# snippet. The prefix is left for the tests that use the package from it.
#   cmake -DBUILD_DIR=<build tree> -DPREFIX=<prefix> -DMAN_PAGE=<build tree>/pagestow.1
#         -DBINDIR=<bin> -DLIBDIR=<lib> -DMANDIR=<share/man> -DDATADIR=<share>
#         [-DSERVE=ON: pagestow-serve is built too] -P install.cmake
cmake_minimum_required(VERSION 3.18)
include("${CMAKE_CURRENT_LIST_DIR}/../roundtrip/listing.cmake")

include("${CMAKE_CURRENT_LIST_DIR}/../../scratch.cmake")
pagestow_fresh_scratch("${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
check_equal("cmake --install: exit status\n${out}" "0" "${status}")

file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(REMOVE_ITEM installed "${pagestow_scratch_mark}")  # the prefix's own, not installed
# The exported target's per-configuration file is named after the build type.
list(TRANSFORM installed REPLACE "/pagestowTargets-[a-z]+\\.cmake$" "/pagestowTargets-<config>.cmake")
list(SORT installed)
set(package "${LIBDIR}/cmake/pagestow")
set(expected
  "${BINDIR}/pagestow"
  "${BINDIR}/pagestow-check"
  "${package}/pagestow.cmake"
  "${package}/pagestow_check.cmake"
  "${package}/pagestow_rules.cmake"
  "${package}/resource_kinds.txt"
  "${package}/pagestowConfig.cmake"
  "${package}/pagestowConfigVersion.cmake"
  "${package}/pagestowTargets-<config>.cmake"
  "${package}/pagestowTargets.cmake"
  "${package}/pagestow_generate.cmake"
  "${MANDIR}/man1/pagestow.1"
  "${MANDIR}/man1/pagestow-check.1"
  "${DATADIR}/pagestow/pagestow.mk")
if(SERVE)
  list(APPEND expected "${BINDIR}/pagestow-serve" "${MANDIR}/man1/pagestow-serve.1")
endif()
list(SORT expected)
string(REPLACE ";" "\n" expected "${expected}")
string(REPLACE ";" "\n" installed "${installed}")
check_equal("files installed under ${PREFIX}" "${expected}" "${installed}")

execute_process(COMMAND "${PREFIX}/${BINDIR}/pagestow" WORKING_DIRECTORY "${PREFIX}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out)
check_equal("the installed program: exit status" "0" "${status}")
check_equal("the installed program: banner" "pagestow 1.12\n" "${out}")
file(REMOVE "${PREFIX}/out.c")

get_filename_component(doc_dir "${MAN_PAGE}" DIRECTORY)
set(pages "${MAN_PAGE}" "${doc_dir}/pagestow-check.1")
if(SERVE)
  list(APPEND pages "${doc_dir}/pagestow-serve.1")
endif()
foreach(page IN LISTS pages)
  get_filename_component(name "${page}" NAME)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${page}" "${PREFIX}/${MANDIR}/man1/${name}"
    RESULT_VARIABLE status)
  check_equal("the installed man page differs from ${page}" "0" "${status}")
endforeach()
execute_process(COMMAND "${PREFIX}/${BINDIR}/pagestow-check" --help
  RESULT_VARIABLE status OUTPUT_VARIABLE out)
check_equal("the installed pagestow-check --help: exit status" "0" "${status}")
if(SERVE)
  # The options of --help and the man pages are held to each other by the
  # OptionsDocumented end-to-end tests; here the installed program answers.
  execute_process(COMMAND "${PREFIX}/${BINDIR}/pagestow-serve" --help
    RESULT_VARIABLE status OUTPUT_VARIABLE usage)
  check_equal("the installed pagestow-serve --help: exit status" "0" "${status}")
endif()

# The man pages must format without a single warning where groff is at hand.
find_program(GROFF groff)
if(GROFF)
  foreach(page IN LISTS pages)
    execute_process(COMMAND "${GROFF}" -man -Tutf8 -ww -z "${page}"
      RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    check_equal("groff on ${page}: messages" "" "${out}")
    check_equal("groff on ${page}: exit status" "0" "${status}")
  endforeach()
endif()
