# pagestow_add_resources(): turn resource files into a generated source of a target.
#
#   pagestow_add_resources(<target> OUTPUT <file>
#     [INPUT_DIR <dir>] [PREFIX <text>] [URL_ROOT <root>] [SERVLET <servlet>[,<flags>]]
#     [HEADER <header>] [TEMP_DIR <dir>] [KEEP_PATH] [FORCE_METADATA] [PER_FILE]
#     [FILES <name>[,<servlet>[,<flags>]]...]
#     [DIRECTORY <dir> [RECURSE] [EXCLUDE <glob>...]
#      [RULES <globs> <servlet>[,<flags>] [<globs> <servlet>[,<flags>]]... | RULES_FILE <file>]]
#     [DEPENDS <file>...] [BUDGET <bytes>] [MANIFEST <file>] [CHECK]
#     [COMPARE <base manifest> [MAX_GROWTH <bytes>|<percent>%]] [TREEMAP <file.svg>] [MARKDOWN <file.md>]
#     [IGNORE <kind>[:<glob>]...])
#
# The source is written at build time by pagestow and is rewritten only when its
# bytes change, so a touched resource whose output stays the same recompiles
# nothing. Include files named by include directives are found from the run
# itself (a depfile) wherever the generator supports one; list other inputs the
# run cannot see under DEPENDS.
#
#   OUTPUT      the generated file, relative to the current binary directory.
#               A name containing ".cpp" is a complete C++ source (include lines
#               and namespace lines) and is compiled as part of <target>. Any
#               other name (web.c) is a fragment: it is not compiled by itself,
#               its directory is added to the target's include path, and a source
#               of the target includes it inside the framework's namespace.
#   INPUT_DIR   the directory the resource names and include files are read from
#               (default: the current source directory); never part of a URL.
#   PREFIX      put before every generated identifier; must be able to begin a
#               C identifier.
#   URL_ROOT    put, with one '/', before every URL; URL_ROOT "" gives "/name".
#   SERVLET     servlet and optional servlet flags of every resource that names
#               no servlet of its own.
#   HEADER      the second include line of a ".cpp" output.
#   TEMP_DIR    where gzip's temporary files go, relative to the current binary
#               directory (default: a directory of its own next to the output).
#   KEEP_PATH   keep the directories of a name in its URL.
#   FORCE_METADATA  take every resource's servlet and flags from its metadata
#               comment.
#   PER_FILE    one generated source per resource: OUTPUT web.cpp gives web_0.cpp,
#               web_1.cpp, ... in the order of FILES (".cpp" outputs only). BUDGET,
#               MANIFEST, CHECK and the review options then check the whole set
#               in one more run (web_all.cpp, not compiled).
#   FILES       the resources, relative to INPUT_DIR, each optionally followed by
#               its servlet and flags: "index.html,page_servlet,FLAG_CACHE".
#   DIRECTORY   every file in <dir> (with RECURSE: below it) becomes a resource,
#               named relative to <dir>, in sorted order after the FILES. <dir> is
#               the input directory as well (INPUT_DIR, if given, must be the same):
#               FILES and include files are read from it too, and a file that
#               FILES names is not added a second time. Files added or removed
#               are picked up by the next build, without a manual CMake run.
#               Hidden files and folders, editors' backups and swap files are
#               left out, and a symbolic link is followed while it stays inside
#               <dir>, as pagestow-serve DIR and pagestow-check DIR do.
#   EXCLUDE     globs of files of DIRECTORY to leave out.
#   RULES       pairs of a ;-list of globs and the servlet[,flags] of the files
#               matching one of them; a file takes the first rule that matches
#               and stops the configure step when none does. In a glob '*'
#               matches anything but '/', '**' anything, '?' one character but
#               '/'; a glob without '/' is matched against the file's name, one
#               with '/' against its whole name relative to DIRECTORY. Servlet
#               "-" leaves the files out. Without RULES or RULES_FILE, the
#               default rules of pagestow-serve DIR.
#   DEPENDS     further files whose change should regenerate the output.
#   BUDGET      the most bytes the resources may embed together: a build step
#               that writes more fails, naming the largest resources.
#   MANIFEST    a JSON file, relative to the current binary directory, written
#               with the source: every resource with its URL, servlet, flags,
#               sizes, content type, include files and the SHA-256 of its bytes.
#   CHECK       warnings of pagestow-check fail the build step; without CHECK
#               (but with BUDGET or MANIFEST) they are only shown.
#               BUDGET, MANIFEST and CHECK run pagestow-check on the new source
#               in the same build step; BUDGET and MANIFEST need one output (no
#               PER_FILE).
#   COMPARE     the manifest of a base build (relative to the current binary
#               directory): the Markdown and the picture show what changed
#               against it, and the step reruns when it changes.
#   MAX_GROWTH  the most the embedded bytes may grow against COMPARE, in bytes
#               (4096) or percent (2.5%): a step that grows more fails, naming
#               the largest growers.
#   TREEMAP     an SVG picture of the resources, relative to the current binary
#               directory: a rectangle per resource, its area its embedded size.
#   MARKDOWN    the report as Markdown for a review comment, relative to the
#               current binary directory.
#               These four run pagestow-check like BUDGET and need one output.
#   IGNORE      kinds of warning the check accepts, each <kind> or <kind>:<glob>
#               (pagestow-check --ignore): counted as ignored, not shown, and
#               not failing the step under CHECK; a RULES_FILE's ignore lines
#               count alike.
#
# The program is the target pagestow when the pagestow sources were added with
# add_subdirectory(), else the imported pagestow::pagestow of find_package(pagestow).

