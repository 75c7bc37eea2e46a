# The globs of RULES and EXCLUDE against file names relative to DIRECTORY, one
# row per case: glob, name, whether it matches.
#   cmake -DPAGESTOW_MODULE=<cmake/pagestow.cmake> -P globs.cmake
cmake_minimum_required(VERSION 3.18)
include("${PAGESTOW_MODULE}")

set(rows
  # A glob without '/' looks at the name after the last '/'.
  "*.css" site.css 1    "*.css" css/site.css 1    "*.css" site.css.map 0
  "*.css" sitecss 0     "*.html" index.htm 0      "*" a/b/c.bin 1
  "?.js" a.js 1         "?.js" ab.js 0            "index.*" index.html 1
  # One with '/' looks at the whole name; '*' and '?' stop at '/', '**' does not.
  "img/*" img/logo.svg 1     "img/*" img/icons/wifi.svg 0
  "img/**" img/icons/wifi.svg 1   "img/**" image/logo.svg 0
  "**/*.svg" logo.svg 1      "**/*.svg" img/icons/wifi.svg 1
  "a/?/c" a/b/c 1            "a/?/c" a/bb/c 0     "*/x" a/b/x 0
  # Characters special to regular expressions stand for themselves.
  "a+b.txt" a+b.txt 1        "a+b.txt" aab.txt 0  "(x).js" "(x).js" 1
  "[ab].js" "[ab].js" 1      "[ab].js" a.js 0     "^a$.js" "^a$.js" 1
  "a|b" "a|b" 1              "a|b" a 0)

set(failures "")
while(rows)
  list(POP_FRONT rows glob name expected)
  __pagestow_globs_regex(case_base case_path "${glob}")
  __pagestow_globs_match(matched case "${name}")
  if(matched)
    set(matched 1)
  else()
    set(matched 0)
  endif()
  if(NOT matched EQUAL expected)
    string(APPEND failures "glob \"${glob}\" on \"${name}\": ${matched}, expected ${expected}\n")
  endif()
endwhile()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
