# The recipe of docs/scaling.md that shards a list with GNU parallel and merges the reports, run
# as it is written there (only its first line, the folders and sizes, is changed) on a catalog of
# eight components (one a link to a folder elsewhere, as --batch ROOT takes it), one of which
# fails. The merged report must hold every component once, in the list's order, and the merged
# failed list the one that failed.
# Run with: cmake -DTALVXML=<talvxml> -DWORK=<scratch> -DEXAMPLE=<examples/pump>
#                 -DDOC=<docs/scaling.md> -P scaling.cmake
include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)
require_variables(TALVXML WORK EXAMPLE DOC)

# GNU parallel, looked for when the test runs: a machine without it skips the test and says why.
find_program(GNU_PARALLEL parallel)
set(parallel_version "")
if(GNU_PARALLEL)
  execute_process(COMMAND ${GNU_PARALLEL} --version OUTPUT_VARIABLE parallel_version ERROR_QUIET)
endif()
if(NOT parallel_version MATCHES "GNU parallel")
  message("SKIPPED: GNU parallel is not installed (tools/deps.sh --extra installs it)")
  return()
endif()

file(READ "${DOC}" doc)
string(FIND "${doc}" "<!-- recipe: parallel-shards" at)
if(at EQUAL -1)
  message(FATAL_ERROR "no parallel-shards recipe in ${DOC}")
endif()
string(SUBSTRING "${doc}" ${at} -1 doc)
string(FIND "${doc}" "```sh\n" start)
string(FIND "${doc}" "\n```\n" end)
math(EXPR start "${start} + 6")
math(EXPR length "${end} - ${start} + 1")
string(SUBSTRING "${doc}" ${start} ${length} recipe)
if(NOT recipe MATCHES "^catalog=[^\n]*\n")
  message(FATAL_ERROR "the recipe does not start with its settings line:\n${recipe}")
endif()

file(REMOVE_RECURSE "${WORK}")
set(names axle brake clutch drum gearbox pump valve)
foreach(name IN LISTS names)
  file(COPY "${EXAMPLE}/" DESTINATION "${WORK}/catalog/${name}")
  file(REMOVE "${WORK}/catalog/${name}/pump.csv")
  file(WRITE "${WORK}/catalog/${name}/${name}.csv" "\"UniqueID\";\"vq://${name}\"\n")
endforeach()
# A link to a folder elsewhere is a component, as for --batch ROOT.
file(COPY "${EXAMPLE}/" DESTINATION "${WORK}/elsewhere/hub")
file(WRITE "${WORK}/elsewhere/hub/pump.csv" "\"UniqueID\";\"vq://hub\"\n")
file(CREATE_LINK "${WORK}/elsewhere/hub" "${WORK}/catalog/hub" SYMBOLIC)
set(listed ${names} hub)
list(SORT listed)
file(WRITE "${WORK}/export/drum" "a file where drum's output folder would go")
string(REGEX REPLACE "^catalog=[^\n]*"
  "catalog='${WORK}/catalog' out='${WORK}/export' shards=3 jobs=2" recipe "${recipe}")
file(WRITE "${WORK}/recipe.sh" "${recipe}")

get_filename_component(bin "${TALVXML}" DIRECTORY)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "PATH=${bin}:$ENV{PATH}" "PARALLEL_HOME=${WORK}/.parallel"
    bash "${WORK}/recipe.sh"
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE code OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
if(NOT stdout MATCHES "7 \"status\":\"converted\"\n *1 \"status\":\"failed\"")
  message(FATAL_ERROR "the recipe's counts:\n${stdout}\nstderr:\n${stderr}")
endif()
file(GLOB shards "${WORK}/shards/*")
list(LENGTH shards count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "${count} shards, expected 3")
endif()

file(STRINGS "${WORK}/report.jsonl" rows)
set(i 0)
foreach(name IN LISTS listed)
  list(GET rows ${i} row)
  math(EXPR i "${i} + 1")
  string(JSON component GET "${row}" component)
  string(JSON status GET "${row}" status)
  set(expected converted)
  if(name STREQUAL "drum")
    set(expected failed)
  endif()
  if(NOT component STREQUAL name OR NOT status STREQUAL expected)
    message(FATAL_ERROR "row ${i} is ${component} ${status}, expected ${name} ${expected}:\n${rows}")
  endif()
endforeach()
list(LENGTH rows count)
list(LENGTH listed components)
if(NOT count EQUAL components)
  message(FATAL_ERROR "${count} rows, expected ${components}")
endif()
file(READ "${WORK}/failed.lst" failed HEX)
string(HEX "${WORK}/catalog/drum" expected) # and the NUL that ends it
if(NOT failed STREQUAL "${expected}00")
  message(FATAL_ERROR "failed list ${failed}, expected the drum folder")
endif()
