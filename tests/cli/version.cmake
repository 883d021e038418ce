# `talvxml --version`: the version, the namespace host and whether the integrity constant is the
# default, one line each, and never the constant itself.
# Run with: cmake -DTALVXML=<exe> -DVERSION=<x.y.z> -DHOST=<namespace host>
#   -DDEFAULT_CONSTANT=<ON|OFF> -DSETTINGS=<the build's generated BuildSettings.h>
#   [-DRUNNER=<what starts it>] -P version.cmake
foreach(variable TALVXML VERSION HOST DEFAULT_CONSTANT SETTINGS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} must be set")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/IntegrityConstant.cmake)
read_integrity_constant("${SETTINGS}" constant)

execute_process(COMMAND ${RUNNER} "${TALVXML}" --version
  RESULT_VARIABLE code OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
set(output "${stdout}${stderr}")
if(DEFAULT_CONSTANT)
  set(constant_line "the default")
else()
  set(constant_line "set for this build")
endif()
set(expected "talvxml ${VERSION}\nnamespace host: ${HOST}\nintegrity constant: ${constant_line}\n")
if(NOT code EQUAL 0 OR NOT output STREQUAL expected)
  message(FATAL_ERROR "talvxml --version exited with ${code} and printed\n${output}\n"
                      "instead of\n${expected}")
endif()
string(FIND "${output}" "${constant}" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "talvxml --version printed the integrity constant")
endif()
