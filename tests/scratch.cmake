# The scratch directories of the tests that are told where to work: made fresh
# and marked by pagestow_fresh_scratch(), and removed by a later run only when
# they carry the mark, so that a path named wrongly can never take anybody's
# files with it. CMake scripts include this file; shell scripts run it:
#   cmake -DSCRATCH=<dir> -P scratch.cmake
set(pagestow_scratch_mark ".pagestow-scratch")

function(pagestow_fresh_scratch dir)
  if(dir STREQUAL "")
    message(FATAL_ERROR "no scratch directory named")
  endif()
  if(IS_SYMLINK "${dir}" OR (EXISTS "${dir}" AND NOT EXISTS "${dir}/${pagestow_scratch_mark}"))
    message(FATAL_ERROR "'${dir}' is there and is no scratch directory of these tests: "
      "remove it yourself or name another")
  endif()
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${dir}/${pagestow_scratch_mark}" "")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  pagestow_fresh_scratch("${SCRATCH}")
endif()
