# read_integrity_constant(SETTINGS OUT): the integrity constant of the build whose generated
# BuildSettings.h is SETTINGS, for tests that check it is never printed (taken from the build, so
# that it appears on no command line).
function(read_integrity_constant settings out)
  file(STRINGS "${settings}" line REGEX "kIntegrityConstant = ")
  if(NOT line MATCHES "= \"([A-Z]+)\"")
    message(FATAL_ERROR "no integrity constant in ${settings}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
