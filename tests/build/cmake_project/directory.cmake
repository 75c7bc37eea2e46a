# Builds the firmware of directory/ (pagestow_add_resources with DIRECTORY and
# RULES) in a scratch copy and checks the resources it registers; then adds and
# removes files of the folder and checks that the next build, with no CMake run
# by hand, picks up each change, and that a new file matching no rule stops it;
# a RULES_FILE's ignore line accepts a warning of a checked folder, counted.
#
#   cmake -DGENERATOR=<generator> -DPAGESTOW_MODULE=<cmake/pagestow.cmake>
#         -DPAGESTOW_PROGRAM=<built pagestow> -DPAGESTOW_CHECK_PROGRAM=<built pagestow-check>
#         -DCXX_COMPILER=<compiler>
#         -DSOURCE_DIR=<this directory> -DLISTING_DIR=<tests/build/roundtrip>
#         -DFRAMEWORK=<stand-in headers> -DWORK=<scratch directory> -P directory.cmake
cmake_minimum_required(VERSION 3.18)

if(GENERATOR STREQUAL "Ninja")
  find_program(NINJA_PROGRAM NAMES ninja ninja-build)
  if(NOT NINJA_PROGRAM)
    message("SKIPPED: ninja is not installed")
    return()
  endif()
endif()
include("${LISTING_DIR}/listing.cmake")

include("${CMAKE_CURRENT_LIST_DIR}/../../scratch.cmake")
pagestow_fresh_scratch("${WORK}")
file(COPY "${SOURCE_DIR}/directory/" DESTINATION "${WORK}/src")
set(ui "${WORK}/src/ui")
set(build "${WORK}/build")

execute_process(COMMAND "${CMAKE_COMMAND}" -S "${WORK}/src" -B "${build}" -G "${GENERATOR}"
    "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DPAGESTOW_MODULE=${PAGESTOW_MODULE}"
    "-DPAGESTOW_PROGRAM=${PAGESTOW_PROGRAM}" "-DPAGESTOW_CHECK_PROGRAM=${PAGESTOW_CHECK_PROGRAM}"
    "-DFRAMEWORK_DIR=${FRAMEWORK}"
    "-DLISTING_SOURCE=${LISTING_DIR}/dump.cpp"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
check_equal("configure: exit status\n${out}" "0" "${status}")

# Builds; sets build_output and build_status in the caller.
macro(build)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" -j 4
    RESULT_VARIABLE build_status OUTPUT_VARIABLE build_output ERROR_VARIABLE build_output)
endmacro()

# One listing row: URL, servlet, flags and the resource's bytes ("gzip:" first
# for a compressed one), as the listing program shows it.
function(row out url servlet flags bytes)
  if(bytes MATCHES "^gzip:(.*)")
    hex_of_text(hex "${CMAKE_MATCH_1}")
    set(${out} "${url} servlet=${servlet} flags=${flags} size=gzip gzip:${hex}" PARENT_SCOPE)
  else()
    hex_of_text(hex "${bytes}")
    string(LENGTH "${bytes}" size)
    set(${out} "${url} servlet=${servlet} flags=${flags} size=${size} ${hex}" PARENT_SCOPE)
  endif()
endfunction()

row(index /ui/index.html 1 2 "<p> Hi</p>\n")
row(about /ui/about.html 1 0 "<p>about</p>\n")
row(brand /ui/brand.svg 2 16 "gzip:<svg/>\n")
row(site_css /ui/css/site.css 2 16 "gzip:body{margin:0}\n")
row(wifi /ui/img/icons/wifi.svg 2 1 "<svg>wifi</svg>\n")
row(logo /ui/img/logo.svg 2 1 "<svg></svg>\n")
row(app_js /ui/js/app.js 2 16 "gzip:console.log(1);\n")
row(top_brand /top/brand.svg 3 0 "<svg/>\n")
row(print_css /ui/css/print.css 2 16 "gzip:p{}\n")

# One build after a change: it must succeed, and the firmware must register
# exactly the rows given: web.cpp's in their order (the FILES, then the folder's
# files sorted), top.cpp's apart, since the order of two sources is not fixed.
function(step what)
  build()
  check_equal("${what}: build status\n${build_output}" "0" "${build_status}")
  listing(actual "${build}/firmware" "${WORK}/bins")
  string(REGEX MATCHALL "/top/[^\n]*\n" top "${actual}")
  string(REGEX REPLACE "/top/[^\n]*\n" "" web "${actual}")
  set(expected "")
  foreach(name IN LISTS ARGN)
    string(APPEND expected "${${name}}\n")
  endforeach()
  string(REPLACE ";" "" top "${top}")
  check_equal("${what}: the firmware's resources" "${expected}" "${web}${top}")
endfunction()

set(rows index about brand site_css wifi logo app_js top_brand)
step("first build" ${rows})

build()
string(REGEX MATCHALL "Generating [^\n]* with pagestow" ran "${build_output}")
check_equal("build without a change: sources generated\n${build_output}" "" "${ran}")

file(WRITE "${ui}/css/print.css" "p{}\n")
step("css/print.css added" index about brand print_css site_css wifi logo app_js top_brand)

file(REMOVE "${ui}/js/app.js")
step("js/app.js removed" index about brand print_css site_css wifi logo top_brand)

# A new file that no rule takes fails the build, naming it; it builds again
# once the file is gone.
file(WRITE "${ui}/readme.md" "# notes\n")
build()
string(REGEX REPLACE "[ \n]+" " " flat "${build_output}")
set(message "pagestow_add_resources: file \"readme.md\" of DIRECTORY \"ui\" matches no rule of RULES (add a rule for it or EXCLUDE it)")
string(FIND "${flat}" "${message}" at)
if(build_status EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "readme.md added: expected a failed build with\n  ${message}\n"
    "status ${build_status}:\n${build_output}")
endif()
file(REMOVE "${ui}/readme.md")
step("readme.md removed" index about brand print_css site_css wifi logo top_brand)

# The rules file's ignore line: an edit of the page runs the check of
# checked.cpp again, which counts the page's warning as ignored and passes.
file(WRITE "${WORK}/src/checked/index.html" "<pre>\n  y</pre>\n")
build()
if(NOT build_status EQUAL 0 OR NOT build_output MATCHES "1 resource, 0 warnings, 1 ignored")
  message(FATAL_ERROR "a warning that RULES_FILE's ignore line accepts did not pass and count as ignored:\n${build_output}")
endif()
