# The scratch rule of the tests: a directory without the mark, or a link, is
# refused and left as it is; a marked one is made empty again but for its mark.
#   cmake -DRULE=<tests/scratch.cmake> -DWORK=<scratch> -P scratch_rule.cmake
cmake_minimum_required(VERSION 3.16)
include("${RULE}")
pagestow_fresh_scratch("${WORK}")

function(expect_refused what dir)
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DSCRATCH=${dir}" -P "${RULE}"
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  if(status EQUAL 0 OR NOT err MATCHES "no[ \n]+scratch[ \n]+directory")
    message(FATAL_ERROR "${what}: taken as a scratch directory (status ${status}): ${err}")
  endif()
endfunction()

file(WRITE "${WORK}/theirs/kept.txt" "theirs\n")
expect_refused("a directory without the mark" "${WORK}/theirs")
file(WRITE "${WORK}/file" "theirs\n")
expect_refused("a file" "${WORK}/file")
file(CREATE_LINK "${WORK}/theirs" "${WORK}/link" SYMBOLIC)
expect_refused("a link to a directory" "${WORK}/link")
expect_refused("the empty name" "")
foreach(kept "${WORK}/theirs/kept.txt" "${WORK}/file")
  file(READ "${kept}" text)
  if(NOT text STREQUAL "theirs\n")
    message(FATAL_ERROR "${kept} was changed")
  endif()
endforeach()

pagestow_fresh_scratch("${WORK}/ours")
file(WRITE "${WORK}/ours/old.txt" "old\n")
execute_process(COMMAND "${CMAKE_COMMAND}" "-DSCRATCH=${WORK}/ours" -P "${RULE}" RESULT_VARIABLE status)
file(GLOB left RELATIVE "${WORK}/ours" "${WORK}/ours/*" "${WORK}/ours/.*")
if(NOT status EQUAL 0 OR NOT left STREQUAL "${pagestow_scratch_mark}")
  message(FATAL_ERROR "a marked directory made fresh: status ${status}, holds '${left}'")
endif()
