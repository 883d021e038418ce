# What the Windows cross build takes besides mingw-w64, made for Windows inside the build tree
# (_deps/) so that the Linux headers and libraries never reach the cross compiler:
# - GoogleTest, built from Debian's sources in /usr/src/googletest (googletest package);
# - CLI11, header-only: its headers (libcli11-dev) are copied;
# - libxml2, for `verify` and the tests: Debian's source package of the version installed on
#   this machine, fetched with a private apt configuration (tools/fetch-debian-source.sh) and
#   cross-built once, the first time the build tree is configured (or taken from another build
#   tree: TALVXML_WINDOWS_LIBXML2).
# SHA-256 needs nothing: the library uses Windows' own CNG (bcrypt).
set(TALVXML_DEPS_DIR ${PROJECT_BINARY_DIR}/_deps)
find_package(Threads REQUIRED)

if(TALVXML_BUILD_TESTS)
  if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest's sources are missing: tools/deps.sh --windows installs them "
                        "(googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "No install of GoogleTest from the Windows build" FORCE)
  add_subdirectory(/usr/src/googletest ${TALVXML_DEPS_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

if(TALVXML_BUILD_CLI)
  if(NOT EXISTS /usr/include/CLI/CLI.hpp)
    message(FATAL_ERROR "CLI11 is missing: tools/deps.sh installs it (libcli11-dev)")
  endif()
  file(COPY /usr/include/CLI DESTINATION ${TALVXML_DEPS_DIR}/cli11/include)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${TALVXML_DEPS_DIR}/cli11/include)
endif()

# libxml2 ---------------------------------------------------------------------------------------
set(TALVXML_WINDOWS_LIBXML2 ${TALVXML_DEPS_DIR}/libxml2 CACHE PATH
  "Where libxml2 for Windows is installed; built there when missing")
set(TALVXML_LIBXML2_PREFIX ${TALVXML_WINDOWS_LIBXML2})
set(TALVXML_LIBXML2_LIBRARY ${TALVXML_LIBXML2_PREFIX}/lib/libxml2.a)
# Only what the parser, XPath and XML Schema validation need; no network, no compression
# libraries, no iconv (UTF-8 and UTF-16 are built in). LIBXML_STATIC while libxml2 itself is
# compiled too: otherwise its objects carry __declspec(dllexport), and every DLL or program they
# are linked into (the checker's DLL, talvxml.exe) would export all of libxml2.
set(libxml2_options
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-DLIBXML_STATIC
  -DBUILD_SHARED_LIBS=OFF -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF
  -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_HTTP=OFF
  -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_MODULES=OFF -DLIBXML2_WITH_PYTHON=OFF
  -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF)
# Built again when the options above change (the stamp holds those it was built with).
set(libxml2_stamp ${TALVXML_LIBXML2_PREFIX}/talvxml-options.txt)
set(libxml2_built_with "")
if(EXISTS ${libxml2_stamp})
  file(READ ${libxml2_stamp} libxml2_built_with)
endif()
if(NOT EXISTS ${TALVXML_LIBXML2_LIBRARY} OR NOT libxml2_built_with STREQUAL "${libxml2_options}")
  file(REMOVE_RECURSE ${TALVXML_LIBXML2_PREFIX} ${TALVXML_DEPS_DIR}/libxml2-build)
  execute_process(COMMAND dpkg-query -W -f=\${source:Version} libxml2
    OUTPUT_VARIABLE libxml2_version RESULT_VARIABLE failed)
  if(failed OR libxml2_version STREQUAL "")
    message(FATAL_ERROR "libxml2 is not installed on this machine: tools/deps.sh installs it")
  endif()
  message(STATUS "libxml2 for Windows: fetching Debian's source package ${libxml2_version}")
  set(source ${TALVXML_DEPS_DIR}/libxml2-source)
  execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/tools/fetch-debian-source.sh libxml2 ${libxml2_version}
            ${TALVXML_DEPS_DIR}/libxml2-fetch ${source}
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot fetch libxml2's source package (see above)")
  endif()
  message(STATUS "libxml2 for Windows: building it (once)")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${source} -B ${TALVXML_DEPS_DIR}/libxml2-build -G Ninja
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
      -DCMAKE_INSTALL_PREFIX=${TALVXML_LIBXML2_PREFIX} -DCMAKE_INSTALL_LIBDIR=lib
      ${libxml2_options}
    OUTPUT_QUIET RESULT_VARIABLE failed)
  if(NOT failed)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${TALVXML_DEPS_DIR}/libxml2-build
      OUTPUT_QUIET RESULT_VARIABLE failed)
  endif()
  if(NOT failed)
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${TALVXML_DEPS_DIR}/libxml2-build
      OUTPUT_QUIET RESULT_VARIABLE failed)
  endif()
  if(failed OR NOT EXISTS ${TALVXML_LIBXML2_LIBRARY})
    message(FATAL_ERROR "cannot build libxml2 for Windows (see above)")
  endif()
  file(WRITE ${libxml2_stamp} "${libxml2_options}")
endif()
add_library(LibXml2::LibXml2 STATIC IMPORTED)
set_target_properties(LibXml2::LibXml2 PROPERTIES
  IMPORTED_LOCATION ${TALVXML_LIBXML2_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${TALVXML_LIBXML2_PREFIX}/include/libxml2
  INTERFACE_COMPILE_DEFINITIONS LIBXML_STATIC
  INTERFACE_LINK_LIBRARIES "Threads::Threads;ws2_32")
