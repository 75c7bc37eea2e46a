# Round trip through a C++ compiler: pagestow turns a set of resources into a
# .cpp source and into a .c fragment, the compiler builds each (warnings are
# errors) against the stand-in framework with a program that lists every
# registered resource, and the listing must hold every URL, servlet, flags value
# and byte that the resources call for. gzip data are decompressed and compared
# with the bytes that went in.
#
#   cmake -DPAGESTOW=<program> -DCXX=<compiler> -DSOURCE_DIR=<this directory>
#         -DFRAMEWORK=<stand-in headers> -DWORK=<scratch directory> -P roundtrip.cmake
cmake_minimum_required(VERSION 3.18)

if(NOT CXX)
  message("SKIPPED: no such compiler on this machine")
  return()
endif()
include("${SOURCE_DIR}/listing.cmake")

include("${CMAKE_CURRENT_LIST_DIR}/../../scratch.cmake")
pagestow_fresh_scratch("${WORK}")
file(MAKE_DIRECTORY "${WORK}/tmp")
file(COPY "${SOURCE_DIR}/fixtures/web" DESTINATION "${WORK}")
set(web "${WORK}/web")
file(WRITE "${web}/empty.txt" "")
string(REPEAT "The quick brown fox jumps over the lazy dog. " 100 text)
string(SUBSTRING "${text}" 0 4001 text)
file(WRITE "${web}/big.bin" "${text}")

# ---- what the listing must show ------------------------------------------

# Values of the stand-in's constants (examples/framework/servlets.h).
set(page_servlet 1)
set(file_servlet 2)
set(data_servlet 3)
set(FLAG_CACHE 1)
set(FLAG_AUTH 2)

# Whitespace compaction of markup, stated by runs: a maximal run of whitespace
# keeps the stretch of the kind (line breaks, or blanks) it opens with and loses
# everything from the first byte of the other kind to the run's end.
function(compact_markup out hex)
  string(LENGTH "${hex}" n)
  set(result "")
  set(run_kind "")
  set(cut FALSE)
  set(i 0)
  while(i LESS n)
    string(SUBSTRING "${hex}" ${i} 2 byte)
    math(EXPR i "${i} + 2")
    if(byte MATCHES "^(0d|0a)$")
      set(kind break)
    elseif(byte MATCHES "^(20|09|0b|0c)$")
      set(kind blank)
    else()
      set(kind "")
    endif()
    if(kind STREQUAL "")
      set(run_kind "")
      set(cut FALSE)
    elseif(run_kind STREQUAL "")
      set(run_kind ${kind})
    elseif(NOT kind STREQUAL run_kind)
      set(cut TRUE)
    endif()
    if(NOT cut)
      string(APPEND result "${byte}")
    endif()
  endwhile()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The section texts that the include directives bring in from parts.html: the
# byte that ends a section's name, then its body from the first byte that is not
# whitespace up to "-->"; "header" matches the sections header and HEAD.
hex_of_text(header_sections "\n<header><h1>Device</h1></header>\n <meta charset=\"utf-8\">")
hex_of_text(foot_section " <footer>v1</footer>")
hex_of_text(utf8_header_directive "€(g:parts.html:header)")
hex_of_text(utf8_foot_directive "€(g:parts.html:foot)")
hex_of_text(cp1252_foot_directive "(GREP:parts.html:foot)")
set(cp1252_foot_directive "80${cp1252_foot_directive}")

# index.html: includes in both euro forms, a metadata comment (left out of the
# array, with the line feed after it), compacted as markup.
hex_of_file(index "${web}/index.html")
string(REPLACE "${utf8_header_directive}" "${header_sections}" index "${index}")
string(REPLACE "${cp1252_foot_directive}" "${foot_section}" index "${index}")
hex_of_text(comment "<!-- servlet page_servlet flags FLAG_CACHE -->\n")
string(REGEX REPLACE "^${comment}" "" index_bytes "${index}")
compact_markup(index_bytes "${index_bytes}")
if(index_bytes STREQUAL index)
  message(FATAL_ERROR "fixture index.html no longer exercises its cases")
endif()

