# Configures the checks project once per case; each configure must fail with
# exactly the expected message (compared with its line wrapping undone).
#   cmake -DSOURCE_DIR=<tests/build/cmake_project> -DPAGESTOW_MODULE=<cmake/pagestow.cmake>
#         [-DPREFIX=<installed prefix>] -DWORK=<scratch directory> -P checks.cmake
cmake_minimum_required(VERSION 3.18)

set(f "pagestow_add_resources:")
set(quote_or_backslash "holds a double quote or a backslash, which would end up unescaped inside the URL string of the generated source")
set(cases
  quote_in_url_root "${f} URL_ROOT \"/ui\"x\" ${quote_or_backslash}"
  backslash_in_url_root "${f} URL_ROOT \"\\ui\" ${quote_or_backslash}"
  quote_in_name "${f} resource name \"a\"b.html\" ${quote_or_backslash}"
  backslash_in_name "${f} resource name \"html\\index.html\" ${quote_or_backslash}"
  prefix_with_digit "${f} PREFIX \"2ui\" cannot begin a C identifier (use letters, digits and '_', not starting with a digit)"
  prefix_with_dash "${f} PREFIX \"ui-web\" cannot begin a C identifier (use letters, digits and '_', not starting with a digit)"
  empty_servlet "${f} resource \"index.html,,FLAG_CACHE\" names an empty servlet"
  name_like_option "${f} resource name \"-v.html\" begins with '-', which pagestow would read as an option"
  absolute_name "${f} resource name \"/srv/web/index.html\" is absolute, name resources relative to INPUT_DIR"
  per_file_fragment "${f} PER_FILE needs an OUTPUT whose name contains \".cpp\": \"web.c\" would give fragments that clash when included together"
  max_growth_without_compare "${f} MAX_GROWTH is the growth against a base build: it needs COMPARE <base manifest>"
  no_program "${f} no pagestow program: add the pagestow sources with add_subdirectory() or call find_package(pagestow) first"
  # Resources that would share a URL, be cut at a comma or match no rule.
  same_url "${f} resources \"css/site.css\" and \"print/site.css\" both get the URL \"/ui/site.css\" (a URL keeps only the name after the last '/' unless KEEP_PATH is given)"
  same_url_keep_path "${f} resources \"a.html\" and \"a.html\" both get the URL \"/a.html\""
  same_url_in_directory "${f} resources \"a/index.html\" and \"b/index.html\" both get the URL \"index.html\" (a URL keeps only the name after the last '/' unless KEEP_PATH is given)"
  same_url_files_and_directory "${f} resources \"./index.html\" and \"index.html\" both get the URL \"index.html\" (a URL keeps only the name after the last '/' unless KEEP_PATH is given)"
  comma_in_name "${f} file \"b,c.html\" of DIRECTORY \"<tree>\" holds a comma, where pagestow would end its name"
  empty_flags "${f} resource \"index.html,page_servlet,\" has an empty flags text after its second comma, which would give \"()\" in the generated source"
  empty_servlet_flags "${f} SERVLET \"page_servlet,\" has an empty flags text after its comma, which would give \"()\" in the generated source"
  empty_rule_flags "${f} resource \"a.html,file_servlet,\" has an empty flags text after its second comma, which would give \"()\" in the generated source"
  no_rule "${f} file \"img/logo.png\" of DIRECTORY \"<tree>\" matches no rule of RULES (add a rule for it or EXCLUDE it)"
  rule_without_servlet "${f} RULES ends with the globs \"*.css\" and no servlet after them"
  not_a_directory "${f} DIRECTORY \"<tree>/missing\" is not a directory"
  input_dir_not_directory "${f} INPUT_DIR \"web\" is not DIRECTORY \"<tree>\", which is the input directory as well"
  rules_without_directory "${f} RULES belongs to a DIRECTORY, and there is none"
  # A rules file instead of RULES.
  rules_and_rules_file "${f} RULES and RULES_FILE both give the rules: keep one of them"
  rules_file_bad_line "<tree>/web.rules:3: a rule is globs (separated by semicolons), a blank and servlet[,flags], not \"page_servlet\""
  rules_file_empty_flags "<tree>/web.rules:1: the rule's flags after its comma are empty, which would give \"()\" in the generated source")

# The installed package is version 1.12: a request for version 2 is refused.
if(PREFIX)
  list(APPEND cases wrong_major_version
    "The following configuration files were considered but not accepted: ${PREFIX}/")
endif()

set(failures "")
while(cases)
  list(POP_FRONT cases case expected)
  set(build "${WORK}/${case}")
  # The DIRECTORY cases' folder lies in their build tree.
  string(REPLACE "<tree>" "${build}/tree" expected "${expected}")
  file(REMOVE_RECURSE "${build}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/checks" -B "${build}"
      "-DPAGESTOW_MODULE=${PAGESTOW_MODULE}" "-DCASE=${case}" "-DCMAKE_PREFIX_PATH=${PREFIX}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # CMake indents and wraps an error's text; undo that before comparing.
  string(REGEX REPLACE "[ \n]+" " " flat "${out}")
  if(status EQUAL 0)
    string(APPEND failures "${case}: configure succeeded\n${out}\n")
  else()
    string(FIND "${flat}" "${expected}" at)
    if(at EQUAL -1)
      string(APPEND failures "${case}: expected the message\n  ${expected}\nin\n${out}\n")
    endif()
  endif()
endwhile()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
