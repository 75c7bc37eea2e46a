# The CMake reader of a folder with the default rules, as DIRECTORY RECURSE
# walks it: writes its entries "<name>,<servlet>[,<flags>]" to OUT, one a line.
#   cmake -DRULES=<pagestow_rules.cmake> -DDIR=<folder> -DOUT=<file> -P walk.cmake
cmake_minimum_required(VERSION 3.16)
include("${RULES}")
set(fn "the walk test")
__pagestow_walk_folder(found "${DIR}" TRUE)
__pagestow_default_rules(rules)
__pagestow_compile_rules("${rules}")
set(text "")
foreach(name IN LISTS found)
  __pagestow_rule_of(value "${name}")
  __pagestow_default_value_for_size(value "${value}" "${DIR}" "${name}")
  if(NOT value STREQUAL "-")
    string(APPEND text "${name},${value}\n")
  endif()
endforeach()
file(WRITE "${OUT}" "${text}")
