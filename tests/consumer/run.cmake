# Installs the built project into a scratch prefix, then configures, builds and runs the
# consumer against it. Variables: BUILD_DIR, SOURCE_DIR, WORK_DIR, GENERATOR.
file(REMOVE_RECURSE ${WORK_DIR})
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

# The consumer is built with the project's compiler and links its sanitizers' run time, if any.
load_cache(${BUILD_DIR} READ_WITH_PREFIX BUILT_ CMAKE_CXX_COMPILER TALVXML_SANITIZE)
set(consumer_options -DCMAKE_CXX_COMPILER=${BUILT_CMAKE_CXX_COMPILER})
if(BUILT_TALVXML_SANITIZE)
  list(APPEND consumer_options -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=${BUILT_TALVXML_SANITIZE})
endif()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix)
if(NOT EXISTS ${WORK_DIR}/prefix/share/talvxml/TALVXML.xsd)
  message(FATAL_ERROR "the schema was not installed")
endif()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix -DCMAKE_BUILD_TYPE=Debug ${consumer_options})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
file(MAKE_DIRECTORY ${WORK_DIR}/out)
run(${WORK_DIR}/build/consumer ${SOURCE_DIR}/examples/pump ${WORK_DIR}/out)
if(NOT EXISTS ${WORK_DIR}/out/TALVXML.xml)
  message(FATAL_ERROR "the consumer wrote no TALVXML.xml")
endif()
message(STATUS "consumer: ${last_output}")
