# cmake -DIN=<file> -DOUT=<file.gz> -P GzipFile.cmake: OUT is IN compressed as Debian wants it
# (gzip -9n: best compression, no name or time in the header, so the same bytes every time), for
# a file the build makes (TalvxmlGzip.cmake compresses those there are when configuring).
find_program(GZIP gzip REQUIRED)
execute_process(COMMAND ${GZIP} -9n -c ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip ${IN} failed: ${result}")
endif()