include_guard(GLOBAL)

# Functions and macros named __pagestow_* are for internal use only.

# Recorded with the function below: write depfiles in absolute paths, transformed
# by the generator as it needs.
if(POLICY CMP0116)
  cmake_policy(SET CMP0116 NEW)
endif()
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)

set_property(GLOBAL PROPERTY pagestow_generate_script
  "${CMAKE_CURRENT_LIST_DIR}/pagestow_generate.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/pagestow_check.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/pagestow_rules.cmake")

# The text as one CMake bracket argument, whatever it holds.
function(__pagestow_bracket out text)
  set(eq "=")
  while(text MATCHES "]${eq}]")
    string(APPEND eq "=")
  endwhile()
  set(${out} "[${eq}[${text}]${eq}]" PARENT_SCOPE)
endfunction()

# Refuses at configure time the texts that would make the generated source
# ill-formed; pagestow itself writes them as they are.
function(__pagestow_check_text what text)
  if(text MATCHES "[\"\\\\]")
    message(FATAL_ERROR "pagestow_add_resources: ${what} \"${text}\" holds a double quote or a "
      "backslash, which would end up unescaped inside the URL string of the generated source")
  endif()
endfunction()

# The URL pagestow gives a resource name: the name after its last '/' or '\'
# (the whole name with '\' turned into '/' under KEEP_PATH), after the root and
# one '/' when there is a root.
function(__pagestow_url out name keep_path has_root root)
  if(keep_path)
    string(REPLACE "\\" "/" url "${name}")
  else()
    string(REGEX REPLACE "^.*[/\\\\]" "" url "${name}")
  endif()
  if(has_root)
    set(url "${root}/${url}")
  endif()
  set(${out} "${url}" PARENT_SCOPE)
endfunction()

