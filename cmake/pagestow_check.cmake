# BUDGET, MANIFEST, CHECK, COMPARE, MAX_GROWTH, TREEMAP and MARKDOWN of
# pagestow_add_resources(): pagestow-check runs on
# the new source inside the build step that writes it, so pagestow runs once.
# Internal use; projects call pagestow_add_resources().
include_guard(GLOBAL)

# Sets the caller's check_program (empty when none of the three is given),
# check_depends, check_options (pagestow-check's own options) and
# check_manifest (an absolute path, or empty), check_outputs (the picture and
# the Markdown) and check_inputs (the base manifest); reads the caller's
# arg_BUDGET, arg_MANIFEST, arg_CHECK, arg_COMPARE, arg_MAX_GROWTH,
# arg_TREEMAP, arg_MARKDOWN, arg_IGNORE, rules_ignores (the
# ignore lines of a RULES_FILE, "<kind>:<glob>" each) and fn.
macro(__pagestow_check_settings)
  set(check_program "")
  set(check_depends "")
  set(check_options --no-report)
  set(check_manifest "")
  set(check_outputs "")
  set(check_inputs "")
  if(DEFINED arg_BUDGET OR DEFINED arg_MANIFEST OR arg_CHECK OR DEFINED arg_COMPARE OR DEFINED arg_MAX_GROWTH
     OR DEFINED arg_TREEMAP OR DEFINED arg_MARKDOWN)
    if(TARGET pagestow::pagestow-check)
      get_target_property(check_program pagestow::pagestow-check ALIASED_TARGET)
      if(NOT check_program)
        set(check_program pagestow::pagestow-check)
      endif()
    else()
      message(FATAL_ERROR "${fn}: BUDGET, MANIFEST, CHECK, COMPARE, MAX_GROWTH, TREEMAP and MARKDOWN need the pagestow-check program, "
        "which this pagestow (built or installed) does not have")
    endif()
    get_target_property(_pagestow_check_imported ${check_program} IMPORTED)
    if(_pagestow_check_imported)
      set(check_depends "$<TARGET_FILE:${check_program}>")
    else()
      set(check_depends ${check_program})
    endif()
    if(DEFINED arg_BUDGET)
      if(NOT arg_BUDGET MATCHES "^[0-9]+$")
        message(FATAL_ERROR "${fn}: BUDGET \"${arg_BUDGET}\" is not a number of bytes")
      endif()
      list(APPEND check_options --budget ${arg_BUDGET})
    endif()
    if(DEFINED arg_MANIFEST)
      get_filename_component(check_manifest "${arg_MANIFEST}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
      list(APPEND check_options --manifest "${check_manifest}")
    endif()
    __pagestow_review_settings()
    # IGNORE and the rules file's ignore lines: pagestow-check refuses an unknown kind.
    foreach(_pagestow_ignore IN LISTS arg_IGNORE rules_ignores)
      list(APPEND check_options --ignore "${_pagestow_ignore}")
    endforeach()
    if(NOT arg_CHECK)
      list(APPEND check_options --warn-only)
    endif()
  endif()
endmacro()

# COMPARE, MAX_GROWTH, TREEMAP and MARKDOWN: pagestow-check's options for code
# review, within __pagestow_check_settings. The value of MAX_GROWTH is
# pagestow-check's to judge, at build time.
macro(__pagestow_review_settings)
  if(DEFINED arg_MAX_GROWTH AND NOT DEFINED arg_COMPARE)
    message(FATAL_ERROR "${fn}: MAX_GROWTH is the growth against a base build: it needs COMPARE <base manifest>")
  endif()
  foreach(_pagestow_review COMPARE TREEMAP MARKDOWN)
    if(DEFINED arg_${_pagestow_review})
      get_filename_component(_pagestow_path "${arg_${_pagestow_review}}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
      string(TOLOWER "${_pagestow_review}" _pagestow_option)
      list(APPEND check_options --${_pagestow_option} "${_pagestow_path}")
      if(_pagestow_review STREQUAL "COMPARE")
        list(APPEND check_inputs "${_pagestow_path}")
      else()
        list(APPEND check_outputs "${_pagestow_path}")
      endif()
    endif()
  endforeach()
  if(DEFINED arg_MAX_GROWTH)
    list(APPEND check_options --max-growth "${arg_MAX_GROWTH}")
  endif()
endmacro()

# The text of the macro pagestow_run_check() for a run's arguments script:
# pagestow-check with check_options on the new source, then "--" and the run's
# arguments, already quoted (quoted); empty when there is no check.
function(__pagestow_check_macro out quoted)
  set(text "")
  if(check_program)
    set(options "")
    foreach(a IN LISTS check_options)
      __pagestow_bracket(q "${a}")
      string(APPEND options " ${q}")
    endforeach()
    string(CONCAT text
      "macro(pagestow_run_check)\n"
      "  execute_process(COMMAND \"\${pagestow_check_program}\"${options} --source \"\${pagestow_temp_name}\" --"
      "${quoted}\n"
      "    WORKING_DIRECTORY \"\${pagestow_work_dir}\"\n"
      "    OUTPUT_VARIABLE pagestow_check_output ERROR_VARIABLE pagestow_check_output\n"
      "    RESULT_VARIABLE pagestow_check_result)\n"
      "endmacro()\n")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
