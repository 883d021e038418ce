# What the command-line scripts check after a run: include() it, then call the functions on the
# variables `code`, `stdout` and `stderr` of the run.

# Stops the script when `actual` is not `expected`, naming `what`.
function(expect_equal what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what} differs.\n--- expected\n${expected}--- actual\n${actual}---")
  endif()
endfunction()

# Stops the script when stderr does not match `regex`.
function(expect_stderr regex)
  if(NOT stderr MATCHES "${regex}")
    message(FATAL_ERROR "stderr does not match '${regex}':\n${stderr}")
  endif()
endfunction()
