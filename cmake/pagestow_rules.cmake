# The rules of pagestow_add_resources()'s DIRECTORY: globs matched against a
# file's name below the folder, each list of globs with the servlet[,flags] of
# the files it matches, the first match winning; given as RULES or read from a
# rules file (RULES_FILE), whose text pagestow-serve and pagestow-check read too.
# Functions and macros named __pagestow_* are for internal use only.
include_guard(GLOBAL)

# The regular expression of one glob of RULES or EXCLUDE.
function(__pagestow_glob_regex out glob)
  set(re "")
  string(LENGTH "${glob}" length)
  set(i 0)
  while(i LESS length)
    string(SUBSTRING "${glob}" ${i} 3 three)
    string(SUBSTRING "${glob}" ${i} 1 c)
    math(EXPR i "${i} + 1")
    if(three STREQUAL "**/")
      string(APPEND re "(.*/)?")
      math(EXPR i "${i} + 2")
    elseif(three MATCHES "^\\*\\*")
      string(APPEND re ".*")
      math(EXPR i "${i} + 1")
    elseif(c STREQUAL "*")
      string(APPEND re "[^/]*")
    elseif(c STREQUAL "?")
      string(APPEND re "[^/]")
    elseif(c MATCHES "[][.+^$()|\\\\]")
      string(APPEND re "\\${c}")
    else()
      string(APPEND re "${c}")
    endif()
  endwhile()
  set(${out} "${re}" PARENT_SCOPE)
endfunction()

# One regular expression for the globs of a ;-list that hold no '/' (matched
# against a file's name after its last '/'), one for those that do (matched
# against its whole name relative to DIRECTORY); empty when there is none.
function(__pagestow_globs_regex out_base out_path globs)
  set(base "")
  set(path "")
  foreach(glob IN LISTS globs)
    if(glob STREQUAL "")
      continue()
    endif()
    __pagestow_glob_regex(re "${glob}")
    if(glob MATCHES "/")
      string(APPEND path "|${re}")
    else()
      string(APPEND base "|${re}")
    endif()
  endforeach()
  foreach(kind base path)
    if(NOT ${kind} STREQUAL "")
      string(SUBSTRING "${${kind}}" 1 -1 ${kind})
      set(${kind} "^(${${kind}})$")
    endif()
  endforeach()
  set(${out_base} "${base}" PARENT_SCOPE)
  set(${out_path} "${path}" PARENT_SCOPE)
endfunction()

# Whether the name (relative to DIRECTORY) matches the globs compiled into
# <prefix>_base and <prefix>_path.
macro(__pagestow_globs_match out prefix name)
  set(${out} FALSE)
  string(REGEX REPLACE "^.*/" "" __pagestow_base "${name}")
  if(NOT ${prefix}_base STREQUAL "" AND __pagestow_base MATCHES "${${prefix}_base}")
    set(${out} TRUE)
  elseif(NOT ${prefix}_path STREQUAL "" AND "${name}" MATCHES "${${prefix}_path}")
    set(${out} TRUE)
  endif()
endmacro()

# The globs of a list written with the rules file's separator (semicolon, the
# byte 1 here), each stripped, the empty ones left out.
function(__pagestow_split_globs out text semicolon)
  set(globs "")
  string(REPLACE "${semicolon}" ";" all_globs "${text}")
  foreach(glob IN LISTS all_globs)
    string(STRIP "${glob}" glob)
    if(NOT glob STREQUAL "")
      list(APPEND globs "${glob}")
    endif()
  endforeach()
  set(${out} "${globs}" PARENT_SCOPE)
endfunction()

