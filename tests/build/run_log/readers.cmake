# Holds the readers of pagestow's progress lines (-v) that the CMake function
# and the Make snippet use against the sample log, and the include files they
# find against the list that the server's reader is held against as well.
#   cmake -DSAMPLE=<sample.log> -DEXPECTED=<includes.txt> -DGENERATE=<pagestow_generate.cmake>
#         -DSNIPPET=<pagestow.mk> -DMAKE=<make> -DWORK=<scratch dir> -P readers.cmake
cmake_minimum_required(VERSION 3.16)

file(READ "${EXPECTED}" expected)
include("${CMAKE_CURRENT_LIST_DIR}/../../scratch.cmake")
pagestow_fresh_scratch("${WORK}")

function(check what actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}: the include files read from the sample log are\n"
      "${actual}\nnot\n${expected}")
  endif()
endfunction()

# The CMake reader, one file a line, in the order of the log; the depfile it
# feeds drops the repeated ones.
execute_process(COMMAND "${CMAKE_COMMAND}" -DPAGESTOW_READ_LOG=${SAMPLE}
  -DPAGESTOW_READ_LOG_OUT=${WORK}/cmake.txt -P "${GENERATE}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the CMake reader failed: ${status}")
endif()
file(STRINGS "${WORK}/cmake.txt" files)
list(REMOVE_DUPLICATES files)
string(REPLACE ";" "\n" files "${files}")
check("the CMake reader" "${files}\n")

# The awk reader of the Make snippet: the depfile's prerequisites, after the
# stamp's rule line, each "  <dir>/<file>" with the make escapes undone.
execute_process(COMMAND "${MAKE}" -s -f "${CMAKE_CURRENT_LIST_DIR}/readers.mk" "SNIPPET=${SNIPPET}"
    "OUT=${WORK}/site.c" "DIR=web" "LOG=${SAMPLE}" depfile
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE depfile)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the Make snippet's reader failed: ${status}\n${depfile}")
endif()
# The line continuations first: a '\' before the ';' of a list would escape it.
string(REPLACE " \\\n" "\n" depfile "${depfile}")
string(REPLACE "\n" ";" lines "${depfile}")
set(files "")
foreach(line IN LISTS lines)
  if(line MATCHES "^  web/(.*)$")
    set(file "${CMAKE_MATCH_1}")
    string(REPLACE "\\ " " " file "${file}")
    string(REPLACE "\\#" "#" file "${file}")
    string(REPLACE "$$" "$" file "${file}")
    string(APPEND files "${file}\n")
  endif()
endforeach()
check("the Make snippet's reader" "${files}")
