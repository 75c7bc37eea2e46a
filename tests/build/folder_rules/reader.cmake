# The CMake reader of rules files held against the shared sample: each name of
# expected.txt must take the servlet[,flags] written beside it, as it does for
# pagestow-serve's and pagestow-check's reader.
#   cmake -DRULES=<pagestow_rules.cmake> -DSAMPLE=<sample.rules> -DEXPECTED=<expected.txt> -P reader.cmake
cmake_minimum_required(VERSION 3.16)
include("${RULES}")
set(fn "the rules test")

__pagestow_read_rules(rules "${SAMPLE}")
__pagestow_compile_rules("${rules}")
file(STRINGS "${EXPECTED}" lines)
set(failures "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([^ ]+) ([^ ]+)$")
    message(FATAL_ERROR "expected.txt: \"${line}\" is not \"<name> <servlet>[,<flags>]\"")
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(expected "${CMAKE_MATCH_2}")
  __pagestow_rule_of(value "${name}")
  if(NOT value STREQUAL expected)
    string(APPEND failures "  ${name}: ${value}, not ${expected}\n")
  endif()
endforeach()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "the rules of the sample give\n${failures}")
endif()