# The RULES list of a rules file and its ignore lines: one line each,
# "<globs> <servlet>[,<flags>]" (the globs a ;-list, a blank before the servlet;
# servlet "-" leaves the files out), "<globs> device" (URLs the device serves
# itself, kept in RULES for __pagestow_compile_rules), or "ignore <kind> <globs>",
# which gives out_ignores an entry "<kind>:<glob>" for each glob; blank lines
# and lines that begin with '#' say nothing.
function(__pagestow_read_rules out out_ignores file)
  file(READ "${file}" text)
  # The ';' of the glob lists are kept apart from the list of lines.
  string(ASCII 1 semicolon)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(rules "")
  set(ignores "")
  set(any_rule FALSE)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(line MATCHES "^ignore([ \t]|$)")
      set(globs "")
      set(kind "")
      if(line MATCHES "^ignore[ \t]+([^ \t]+)[ \t]+(.*)$")
        set(kind "${CMAKE_MATCH_1}")
        __pagestow_split_globs(globs "${CMAKE_MATCH_2}" "${semicolon}")
      endif()
      if(globs STREQUAL "")
        string(REPLACE "${semicolon}" ";" line "${line}")
        message(FATAL_ERROR "${file}:${number}: an ignore line is \"ignore\", the kind of warning and the "
          "globs of the files, not \"${line}\"")
      endif()
      if(NOT kind MATCHES "^[a-z0-9-]+$")
        message(FATAL_ERROR "${file}:${number}: \"${kind}\" is no kind of warning (lower-case letters, "
          "digits and '-')")
      endif()
      foreach(glob IN LISTS globs)
        list(APPEND ignores "${kind}:${glob}")
      endforeach()
      continue()
    endif()
    set(globs "")
    if(line MATCHES "^(.*[^ \t])[ \t]+([^ \t]+)$")
      set(value "${CMAKE_MATCH_2}")
      __pagestow_split_globs(globs "${CMAKE_MATCH_1}" "${semicolon}")
    endif()
    if(globs STREQUAL "")
      string(REPLACE "${semicolon}" ";" line "${line}")
      message(FATAL_ERROR "${file}:${number}: a rule is globs (separated by semicolons), a blank and "
        "servlet[,flags], not \"${line}\"")
    endif()
    if(value MATCHES "^,")
      message(FATAL_ERROR "${file}:${number}: the rule names no servlet before its flags")
    endif()
    if(value MATCHES "^[^,]*,$")
      message(FATAL_ERROR "${file}:${number}: the rule's flags after its comma are empty, which would give "
        "\"()\" in the generated source")
    endif()
    string(REPLACE ";" "\\;" globs "${globs}")
    list(APPEND rules "${globs}" "${value}")
    if(NOT value STREQUAL "device")
      set(any_rule TRUE)
    endif()
  endforeach()
  if(NOT any_rule)
    message(FATAL_ERROR "${file}: no rule")
  endif()
  set(${out} "${rules}" PARENT_SCOPE)
  set(${out_ignores} "${ignores}" PARENT_SCOPE)
endfunction()

# Compiles the RULES list into rule_count and rule_<n>_base, rule_<n>_path and
# rule_<n>_value in the caller's scope (value "-": the files are left out), and
# the globs of the pairs whose value is "device" into device_urls (reads fn).
function(__pagestow_compile_rules rules)
  set(count 0)
  set(device "")
  set(rule_globs "")
  foreach(item IN LISTS rules)
    if(rule_globs STREQUAL "")
      set(rule_globs "${item}")
      if(rule_globs STREQUAL "")
        message(FATAL_ERROR "${fn}: RULES holds an empty glob list")
      endif()
    elseif(item STREQUAL "device")
      list(APPEND device ${rule_globs})
      set(rule_globs "")
    else()
      __pagestow_globs_regex(base path "${rule_globs}")
      set(rule_${count}_base "${base}" PARENT_SCOPE)
      set(rule_${count}_path "${path}" PARENT_SCOPE)
      set(rule_${count}_value "${item}" PARENT_SCOPE)
      math(EXPR count "${count} + 1")
      set(rule_globs "")
    endif()
  endforeach()
  if(NOT rule_globs STREQUAL "")
    message(FATAL_ERROR "${fn}: RULES ends with the globs \"${rule_globs}\" and no servlet after them")
  endif()
  set(rule_count ${count} PARENT_SCOPE)
  set(device_urls "${device}" PARENT_SCOPE)
endfunction()

# The servlet[,flags] of the first compiled rule that matches the name
# (relative to DIRECTORY); empty when none does.
function(__pagestow_rule_of out name)
  set(rule 0)
  while(rule LESS rule_count)
    __pagestow_globs_match(matched rule_${rule} "${name}")
    if(matched)
      set(${out} "${rule_${rule}_value}" PARENT_SCOPE)
      return()
    endif()
    math(EXPR rule "${rule} + 1")
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The default rules compress a text asset only when its file holds this many
# bytes more than its name is long, as pagestow-serve and pagestow-check do
# (compressed_beyond_name): gzip's header, name and trailer make a smaller one
# larger.
set(__pagestow_compressed_beyond_name 256)
set(__pagestow_compressed_value "file_servlet,FLAG_CACHE|GZIP")

