# talvxml_gzip(IN OUT): OUT is IN compressed as Debian wants it (gzip -9n: best compression, no
# name or time in the header, so the same bytes every time). Made when configuring, and again
# whenever IN changes.
find_program(TALVXML_GZIP gzip REQUIRED)

function(talvxml_gzip in out)
  get_filename_component(folder ${out} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND ${TALVXML_GZIP} -9n -c ${in} OUTPUT_FILE ${out} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip ${in} failed: ${result}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${in})
endfunction()
