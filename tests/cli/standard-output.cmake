# Each command whose output cannot all reach stdout (a full disk) fails with one line, whatever
# it printed: help, the version, a conversion's document path, verify's OK line (-v), a batch's
# plan.
# Run with: cmake -DTALVXML=<exe> -DEXAMPLE=<examples/pump> -DWORK=<folder> -P standard-output.cmake
include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)
require_variables(TALVXML EXAMPLE WORK)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${TALVXML}" convert "${EXAMPLE}" "${WORK}/doc" OUTPUT_QUIET
  RESULT_VARIABLE code ERROR_VARIABLE stderr)
expect_code(0)

set(cases
  "--help"
  "--version"
  "convert|--help"
  "verify|--help"
  "help"
  "convert|${EXAMPLE}|${WORK}/out"
  "verify|-v|${WORK}/doc/TALVXML.xml"
  "convert|--batch|${WORK}|${WORK}-plan|--dry-run")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" args "${case}")
  execute_process(COMMAND "${TALVXML}" ${args} OUTPUT_FILE /dev/full
    RESULT_VARIABLE code ERROR_VARIABLE stderr)
  if(NOT code EQUAL 1 OR NOT stderr MATCHES "^talvxml: cannot write standard output: [^\n]+\n$")
    fail("talvxml ${args} > /dev/full: exit ${code}, stderr:\n${stderr}")
  endif()
endforeach()