# The default rules, as a RULES list, made from the table of resource kinds
# (resource_kinds.txt beside this file), as pagestow-serve and pagestow-check
# make theirs: pages, the kinds left out, the compressed text assets, the rest.
# A file of the compressed rule too small for gzip to make it smaller takes the
# value without GZIP (__pagestow_default_value_for_size).
set(__pagestow_kinds_table "${CMAKE_CURRENT_LIST_DIR}/resource_kinds.txt")
function(__pagestow_default_rules out)
  file(STRINGS "${__pagestow_kinds_table}" rows REGEX "^[^#]")
  set(pages "")
  set(omitted "")
  set(compressed "")
  foreach(row IN LISTS rows)
    if(NOT row MATCHES "^([^ \t]+)[ \t]+[^ \t]+[ \t]+([^ \t]+)[ \t]+[^ \t]+[ \t]+([^ \t]+)[ \t]+[^ \t]+[ \t]*$")
      continue()
    endif()
    set(glob "*.${CMAKE_MATCH_1}")
    if(CMAKE_MATCH_2 STREQUAL "page")
      list(APPEND pages "${glob}")
    elseif(CMAKE_MATCH_2 STREQUAL "omit")
      list(APPEND omitted "${glob}")
    elseif(CMAKE_MATCH_3 STREQUAL "yes")
      list(APPEND compressed "${glob}")
    endif()
  endforeach()
  set(rules "")
  foreach(pair "pages;page_servlet" "omitted;-" "compressed;${__pagestow_compressed_value}")
    list(GET pair 0 globs)
    list(GET pair 1 value)
    string(REPLACE ";" "\\;" globs "${${globs}}")
    list(APPEND rules "${globs}" "${value}")
  endforeach()
  list(APPEND rules "*" "file_servlet,FLAG_CACHE")
  set(${out} "${rules}" PARENT_SCOPE)
endfunction()

# The value a file (name, below folder) takes from the default rules when its
# rule gave value: the compressed rule's value without GZIP for a file smaller
# than __pagestow_compressed_beyond_name and its name's length.
function(__pagestow_default_value_for_size out value folder name)
  if(value STREQUAL __pagestow_compressed_value)
    file(SIZE "${folder}/${name}" size)
    string(LENGTH "${name}" length)
    math(EXPR least "${__pagestow_compressed_beyond_name} + ${length}")
    if(size LESS least)
      string(REPLACE "|GZIP" "" value "${value}")
    endif()
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Whether a file or folder of this name is left out of a folder, as the folder
# command leaves it out: hidden (".name"), an editor's backup ("name~",
# "name.bak", "#name#") or swap file ("name.swp", "name.swo", "name.swx").
macro(__pagestow_left_out_name out name)
  if("${name}" MATCHES "^(\\.|.*~$|#.*#$|.*\\.(bak|swp|swo|swx)$)")
    set(${out} TRUE)
  else()
    set(${out} FALSE)
  endif()
endmacro()

# The regular files below dir, relative to it, sorted by their bytes, as the
# folder command walks a folder: names left out as __pagestow_left_out_name
# says, a symbolic link followed while its target lies inside dir, a link back
# into a folder that holds it left out; without recurse only the files in dir
# itself. Each folder is searched with CONFIGURE_DEPENDS, so that a file added
# or removed configures again.
function(__pagestow_walk_folder out dir recurse)
  get_filename_component(root "${dir}" REALPATH)
  set(__pagestow_walked "")
  __pagestow_walk_into("${dir}" "" "${root}" "${recurse}")
  list(SORT __pagestow_walked)
  set(${out} "${__pagestow_walked}" PARENT_SCOPE)
endfunction()

# One folder of __pagestow_walk_folder: appends to __pagestow_walked of the
# caller; open is the list of the real paths of the folders being read.
function(__pagestow_walk_into folder prefix open recurse)
  list(GET open 0 root)
  set(depends CONFIGURE_DEPENDS)
  if(CMAKE_SCRIPT_MODE_FILE)
    set(depends "")  # a script (the walk's test) has no build to check the search
  endif()
  file(GLOB entries LIST_DIRECTORIES true RELATIVE "${folder}" ${depends} "${folder}/*")
  list(SORT entries)
  foreach(name IN LISTS entries)
    __pagestow_left_out_name(left_out "${name}")
    if(left_out)
      continue()
    endif()
    set(path "${folder}/${name}")
    get_filename_component(real "${path}" REALPATH)
    if(IS_SYMLINK "${path}")
      string(FIND "${real}/" "${root}/" at)
      if(NOT EXISTS "${real}" OR NOT at EQUAL 0)
        continue()
      endif()
    endif()
    if(IS_DIRECTORY "${real}")
      if(recurse AND NOT real IN_LIST open)
        __pagestow_walk_into("${path}" "${prefix}${name}/" "${open};${real}" "${recurse}")
      endif()
    else()
      list(APPEND __pagestow_walked "${prefix}${name}")
    endif()
  endforeach()
  set(__pagestow_walked "${__pagestow_walked}" PARENT_SCOPE)
endfunction()
