# The start of a script of `talvxml convert` scenarios (rejected.cmake, convert-verify.cmake):
# checks that TALVXML, WORK, EXAMPLE and CASE are set, includes expect.cmake, and gives
#   sep                     (from expect.cmake) what joins a folder and a name in what convert
#                           prints: "\" when WINDOWS is set, else "/"
#   in, out                 WORK/in, a copy of EXAMPLE; WORK/out, which holds an earlier document
#   earlier                 the text of that document
#   convert(ARGS...)        runs `talvxml convert ARGS` (through RUNNER when it is set, e.g.
#                           Wine), with the variable `environment` (NAME=VALUE items) set for
#                           it, into `code`, `stdout` and `stderr`
#   expect_no_temporary(F)  stops the script when folder F holds a temporary document file
foreach(var TALVXML WORK EXAMPLE CASE)
  if(NOT ${var})
    message(FATAL_ERROR "${var} must be set")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)

file(REMOVE_RECURSE "${WORK}")
set(in "${WORK}/in")
set(out "${WORK}/out")
file(COPY "${EXAMPLE}/" DESTINATION "${in}")
set(earlier "<?xml version=\"1.0\"?>\n<TALVXML>earlier run</TALVXML>\n")
file(WRITE "${out}/TALVXML.xml" "${earlier}")
set(environment "")

function(convert)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${RUNNER} "${TALVXML}" convert ${ARGN}
    RESULT_VARIABLE code OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  set(code "${code}" PARENT_SCOPE)
  set(stdout "${stdout}" PARENT_SCOPE)
  set(stderr "${stderr}" PARENT_SCOPE)
endfunction()

function(expect_no_temporary folder)
  file(GLOB temporaries "${folder}/.TALVXML.xml.*")
  expect_equal("temporary files in ${folder}" "${temporaries}" "")
endfunction()