# about.htm: metadata comment asks for gzip; gzip gets the bytes after the
# comment and the whitespace that follows it; no compaction.
hex_of_file(about "${web}/about.htm")
hex_of_text(comment "<!-- servlet page_servlet flags GZIP|FLAG_AUTH -->\r\n\r\n")
string(REGEX REPLACE "^${comment}" "" about_bytes "${about}")

# notes.txt: expanded, but a text resource keeps its whitespace.
hex_of_file(notes "${web}/notes.txt")
string(REPLACE "${utf8_foot_directive}" "${foot_section}" notes_bytes "${notes}")

hex_of_file(css_bytes "${web}/css/site.css")
hex_of_file(big_bytes "${web}/big.bin")
hex_of_file(all_bytes "${web}/bytes.bin")

set(arguments
  index.html
  css/site.css,file_servlet,GZIP
  about.htm
  empty.txt,file_servlet
  big.bin,data_servlet
  -s data_servlet,FLAG_AUTH
  notes.txt
  bytes.bin,file_servlet,FLAG_CACHE)

# expected_listing(<var> <url of index.html> <url of css/site.css> ...): the
# listing in argument order; a gzip resource shows its decompressed bytes.
function(expected_listing out)
  set(urls ${ARGN})
  set(rows
    "${page_servlet}|${FLAG_CACHE}|${index_bytes}"
    "${file_servlet}|${GZIP}|gzip:${css_bytes}"
    "${page_servlet}|${GZIP}+${FLAG_AUTH}|gzip:${about_bytes}"
    "${file_servlet}|0|"
    "${data_servlet}|0|${big_bytes}"
    "${data_servlet}|${FLAG_AUTH}|${notes_bytes}"
    "${file_servlet}|${FLAG_CACHE}+${FLAG_AUTH}|${all_bytes}")
  set(text "")
  foreach(url row IN ZIP_LISTS urls rows)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 servlet)
    list(GET row 1 flags)
    list(GET row 2 bytes)
    math(EXPR flags "${flags}")
    if(bytes MATCHES "^gzip:")
      set(size "gzip")
    else()
      string(LENGTH "${bytes}" size)
      math(EXPR size "${size} / 2")
    endif()
    string(APPEND text "${url} servlet=${servlet} flags=${flags} size=${size} ${bytes}\n")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# ---- running it -----------------------------------------------------------

function(generate output)
  execute_process(COMMAND "${PAGESTOW}" -o ${output} -d web -t tmp ${ARGN} ${arguments}
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  check_equal("pagestow ${output}: exit status" "0" "${status}")
  check_equal("pagestow ${output}: standard output" "pagestow 1.12\n" "${out}")
  check_equal("pagestow ${output}: standard error" "" "${err}")
  file(GLOB left RELATIVE "${WORK}/tmp" "${WORK}/tmp/*")
  check_equal("pagestow ${output}: files left in the temporary directory" "" "${left}")
endfunction()

function(compile program)
  execute_process(COMMAND "${CXX}" -std=c++17 -Wall -Wextra -Werror
      -I "${FRAMEWORK}" -I "${WORK}" ${ARGN} "${SOURCE_DIR}/dump.cpp" -o "${program}"
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CXX} ${ARGN}: compile failed (${status})\n${out}")
  endif()
  check_equal("${CXX} ${ARGN}: compiler messages" "" "${out}")
endfunction()

# A complete C++ source: include lines, namespace lines, the header named by -i;
# -p, -r and -k shape identifiers and URLs.
generate(resources.cpp -i servlets.h -p ui_ -r /res -k)
compile(listing_cpp resources.cpp)
listing(actual "${WORK}/listing_cpp" "${WORK}/listing_cpp.bins")
expected_listing(expected /res/index.html /res/css/site.css /res/about.htm /res/empty.txt
  /res/big.bin /res/notes.txt /res/bytes.bin)
check_equal("resources.cpp built with ${CXX}: registered resources" "${expected}" "${actual}")

# A fragment included by a C++ source that supplies the framework; no -r, no -k.
generate(resources.c -p c_)
compile(listing_c "${SOURCE_DIR}/c_output.cpp")
listing(actual "${WORK}/listing_c" "${WORK}/listing_c.bins")
expected_listing(expected index.html site.css about.htm empty.txt big.bin notes.txt bytes.bin)
check_equal("resources.c built with ${CXX}: registered resources" "${expected}" "${actual}")