# The entries "<name>,<servlet>[,<flags>]" of the files of DIRECTORY, sorted,
# each with the servlet and flags of the first rule it matches; reads the
# caller's arguments (arg_*), directory and fn.
function(__pagestow_directory_entries out)
  if(NOT IS_DIRECTORY "${directory}")
    message(FATAL_ERROR "${fn}: DIRECTORY \"${arg_DIRECTORY}\" is not a directory")
  endif()
  if(directory MATCHES "[][*?]")
    message(FATAL_ERROR "${fn}: DIRECTORY \"${arg_DIRECTORY}\" holds '[', ']', '*' or '?', "
      "which the search for its files would take as a pattern")
  endif()
  if(DEFINED arg_RULES_FILE)
    if(arg_RULES)
      message(FATAL_ERROR "${fn}: RULES and RULES_FILE both give the rules: keep one of them")
    endif()
    get_filename_component(rules_file "${arg_RULES_FILE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${rules_file}")
    __pagestow_read_rules(arg_RULES rules_ignores "${rules_file}")
    # For the check, with IGNORE.
    set(rules_ignores "${rules_ignores}" PARENT_SCOPE)
  endif()
  set(default_rules FALSE)
  if(NOT arg_RULES)
    __pagestow_default_rules(arg_RULES)
    set(default_rules TRUE)
  endif()
  __pagestow_compile_rules("${arg_RULES}")
  __pagestow_globs_regex(exclude_base exclude_path "${arg_EXCLUDE}")

  # A file that FILES names keeps the servlet and flags given there.
  set(listed "")
  foreach(entry IN LISTS arg_FILES)
    string(REGEX REPLACE ",.*" "" name "${entry}")
    list(APPEND listed "${name}")
  endforeach()

  # The files the folder command embeds too, in its order; the build checks
  # each folder's search again and reruns CMake when a file came or went.
  __pagestow_walk_folder(found "${directory}" "${arg_RECURSE}")
  set(entries "")
  foreach(name IN LISTS found)
    if(name IN_LIST listed)
      continue()
    endif()
    __pagestow_globs_match(excluded exclude "${name}")
    if(excluded)
      continue()
    endif()
    __pagestow_rule_of(value "${name}")
    if(value STREQUAL "-")
      continue()
    endif()
    if(name MATCHES ",")
      message(FATAL_ERROR "${fn}: file \"${name}\" of DIRECTORY \"${arg_DIRECTORY}\" holds a comma, "
        "where pagestow would end its name")
    endif()
    if(default_rules)
      # Decided at configure time: a small file that grows is checked again
      # when it changes, a large one that shrinks at the next configure.
      __pagestow_default_value_for_size(small_value "${value}" "${directory}" "${name}")
      if(NOT small_value STREQUAL value)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${directory}/${name}")
        set(value "${small_value}")
      endif()
    endif()
    if(NOT value STREQUAL "")
      list(APPEND entries "${name},${value}")
    else()
      message(FATAL_ERROR "${fn}: file \"${name}\" of DIRECTORY \"${arg_DIRECTORY}\" matches no "
        "rule of RULES (add a rule for it or EXCLUDE it)")
    endif()
  endforeach()
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

# The parts of pagestow_add_resources(), in the order it calls them. Each reads
# the caller's parsed arguments (arg_*), the function name (fn) and the values
# named in its comment.

