# The help fits a terminal of 80 columns: `talvxml --help`, the short usage of `talvxml` alone,
# and for every command (as `talvxml --help` lists them) `talvxml COMMAND --help` and
# `talvxml help COMMAND`, each line at most 80 characters, and every help begins with its usage.
# Run with: cmake -DTALVXML=<exe> [-DRUNNER=<what starts it>] -P help-width.cmake
include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)
require_variables(TALVXML)

# Runs talvxml with the arguments given; checks the width of what it printed on `stream`.
function(expect_fits stream expected_code)
  execute_process(COMMAND ${RUNNER} "${TALVXML}" ${ARGN}
    RESULT_VARIABLE code OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  string(REPLACE "\r\n" "\n" text "${${stream}}")
  if(NOT code EQUAL expected_code OR NOT text MATCHES "^Usage: talvxml ")
    fail("talvxml ${ARGN}: exit ${code}, ${stream}:\n${text}")
  endif()
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  foreach(line IN LISTS lines)
    string(LENGTH "${line}" width)
    if(width GREATER 80)
      fail("talvxml ${ARGN}: a line of ${width} columns:\n${line}")
    endif()
  endforeach()
endfunction()

expect_fits(stdout 0 --help)
expect_fits(stderr 2)
execute_process(COMMAND ${RUNNER} "${TALVXML}" --help OUTPUT_VARIABLE help)
string(REGEX REPLACE ".*\nCommands:\n" "" listed "${help}")
string(REGEX MATCHALL "(^|\n)  [a-z]+" commands "${listed}")
string(REGEX REPLACE "(^|\n)  " "" commands "${commands}")
if(NOT commands)
  fail("talvxml --help lists no command:\n${help}")
endif()
foreach(command IN LISTS commands)
  expect_fits(stdout 0 ${command} --help)
  expect_fits(stdout 0 help ${command})
endforeach()
