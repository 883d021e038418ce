# One row of the table of host projects (tests/CMakeLists.txt): gets talvxml into a host the way
# CASE says, builds the host and runs it on examples/pump.
#   install       installs the build into PREFIX, which the package and pkg-config rows share
#   package       find_package(talvxml COMPONENTS verify) from PREFIX
#   package-core  plain find_package(talvxml) from PREFIX with libxml2 out of reach
#   package-verify-needs-libxml2   COMPONENTS verify with libxml2 out of reach: a clear failure
#   pkg-config    the compiler with `pkg-config --cflags --libs` of talvxml and of talvxml-verify
#   subdirectory  add_subdirectory of the source tree
#   fetchcontent  FetchContent of the source tree, without the checker and without libxml2
#   shared        a shared build (BUILD_SHARED_LIBS=ON, settings other than the default) installed
#                 and moved: only the public API exported, the command line runs from the moved
#                 prefix, a host links the shared libraries
#   windows-shared  the same for the Windows cross build (DLLs, run under Wine), and none of the
#                 Unix-only files installed
# Variables: CASE, SOURCE_DIR, BUILD_DIR (the project's build), PREFIX, WORK_DIR (this row's
# scratch folder), GENERATOR, VERSION, LIBDIR, and for the rows install and shared the other
# installation folders BINDIR, INCLUDEDIR, DATADIR, MANDIR, DOCDIR (relative to the prefix); for
# windows-shared also TOOLCHAIN (the mingw-w64 toolchain file) and RUNNER (what starts a Windows
# program: build/windows/wine/run).
cmake_minimum_required(VERSION 3.25)
set(required CASE SOURCE_DIR BUILD_DIR PREFIX WORK_DIR GENERATOR VERSION LIBDIR)
if(CASE MATCHES "^(install|shared|windows-shared)$")
  list(APPEND required BINDIR INCLUDEDIR DATADIR MANDIR DOCDIR)
endif()
if(CASE STREQUAL "windows-shared")
  list(APPEND required TOOLCHAIN RUNNER)
endif()
foreach(variable IN LISTS required)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} must be set")
  endif()
endforeach()
set(example ${SOURCE_DIR}/examples/pump)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# Runs a command; stops with its output when it fails. Its stdout is left in `last_output`.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${result}): ${command}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

# Hosts are built with the project's compiler; one that links the installed static libraries
# also links their sanitizers' run time, if any. Builds from source use no sanitizer.
load_cache(${BUILD_DIR} READ_WITH_PREFIX BUILT_ CMAKE_CXX_COMPILER TALVXML_SANITIZE BUILD_SHARED_LIBS)
set(compiler -DCMAKE_CXX_COMPILER=${BUILT_CMAKE_CXX_COMPILER})
set(sanitizer_link "")
if(BUILT_TALVXML_SANITIZE)
  set(sanitizer_link -fsanitize=${BUILT_TALVXML_SANITIZE})
endif()
set(no_libxml2 -DCMAKE_DISABLE_FIND_PACKAGE_LibXml2=ON)
set(suffix "") # of a program's file name: .exe on Windows

# Configures, builds and runs the host project (tests/consumer) with the options given; the host
# must print `expected`.
function(host_project expected)
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${WORK_DIR}/host -G ${GENERATOR}
      -DCMAKE_BUILD_TYPE= -DTALVXML_SOURCE=${SOURCE_DIR} -DTALVXML_VERSION=${VERSION}
      ${compiler} ${ARGN})
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/host)
  run_host(${WORK_DIR}/host/host${suffix} "${expected}")
endfunction()