# Stops the configure step at arguments that are missing, unknown or out of place,
# and at texts that would make the generated source ill-formed (reads has_url_root).
function(__pagestow_check_arguments target)
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${fn}: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(arg_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "${fn}: no value after ${arg_KEYWORDS_MISSING_VALUES}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "${fn}: \"${target}\" is not a target")
  endif()
  if(NOT DEFINED arg_OUTPUT OR arg_OUTPUT STREQUAL "")
    message(FATAL_ERROR "${fn}: OUTPUT is required")
  endif()
  if(NOT arg_FILES AND NOT DEFINED arg_DIRECTORY)
    message(FATAL_ERROR "${fn}: FILES names no resource")
  endif()
  if(NOT DEFINED arg_DIRECTORY)
    foreach(keyword RECURSE EXCLUDE RULES RULES_FILE)
      if(arg_${keyword})
        message(FATAL_ERROR "${fn}: ${keyword} belongs to a DIRECTORY, and there is none")
      endif()
    endforeach()
  endif()

  # Checks of the texts that reach the generated source.
  if(has_url_root)
    __pagestow_check_text(URL_ROOT "${arg_URL_ROOT}")
  endif()
  if(DEFINED arg_PREFIX AND NOT arg_PREFIX MATCHES "^([A-Za-z_][A-Za-z0-9_]*)?$")
    message(FATAL_ERROR "${fn}: PREFIX \"${arg_PREFIX}\" cannot begin a C identifier "
      "(use letters, digits and '_', not starting with a digit)")
  endif()
  if(DEFINED arg_HEADER AND arg_HEADER MATCHES "[\"\n]")
    message(FATAL_ERROR "${fn}: HEADER \"${arg_HEADER}\" holds a double quote or a line break")
  endif()
  if(DEFINED arg_SERVLET AND NOT arg_FORCE_METADATA AND arg_SERVLET MATCHES "^(,|$)")
    message(FATAL_ERROR "${fn}: SERVLET \"${arg_SERVLET}\" names an empty servlet")
  endif()
  if(DEFINED arg_SERVLET AND arg_SERVLET MATCHES "^[^,]*,$")
    message(FATAL_ERROR "${fn}: SERVLET \"${arg_SERVLET}\" has an empty flags text after its "
      "comma, which would give \"()\" in the generated source")
  endif()
endfunction()

