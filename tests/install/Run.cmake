# The steps of the install test scripts, included by each: run() runs a
# command and stops with FATAL_ERROR when it fails, leaving its standard
# output in RUN_OUTPUT; expect_output() compares that output, stripped.

function(run)
  string(REPLACE ";" " " shown "${ARGN}")
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${shown}\n${out}\n${err}")
  endif()
  set(RUN_OUTPUT "${out}" PARENT_SCOPE)
  set(RUN_COMMAND "${shown}" PARENT_SCOPE)
endfunction()

function(expect_output expected)
  string(STRIP "${RUN_OUTPUT}" actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${RUN_COMMAND}: expected output '${expected}', got '${actual}'")
  endif()
endfunction()
