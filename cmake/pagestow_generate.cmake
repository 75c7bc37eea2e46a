# One pagestow run of pagestow_add_resources(), as `cmake -P` at build time:
#
#   PAGESTOW_PROGRAM  the program
#   PAGESTOW_OUTPUT   the generated source
#   PAGESTOW_ARGS     the script with the run's arguments (pagestow_run_tool)
#   PAGESTOW_STAMP    touched after every successful run
#   PAGESTOW_DEPFILE  optional: where to list the include files the run read,
#   PAGESTOW_DEPFILE_TARGET   and the name of the rule's output in that list
#   PAGESTOW_CHECK_PROGRAM    pagestow-check, when the arguments script holds
#                     pagestow_run_check (BUDGET, MANIFEST or CHECK)
#
# The program writes a new file beside the output; the output is replaced only
# when the bytes differ, so an unchanged result leaves it (and what is compiled
# from it) alone. The program's messages are shown only when it fails.
cmake_minimum_required(VERSION 3.16)

# The files named by the run's include directives, in order, each after
# prefix (the input directory and '/'): each directive
# that the run carried out printed
#   "\n\rfunction '<command>' p1=<file> p2=<section>\n\r"
# before it opened <file> in the input directory.
function(pagestow_log_includes out log prefix)
  set(files "")
  set(rest "${log}")
  while(TRUE)
    string(FIND "${rest}" "function '" at)
    if(at EQUAL -1)
      break()
    endif()
    math(EXPR at "${at} + 10")
    string(SUBSTRING "${rest}" ${at} -1 rest)
    string(FIND "${rest}" "' p1=" at)
    if(at EQUAL -1)
      break()
    endif()
    math(EXPR at "${at} + 5")
    string(SUBSTRING "${rest}" ${at} -1 rest)
    string(FIND "${rest}" " p2=" at)
    if(at EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${rest}" 0 ${at} file)
    string(SUBSTRING "${rest}" ${at} -1 rest)
    list(APPEND files "${prefix}${file}")
  endwhile()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# For the test that holds every reader of the progress lines against one
# sample log: -DPAGESTOW_READ_LOG=<log> -DPAGESTOW_READ_LOG_OUT=<file> writes
# the include files the log names into <file>, one a line, and does nothing else.
if(DEFINED PAGESTOW_READ_LOG)
  file(READ "${PAGESTOW_READ_LOG}" log)
  pagestow_log_includes(files "${log}" "")
  set(text "")
  foreach(file IN LISTS files)
    string(APPEND text "${file}\n")
  endforeach()
  file(WRITE "${PAGESTOW_READ_LOG_OUT}" "${text}")
  return()
endif()

foreach(var PAGESTOW_PROGRAM PAGESTOW_OUTPUT PAGESTOW_ARGS PAGESTOW_STAMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pagestow_generate.cmake: ${var} is not set")
  endif()
endforeach()

include("${PAGESTOW_ARGS}")

get_filename_component(state_dir "${PAGESTOW_ARGS}" DIRECTORY)
get_filename_component(pagestow_work_dir "${PAGESTOW_OUTPUT}" DIRECTORY)
get_filename_component(output_name "${PAGESTOW_OUTPUT}" NAME)
# The program is run in the output's directory with a bare file name: whether
# the text gets its include and namespace lines depends on ".cpp" in that name
# alone, not on the directories above it.
set(pagestow_program "${PAGESTOW_PROGRAM}")
set(pagestow_temp_name "${output_name}.new")
set(pagestow_log "${state_dir}/run.log")
set(new_output "${pagestow_work_dir}/${pagestow_temp_name}")
file(MAKE_DIRECTORY "${pagestow_temp_dir}")

pagestow_run_tool()

if(NOT pagestow_result EQUAL 0)
  if(CMAKE_VERSION VERSION_LESS 3.18)
    file(READ "${pagestow_log}" log)
    message("${log}")
  else()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E cat "${pagestow_log}")
  endif()
  file(REMOVE "${new_output}" "${pagestow_log}")
  message(FATAL_ERROR "pagestow failed (${pagestow_result}) writing ${PAGESTOW_OUTPUT}")
endif()

# The check of the new source: its warnings are shown, and a failure (over the
# budget, or warnings under CHECK) leaves the previous source in place.
if(COMMAND pagestow_run_check)
  if(NOT DEFINED PAGESTOW_CHECK_PROGRAM)
    message(FATAL_ERROR "pagestow_generate.cmake: PAGESTOW_CHECK_PROGRAM is not set")
  endif()
  set(pagestow_check_program "${PAGESTOW_CHECK_PROGRAM}")
  pagestow_run_check()
  if(NOT pagestow_check_result EQUAL 0 OR NOT pagestow_check_output MATCHES "^[0-9]+ resources?, 0 warnings\n$")
    string(REGEX REPLACE "\n$" "" pagestow_check_output "${pagestow_check_output}")
    message("${pagestow_check_output}")
  endif()
  if(NOT pagestow_check_result EQUAL 0)
    file(REMOVE "${new_output}" "${pagestow_log}")
    message(FATAL_ERROR "pagestow-check failed (${pagestow_check_result}) for ${PAGESTOW_OUTPUT}")
  endif()
endif()

# A path as a make rule's prerequisite: blanks, '#' and '$' escaped.
function(depfile_word out path)
  string(REPLACE "$" "$$" path "${path}")
  string(REPLACE "#" "\\#" path "${path}")
  string(REPLACE " " "\\ " path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

if(DEFINED PAGESTOW_DEPFILE)
  if(NOT DEFINED PAGESTOW_DEPFILE_TARGET)
    set(PAGESTOW_DEPFILE_TARGET "${PAGESTOW_STAMP}")
  endif()
  file(READ "${pagestow_log}" log)
  pagestow_log_includes(includes "${log}" "${pagestow_input_dir}/")
  # The arguments file leads the list, so the list is never empty: a depfile
  # without prerequisites is dropped on its way to some build tools, which then
  # rerun the step every time.
  list(INSERT includes 0 "${PAGESTOW_ARGS}")
  list(REMOVE_DUPLICATES includes)
  depfile_word(text "${PAGESTOW_DEPFILE_TARGET}")
  string(APPEND text ":")
  foreach(path IN LISTS includes)
    depfile_word(word "${path}")
    string(APPEND text " \\\n  ${word}")
  endforeach()
  file(WRITE "${PAGESTOW_DEPFILE}" "${text}\n")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${new_output}" "${PAGESTOW_OUTPUT}"
  RESULT_VARIABLE copied)
file(REMOVE "${new_output}" "${pagestow_log}")
if(NOT copied EQUAL 0)
  message(FATAL_ERROR "pagestow: cannot write ${PAGESTOW_OUTPUT}")
endif()
file(TOUCH "${PAGESTOW_STAMP}")