# The input directory (DIRECTORY is one) and every entry
# "<name>[,<servlet>[,<flags>]]": the FILES, then the files of DIRECTORY.
function(__pagestow_collect_entries out_input_dir out_entries)
  if(DEFINED arg_INPUT_DIR AND NOT arg_INPUT_DIR STREQUAL "")
    get_filename_component(input_dir "${arg_INPUT_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  else()
    set(input_dir "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  set(all_entries "${arg_FILES}")
  if(DEFINED arg_DIRECTORY)
    get_filename_component(directory "${arg_DIRECTORY}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(DEFINED arg_INPUT_DIR AND NOT input_dir STREQUAL directory)
      message(FATAL_ERROR "${fn}: INPUT_DIR \"${arg_INPUT_DIR}\" is not DIRECTORY "
        "\"${arg_DIRECTORY}\", which is the input directory as well")
    endif()
    set(input_dir "${directory}")
    __pagestow_directory_entries(dir_entries)
    set(rules_ignores "${rules_ignores}" PARENT_SCOPE)
    list(APPEND all_entries ${dir_entries})
    if(NOT all_entries)
      message(FATAL_ERROR "${fn}: DIRECTORY \"${arg_DIRECTORY}\" holds no file and FILES names none")
    endif()
  endif()
  set(${out_input_dir} "${input_dir}" PARENT_SCOPE)
  set(${out_entries} "${all_entries}" PARENT_SCOPE)
endfunction()

# The resource name of each entry, after the checks of the entry: its servlet and
# flags fields, and a name the tool takes as it reads.
function(__pagestow_entry_names out entries)
  set(names "")
  foreach(entry IN LISTS entries)
    string(FIND "${entry}" "," comma)
    if(comma EQUAL -1)
      set(name "${entry}")
    else()
      string(SUBSTRING "${entry}" 0 ${comma} name)
      math(EXPR after "${comma} + 1")
      string(SUBSTRING "${entry}" ${after} -1 rest)
      if(NOT arg_FORCE_METADATA AND rest MATCHES "^(,|$)")
        message(FATAL_ERROR "${fn}: resource \"${entry}\" names an empty servlet")
      endif()
      if(NOT arg_FORCE_METADATA AND rest MATCHES "^[^,]*,$")
        message(FATAL_ERROR "${fn}: resource \"${entry}\" has an empty flags text after its "
          "second comma, which would give \"()\" in the generated source")
      endif()
    endif()
    if(name STREQUAL "")
      message(FATAL_ERROR "${fn}: FILES holds an empty resource name")
    endif()
    __pagestow_check_text("resource name" "${name}")
    if(name MATCHES "^-")
      message(FATAL_ERROR "${fn}: resource name \"${name}\" begins with '-', "
        "which pagestow would read as an option")
    endif()
    if(IS_ABSOLUTE "${name}")
      message(FATAL_ERROR "${fn}: resource name \"${name}\" is absolute, "
        "name resources relative to INPUT_DIR")
    endif()
    list(APPEND names "${name}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Two resources under one URL: the server would find only one of them (reads
# has_url_root).
function(__pagestow_check_urls names)
  set(urls "")
  foreach(name IN LISTS names)
    __pagestow_url(url "${name}" "${arg_KEEP_PATH}" ${has_url_root} "${arg_URL_ROOT}")
    list(FIND urls "${url}" at)
    if(NOT at EQUAL -1)
      list(GET names ${at} first)
      set(why "")
      if(NOT arg_KEEP_PATH)
        set(why " (a URL keeps only the name after the last '/' unless KEEP_PATH is given)")
      endif()
      message(FATAL_ERROR "${fn}: resources \"${first}\" and \"${name}\" both get the URL "
        "\"${url}\"${why}")
    endif()
    list(APPEND urls "${url}")
  endforeach()
endfunction()

# The program's target, and what a run depends on for it: the target, or the
# file of an imported one.
function(__pagestow_program out_program out_depends)
  if(TARGET pagestow::pagestow)
    get_target_property(program pagestow::pagestow ALIASED_TARGET)
    if(NOT program)
      set(program pagestow::pagestow)
    endif()
  elseif(TARGET pagestow)
    set(program pagestow)
  else()
    message(FATAL_ERROR "${fn}: no pagestow program: add the pagestow sources with "
      "add_subdirectory() or call find_package(pagestow) first")
  endif()
  get_target_property(program_imported ${program} IMPORTED)
  if(program_imported)
    set(${out_depends} "$<TARGET_FILE:${program}>" PARENT_SCOPE)
  else()
    set(${out_depends} ${program} PARENT_SCOPE)
  endif()
  set(${out_program} ${program} PARENT_SCOPE)
endfunction()

# Whether the generator takes a depfile from a custom command: Ninja always,
# Makefiles from CMake 3.20, Xcode and Visual Studio from 3.21. Elsewhere only
# the listed files count.
function(__pagestow_use_depfile out)
  set(use_depfile FALSE)
  if(CMAKE_GENERATOR MATCHES "Ninja")
    set(use_depfile TRUE)
  elseif(CMAKE_GENERATOR MATCHES "Makefiles" AND NOT CMAKE_VERSION VERSION_LESS 3.20)
    set(use_depfile TRUE)
  elseif(CMAKE_GENERATOR MATCHES "Xcode|Visual Studio" AND NOT CMAKE_VERSION VERSION_LESS 3.21)
    set(use_depfile TRUE)
  endif()
  set(${out} ${use_depfile} PARENT_SCOPE)
endfunction()

# The options shared by every run of one call.
function(__pagestow_run_options out input_dir)
  set(options -d "${input_dir}")
  if(DEFINED arg_PREFIX AND NOT arg_PREFIX STREQUAL "")
    list(APPEND options -p "${arg_PREFIX}")
  endif()
  if(DEFINED arg_HEADER AND NOT arg_HEADER STREQUAL "")
    list(APPEND options -i "${arg_HEADER}")
  endif()
  if(arg_KEEP_PATH)
    list(APPEND options -k)
  endif()
  if(arg_FORCE_METADATA)
    list(APPEND options -f)
  endif()
  if(DEFINED arg_SERVLET AND NOT arg_SERVLET STREQUAL "")
    list(APPEND options -s "${arg_SERVLET}")
  endif()
  set(${out} "${options}" PARENT_SCOPE)
endfunction()

# One run of pagestow that writes run_output from the entries run_entries (whose
# names are run_names), and its place in the target (reads input_dir, output_dir,
# complete_source, options, has_url_root, program, program_depends, use_depfile and
# the check_* values of __pagestow_check_settings). With compiled FALSE the
# output is only checked: the target depends on the run, and does not compile
# what it writes.
function(__pagestow_add_run target run_output run_entries run_names compiled)
  get_filename_component(run_name "${run_output}" NAME)
  set(state "${output_dir}/${run_name}.pagestow")

  if(DEFINED arg_TEMP_DIR AND NOT arg_TEMP_DIR STREQUAL "")
    get_filename_component(temp_dir "${arg_TEMP_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  else()
    set(temp_dir "${state}/tmp")
  endif()

  # The run's arguments go into a small script of their own, written only when
  # they change: every argument stays one argument (empty ones included), and
  # a changed argument reruns the tool with any generator.
  set(run_args ${options} -t "${temp_dir}")
  if(has_url_root)
    list(APPEND run_args -r "${arg_URL_ROOT}")
  endif()
  set(quoted "")
  foreach(a IN LISTS run_args run_entries)
    __pagestow_bracket(q "${a}")
    string(APPEND quoted "\n    ${q}")
  endforeach()
  __pagestow_check_macro(check_macro "${quoted}")
  __pagestow_bracket(q_input_dir "${input_dir}")
  __pagestow_bracket(q_temp_dir "${temp_dir}")
  file(WRITE "${state}/args.cmake.new"
    "# The arguments of one pagestow run, written by pagestow_add_resources().\n"
    "set(pagestow_input_dir ${q_input_dir})\n"
    "set(pagestow_temp_dir ${q_temp_dir})\n"
    "macro(pagestow_run_tool)\n"
    "  execute_process(COMMAND \"\${pagestow_program}\" -v -o \"\${pagestow_temp_name}\""
    "${quoted}\n"
    "    WORKING_DIRECTORY \"\${pagestow_work_dir}\"\n"
    "    OUTPUT_FILE \"\${pagestow_log}\" ERROR_FILE \"\${pagestow_log}\"\n"
    "    RESULT_VARIABLE pagestow_result)\n"
    "endmacro()\n"
    "${check_macro}")
  configure_file("${state}/args.cmake.new" "${state}/args.cmake" COPYONLY)
  file(REMOVE "${state}/args.cmake.new")

  set(resources "")
  foreach(name IN LISTS run_names)
    get_filename_component(path "${name}" ABSOLUTE BASE_DIR "${input_dir}")
    list(APPEND resources "${path}")
  endforeach()

  set(stamp "${state}/stamp")
  set(depfile_args "")
  set(depfile_defines "")
  if(use_depfile)
    # Before CMake 3.20 Ninja reads the depfile as it is, and its rule must
    # name the output as build.ninja does: relative to the top build directory.
    set(depfile_target "${stamp}")
    if(CMAKE_GENERATOR MATCHES "Ninja" AND CMAKE_VERSION VERSION_LESS 3.20)
      file(RELATIVE_PATH depfile_target "${CMAKE_BINARY_DIR}" "${stamp}")
    endif()
    set(depfile_args DEPFILE "${state}/includes.d")
    set(depfile_defines "-DPAGESTOW_DEPFILE=${state}/includes.d"
      "-DPAGESTOW_DEPFILE_TARGET=${depfile_target}")
  endif()
  file(RELATIVE_PATH shown "${CMAKE_BINARY_DIR}" "${run_output}")
  set(check_defines "")
  if(check_program)
    set(check_defines "-DPAGESTOW_CHECK_PROGRAM=$<TARGET_FILE:${check_program}>")
  endif()

  set(comment "Generating ${shown} with pagestow")
  if(NOT compiled)
    set(comment "Checking the resources of ${shown} with pagestow-check")
  endif()
  # The stamp is the rule's output; the source is rewritten only when it
  # differs, so its time, and so the compile, stays when nothing changed.
  get_property(script GLOBAL PROPERTY pagestow_generate_script)
  add_custom_command(
    OUTPUT "${stamp}"
    BYPRODUCTS "${run_output}" ${check_manifest} ${check_outputs}
    COMMAND "${CMAKE_COMMAND}"
      "-DPAGESTOW_PROGRAM=$<TARGET_FILE:${program}>"
      "-DPAGESTOW_OUTPUT=${run_output}"
      "-DPAGESTOW_ARGS=${state}/args.cmake"
      "-DPAGESTOW_STAMP=${stamp}"
      ${depfile_defines} ${check_defines}
      -P "${script}"
    DEPENDS ${resources} ${arg_DEPENDS} ${program_depends} ${check_depends} ${check_inputs} "${script}" "${state}/args.cmake"
    ${depfile_args}
    COMMENT "${comment}"
    VERBATIM)

  if(NOT compiled)
    target_sources(${target} PRIVATE "${stamp}")
    return()
  endif()
  if(NOT complete_source)
    set_source_files_properties("${run_output}" PROPERTIES HEADER_FILE_ONLY ON)
    target_include_directories(${target} PRIVATE "${output_dir}")
  endif()
  target_sources(${target} PRIVATE "${run_output}" "${stamp}")
endfunction()

function(pagestow_add_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg
    "KEEP_PATH;FORCE_METADATA;PER_FILE;RECURSE;CHECK"
    "OUTPUT;INPUT_DIR;PREFIX;URL_ROOT;SERVLET;HEADER;TEMP_DIR;DIRECTORY;BUDGET;MANIFEST;COMPARE;MAX_GROWTH;TREEMAP;MARKDOWN;RULES_FILE"
    "FILES;DEPENDS;EXCLUDE;RULES;IGNORE")
  set(fn pagestow_add_resources)

  # An empty value after URL_ROOT is a root of its own ("/name"), unlike no
  # URL_ROOT at all ("name"); the argument parser drops it, so look for it.
  set(has_url_root FALSE)
  if(DEFINED arg_URL_ROOT)
    set(has_url_root TRUE)
  elseif("URL_ROOT" IN_LIST ARGN)
    set(has_url_root TRUE)
    set(arg_URL_ROOT "")
  endif()
  __pagestow_check_arguments("${target}")

  __pagestow_collect_entries(input_dir entries)
  __pagestow_entry_names(names "${entries}")
  __pagestow_check_urls("${names}")
  list(LENGTH entries count)
  if(count GREATER 1000 AND NOT arg_PER_FILE)
    message(FATAL_ERROR "${fn}: ${count} resources; one output holds at most 1000 (or use PER_FILE)")
  endif()

  # Paths.
  get_filename_component(output "${arg_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(output_dir "${output}" DIRECTORY)
  get_filename_component(output_name "${output}" NAME)
  string(FIND "${output_name}" ".cpp" cpp_at)
  if(cpp_at EQUAL -1)
    set(complete_source FALSE)
  else()
    set(complete_source TRUE)
  endif()
  if(arg_PER_FILE AND NOT complete_source)
    message(FATAL_ERROR "${fn}: PER_FILE needs an OUTPUT whose name contains \".cpp\": "
      "\"${output_name}\" would give fragments that clash when included together")
  endif()

  __pagestow_program(program program_depends)
  __pagestow_use_depfile(use_depfile)
  __pagestow_run_options(options "${input_dir}")

  __pagestow_add_serve_target("${target}")
  __pagestow_check_settings()

  # One run for everything, or one run per resource.
  if(arg_PER_FILE)
    get_filename_component(stem "${output_name}" NAME_WLE)
    get_filename_component(ext "${output_name}" LAST_EXT)
    # The check (budget, manifest, warnings, review) covers the whole set of
    # resources: one more run of all of them in one source, which is checked
    # and not compiled. The runs of one resource each are not checked.
    if(check_program)
      if(count GREATER 1000)
        message(FATAL_ERROR "${fn}: ${count} resources; BUDGET, MANIFEST, CHECK, COMPARE, TREEMAP and MARKDOWN "
          "check them in one run, which holds at most 1000")
      endif()
      __pagestow_add_run("${target}" "${output_dir}/${stem}_all${ext}" "${entries}" "${names}" FALSE)
      set(check_program "")
      set(check_manifest "")
      set(check_outputs "")
      set(check_inputs "")
      set(check_depends "")
    endif()
    set(index 0)
    foreach(entry IN LISTS entries)
      list(GET names ${index} name)
      __pagestow_add_run("${target}" "${output_dir}/${stem}_${index}${ext}" "${entry}" "${name}" TRUE)
      math(EXPR index "${index} + 1")
    endforeach()
  else()
    __pagestow_add_run("${target}" "${output}" "${entries}" "${names}" TRUE)
  endif()
endfunction()

# The preview target of one pagestow_add_resources() call: <target>_serve for
# the target's first call, <target>_serve_<output name> for further ones. It
# runs pagestow-serve on the call's own arguments (the caller's variables
# program, options, has_url_root, arg_URL_ROOT, output_name and entries), with
# the options in PAGESTOW_SERVE_OPTIONS, in the current binary directory.
# Without a pagestow-serve program (built or installed) there is none.
function(__pagestow_add_serve_target target)
  if(TARGET pagestow::pagestow-serve)
    set(serve pagestow::pagestow-serve)
  else()
    return()
  endif()
  set(PAGESTOW_SERVE_OPTIONS "--reload" CACHE STRING
    "Options of pagestow-serve in the <target>_serve targets, a list (--port=N;--bind=ADDR;--reload;--check;--proxy=URL)")

  set(name "${target}_serve")
  if(TARGET "${name}")
    string(MAKE_C_IDENTIFIER "${output_name}" suffix)
    set(name "${target}_serve_${suffix}")
  endif()

  # The arguments go through a script, so that every one stays one argument,
  # empty ones included.
  set(args -o "${output_name}" ${options})
  if(has_url_root)
    list(APPEND args -r "${arg_URL_ROOT}")
  endif()
  set(quoted "")
  foreach(a IN LISTS PAGESTOW_SERVE_OPTIONS)
    __pagestow_bracket(q "${a}")
    string(APPEND quoted " ${q}")
  endforeach()
  string(APPEND quoted " --pagestow \"$<TARGET_FILE:${program}>\" --")
  foreach(a IN LISTS args entries)
    __pagestow_bracket(q "${a}")
    string(APPEND quoted "\n    ${q}")
  endforeach()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}-$<CONFIG>.cmake")
  string(CONCAT content
    "# Runs pagestow-serve on the arguments of one pagestow_add_resources() call.\n"
    "execute_process(COMMAND \"$<TARGET_FILE:${serve}>\"${quoted}\n"
    "  RESULT_VARIABLE status)\n"
    "if(NOT status EQUAL 0)\n"
    "  message(FATAL_ERROR \"pagestow-serve ended with \${status}\")\n"
    "endif()\n")
  file(GENERATE OUTPUT "${script}" CONTENT "${content}")
  add_custom_target(${name}
    COMMAND "${CMAKE_COMMAND}" -P "${script}"
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    COMMENT "Serving the resources of ${output_name} with pagestow-serve"
    USES_TERMINAL VERBATIM)
  foreach(t IN ITEMS ${serve} ${program})
    get_target_property(imported ${t} IMPORTED)
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      add_dependencies(${name} ${aliased})
    elseif(NOT imported)
      add_dependencies(${name} ${t})
    endif()
  endforeach()
endfunction()