function(run_host host expected)
  file(REMOVE_RECURSE ${WORK_DIR}/out)
  file(MAKE_DIRECTORY ${WORK_DIR}/out)
  # A host linked by pkg-config's flags alone finds the shared libraries of a shared build where
  # the system's loader is told they are.
  set(loader_path "")
  if(BUILT_BUILD_SHARED_LIBS AND NOT RUNNER)
    set(loader_path ${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${PREFIX}/${LIBDIR}")
  endif()
  run(${loader_path} ${RUNNER} ${host} ${example} ${WORK_DIR}/out)
  string(REPLACE "\r\n" "\n" last_output "${last_output}") # a Windows host's text-mode stdout
  if(NOT last_output STREQUAL "${expected}\n" OR NOT EXISTS ${WORK_DIR}/out/TALVXML.xml)
    message(FATAL_ERROR "${host} printed '${last_output}', not '${expected}'")
  endif()
endfunction()

if(CASE STREQUAL "install")
  file(REMOVE_RECURSE ${PREFIX})
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
  foreach(file
      ${BINDIR}/talvxml
      ${INCLUDEDIR}/talvxml/TALVXMLBuilder.h
      ${INCLUDEDIR}/talvxml/DocumentVerifier.h
      ${INCLUDEDIR}/talvxml/Export.h
      ${LIBDIR}/cmake/talvxml/talvxmlConfig.cmake
      ${LIBDIR}/cmake/talvxml/talvxmlVerifyTargets.cmake
      ${LIBDIR}/pkgconfig/talvxml.pc
      ${LIBDIR}/pkgconfig/talvxml-verify.pc
      ${DATADIR}/talvxml/TALVXML.xsd
      ${MANDIR}/man1/talvxml.1.gz
      ${MANDIR}/man1/talvxml-convert.1.gz
      ${MANDIR}/man1/talvxml-verify.1.gz
      ${DATADIR}/bash-completion/completions/talvxml
      ${DOCDIR}/README.md
      ${DOCDIR}/docs/format.md
      ${DOCDIR}/examples/pump/pump.product
      ${DOCDIR}/examples/pump/pump.csv)
    if(NOT EXISTS ${PREFIX}/${file})
      message(FATAL_ERROR "${file} was not installed")
    endif()
  endforeach()
  file(GLOB private_headers ${PREFIX}/${INCLUDEDIR}/*.h
    ${PREFIX}/${INCLUDEDIR}/talvxml/XMLStreamWriter.h)
  if(private_headers)
    message(FATAL_ERROR "private headers were installed: ${private_headers}")
  endif()

elseif(CASE STREQUAL "package")
  host_project("converted and verified" -DHOST_MODE=package -DCMAKE_PREFIX_PATH=${PREFIX}
    -DCMAKE_EXE_LINKER_FLAGS=${sanitizer_link})

elseif(CASE STREQUAL "package-core")
  host_project("converted" -DHOST_MODE=package -DHOST_VERIFY=OFF -DCMAKE_PREFIX_PATH=${PREFIX}
    -DCMAKE_EXE_LINKER_FLAGS=${sanitizer_link} ${no_libxml2})

elseif(CASE STREQUAL "package-verify-needs-libxml2" AND BUILT_BUILD_SHARED_LIBS)
  # The shared checker links libxml2 itself: a host of it needs none.
  host_project("converted and verified" -DHOST_MODE=package -DCMAKE_PREFIX_PATH=${PREFIX}
    -DCMAKE_EXE_LINKER_FLAGS=${sanitizer_link} ${no_libxml2})

elseif(CASE STREQUAL "package-verify-needs-libxml2")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${WORK_DIR}/host
      -G ${GENERATOR} -DHOST_MODE=package -DCMAKE_PREFIX_PATH=${PREFIX}
      -DTALVXML_VERSION=${VERSION} ${compiler} ${no_libxml2}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(result EQUAL 0 OR NOT err MATCHES "LibXml2")
    message(FATAL_ERROR "find_package(talvxml COMPONENTS verify) without libxml2 did not fail "
                        "naming it (exit ${result}):\n${out}\n${err}")
  endif()

elseif(CASE STREQUAL "pkg-config")
  find_program(PKG_CONFIG pkg-config REQUIRED)
  set(ENV{PKG_CONFIG_PATH} ${PREFIX}/${LIBDIR}/pkgconfig)
  run(${PKG_CONFIG} --modversion talvxml-verify)
  if(NOT last_output STREQUAL "${VERSION}\n")
    message(FATAL_ERROR "pkg-config gives version '${last_output}', not ${VERSION}")
  endif()
  set(modules talvxml talvxml-verify)
  set(outputs "converted" "converted and verified")
  set(definitions "" -DHOST_VERIFY)
  foreach(module expected defines IN ZIP_LISTS modules outputs definitions)
    run(${PKG_CONFIG} --cflags --libs ${module})
    separate_arguments(flags UNIX_COMMAND "${last_output}")
    run(${BUILT_CMAKE_CXX_COMPILER} -std=c++20 ${defines} ${SOURCE_DIR}/tests/consumer/host.cpp
        ${flags} ${sanitizer_link} -o ${WORK_DIR}/host-${module})
    run_host(${WORK_DIR}/host-${module} "${expected}")
  endforeach()

elseif(CASE STREQUAL "subdirectory")
  host_project("converted and verified" -DHOST_MODE=subdirectory)

elseif(CASE STREQUAL "fetchcontent")
  host_project("converted" -DHOST_MODE=fetchcontent -DHOST_VERIFY=OFF -DTALVXML_BUILD_VERIFY=OFF
    ${no_libxml2})

elseif(CASE STREQUAL "shared" OR CASE STREQUAL "windows-shared")
  set(host_name "plm.example.org")
  if(CASE STREQUAL "windows-shared")
    # The cross build's DLLs, installed beside talvxml.exe in bin/ and run under Wine; libxml2
    # for Windows taken from the project's build. A host finds the package through talvxml_DIR
    # (the toolchain looks for packages in the mingw-w64 tree only).
    set(platform -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DTALVXML_WERROR=ON
      -DTALVXML_WINDOWS_LIBXML2=${BUILD_DIR}/_deps/libxml2)
    set(libraries ${BINDIR}/libtalvxml.dll ${BINDIR}/libtalvxml_verify.dll)
    set(suffix .exe)
    find_program(OBJDUMP NAMES x86_64-w64-mingw32-objdump objdump REQUIRED)
    set(list_imports ${OBJDUMP} -p)
    set(find_package_from -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
  else()
    set(platform -DCMAKE_INSTALL_BINDIR=${BINDIR} -DCMAKE_INSTALL_LIBDIR=${LIBDIR})
    set(libraries ${LIBDIR}/libtalvxml.so ${LIBDIR}/libtalvxml_verify.so)
    find_program(READELF readelf REQUIRED)
    set(list_imports ${READELF} -d)
  endif()
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR} ${compiler}
      -DCMAKE_BUILD_TYPE= -DBUILD_SHARED_LIBS=ON -DTALVXML_BUILD_TESTS=OFF ${platform}
      -DTALVXML_NAMESPACE_HOST=${host_name} -DTALVXML_INTEGRITY_CONSTANT=QWERTYUIOP)
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
  run(${CMAKE_COMMAND} --install ${WORK_DIR}/build --prefix ${WORK_DIR}/installed)
  # Moved after installing: the command line must still find its libraries.
  file(RENAME ${WORK_DIR}/installed ${WORK_DIR}/moved)
  set(moved ${WORK_DIR}/moved)
  if(CASE STREQUAL "windows-shared")
    # What only a Unix system gets: pkg-config files, man pages, the completion, the doc folder.
    foreach(unix_only ${LIBDIR}/pkgconfig ${MANDIR} ${DATADIR}/bash-completion ${DOCDIR})
      if(EXISTS ${moved}/${unix_only})
        message(FATAL_ERROR "${unix_only} was installed on Windows")
      endif()
    endforeach()
    set(find_package_from ${find_package_from} -Dtalvxml_DIR=${moved}/${LIBDIR}/cmake/talvxml)
  else()
    set(find_package_from -DCMAKE_PREFIX_PATH=${moved})
  endif()

  include(${CMAKE_CURRENT_LIST_DIR}/exports.cmake)
  file(GLOB headers ${SOURCE_DIR}/include/talvxml/*.h)
  list(GET libraries 0 library)
  check_exports(${moved}/${library} TALVXML_API ${headers})
  list(GET libraries 1 library)
  check_exports(${moved}/${library} TALVXML_VERIFY_API ${headers})

  set(talvxml ${moved}/${BINDIR}/talvxml${suffix})
  run(${CMAKE_COMMAND} -DTALVXML=${talvxml} "-DRUNNER=${RUNNER}" -DVERSION=${VERSION}
      -DHOST=${host_name} -DDEFAULT_CONSTANT=OFF
      -DSETTINGS=${WORK_DIR}/build/src/generated/BuildSettings.h
      -P ${SOURCE_DIR}/tests/cli/version.cmake)
  run(${RUNNER} ${talvxml} convert ${example} ${WORK_DIR}/cli-out)
  run(${RUNNER} ${talvxml} verify ${WORK_DIR}/cli-out/TALVXML.xml --input ${example})

  host_project("converted and verified" -DHOST_MODE=package ${find_package_from})
  run(${list_imports} ${WORK_DIR}/host/host${suffix})
  if(NOT last_output MATCHES "libtalvxml\\.(so|dll)" OR
     NOT last_output MATCHES "libtalvxml_verify\\.(so|dll)")
    message(FATAL_ERROR "the host does not link the shared libraries:\n${last_output}")
  endif()

else()
  message(FATAL_ERROR "unknown CASE '${CASE}'")
endif()
message(STATUS "${CASE}: passed")
