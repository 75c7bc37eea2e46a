# Helpers shared by the scripts that build and run a program listing the
# registered resources (dump.cpp).

# The stand-in's gzip flag (examples/framework/servlets.h).
set(GZIP 16)
find_program(GZIP_PROGRAM gzip)
if(NOT GZIP_PROGRAM)
  message(FATAL_ERROR "gzip is needed to check the compressed resources")
endif()

function(hex_of_text out text)
  string(HEX "${text}" hex)
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

function(hex_of_file out path)
  file(READ "${path}" hex HEX)
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

function(check_equal what expected actual)
  if(NOT expected STREQUAL actual)
    message(FATAL_ERROR "${what}\n--- expected ---\n${expected}\n--- actual ---\n${actual}")
  endif()
endfunction()

# Runs the listing program and returns its lines, each gzip resource's size and
# bytes replaced by "size=gzip gzip:" and the hex of what gzip -dc makes of them.
# bins: a scratch directory for the resources' bytes.
function(listing out program bins)
  file(REMOVE_RECURSE "${bins}")
  file(MAKE_DIRECTORY "${bins}")
  execute_process(COMMAND "${program}" "${bins}"
    RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE text)
  check_equal("${program}: exit status (output: ${text})" "0" "${status}")
  string(REGEX MATCHALL "[^\n]*\n" lines "${text}")
  set(result "")
  set(k 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]*) servlet=([0-9]+) flags=([0-9]+) size=([0-9]+) ([0-9a-f]*)\n$")
      set(head "${CMAKE_MATCH_1} servlet=${CMAKE_MATCH_2} flags=${CMAKE_MATCH_3}")
      math(EXPR gzip_bit "${CMAKE_MATCH_3} & ${GZIP}")
      if(gzip_bit)
        execute_process(COMMAND "${GZIP_PROGRAM}" -dc "${bins}/${k}.bin"
          OUTPUT_FILE "${bins}/${k}.out" RESULT_VARIABLE status ERROR_VARIABLE err)
        check_equal("gzip -dc of resource ${k} (${err})" "0" "${status}")
        hex_of_file(plain "${bins}/${k}.out")
        string(APPEND result "${head} size=gzip gzip:${plain}\n")
      else()
        string(APPEND result "${line}")
      endif()
    else()
      string(APPEND result "unexpected line: ${line}")
    endif()
    math(EXPR k "${k} + 1")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()
