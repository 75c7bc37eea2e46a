# The plain configure of the sources on a machine without GoogleTest: it succeeds,
# leaves the tests out and says so in one line, with no warning.
#   cmake -DPAGESTOW_SOURCE_DIR=<dir> -DGENERATOR=<generator> -DCXX_COMPILER=<c++>
#         -DWORK=<scratch> -P without_gtest.cmake
cmake_minimum_required(VERSION 3.16)

include("${CMAKE_CURRENT_LIST_DIR}/../scratch.cmake")
pagestow_fresh_scratch("${WORK}")
file(MAKE_DIRECTORY "${WORK}/tmp")
set(ENV{TMPDIR} "${WORK}/tmp")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${PAGESTOW_SOURCE_DIR}" -B "${WORK}/build" -G "${GENERATOR}"
    "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the configure failed (${status}):\n${out}${err}")
endif()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "the configure warned:\n${err}")
endif()
string(REGEX MATCHALL "[^\n]*GoogleTest[^\n]*" lines "${out}")
set(expected "-- GoogleTest not found: building without the tests (Debian: apt-get install libgtest-dev, then configure again)")
if(NOT lines STREQUAL expected)
  message(FATAL_ERROR "expected the one line\n  ${expected}\ngot:\n${out}")
endif()
if(EXISTS "${WORK}/build/tests")
  message(FATAL_ERROR "the tests were configured all the same")
endif()
if(NOT EXISTS "${WORK}/build/tools/pagestow")
  message(FATAL_ERROR "the tool itself was not configured")
endif()
