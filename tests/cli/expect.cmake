# What the command-line scripts share: include() it, run the program with convert(), then call
# the checks on the variables `code`, `stdout` and `stderr` of the run.

# Stops the script unless each variable named is set (to something not false).
function(require_variables)
  foreach(var IN LISTS ARGN)
    if(NOT ${var})
      message(FATAL_ERROR "${var} must be set")
    endif()
  endforeach()
endfunction()

# Runs `${TALVXML} convert ARGS...` (through RUNNER when it is set, e.g. Wine) into `code`,
# `stdout` and `stderr`, with the variable `environment` (NAME=VALUE items) set for it and
# standard input read from the file `input_file` when that is set.
macro(convert)
  set(_convert_input "")
  if(input_file)
    set(_convert_input INPUT_FILE "${input_file}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${RUNNER} "${TALVXML}" convert ${ARGN}
    ${_convert_input} RESULT_VARIABLE code OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
endmacro()

# Stops the script with the texts given, joined.
function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

# What joins the output folder and the document's name in what convert prints: the system's
# separator, "\" when the script is given -DWINDOWS=ON.
if(WINDOWS)
  set(sep "\\")
else()
  set(sep "/")
endif()

# Stops the script when `actual` is not `expected`, naming `what`.
function(expect_equal what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what} differs.\n--- expected\n${expected}--- actual\n${actual}---")
  endif()
endfunction()

# Stops the script when the exit code is not `expected`, with stderr.
function(expect_code expected)
  if(NOT code STREQUAL expected)
    message(FATAL_ERROR "exit code ${code}, expected ${expected}; stderr:\n${stderr}")
  endif()
endfunction()

# Stops the script when stderr does not match `regex`.
function(expect_stderr regex)
  if(NOT stderr MATCHES "${regex}")
    message(FATAL_ERROR "stderr does not match '${regex}':\n${stderr}")
  endif()
endfunction()

# Stops the script when folder `folder` holds a temporary document file.
function(expect_no_temporary folder)
  file(GLOB temporaries "${folder}/.TALVXML.xml.*")
  expect_equal("temporary files in ${folder}" "${temporaries}" "")
endfunction()
