# Every test of the build carries a label, so that ctest -L picks each kind.
#   cmake -DCTEST=<ctest> -DBUILD_DIR=<build tree> -P every_test_labelled.cmake
execute_process(COMMAND "${CTEST}" --test-dir "${BUILD_DIR}" -N -LE .
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "Total Tests: ([0-9]+)")
  message(FATAL_ERROR "ctest -N failed (${status}):\n${out}${err}")
endif()
if(NOT CMAKE_MATCH_1 EQUAL 0)
  message(FATAL_ERROR "tests without a label:\n${out}")
endif()
