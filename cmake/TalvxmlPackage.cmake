# How an installed talvxml is found by a host: the CMake package (find_package(talvxml), with the
# checker as the component "verify") and, on Unix, the pkg-config files talvxml.pc and
# talvxml-verify.pc.
include(CMakePackageConfigHelpers)
set(TALVXML_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/talvxml)

# One export set per component, so that a host that only converts never needs libxml2.
install(EXPORT talvxmlTargets NAMESPACE talvxml:: DESTINATION ${TALVXML_CMAKE_DIR}
  COMPONENT Development)
if(TALVXML_BUILD_VERIFY)
  install(EXPORT talvxmlVerifyTargets NAMESPACE talvxml:: DESTINATION ${TALVXML_CMAKE_DIR}
    COMPONENT Development)
endif()

if(BUILD_SHARED_LIBS)
  set(TALVXML_PACKAGE_SHARED ON)
else()
  set(TALVXML_PACKAGE_SHARED OFF)
endif()
# SHA-256: libcrypto on Unix; on Windows bcrypt, a system library every host has.
if(WIN32)
  set(TALVXML_PACKAGE_OPENSSL OFF)
else()
  set(TALVXML_PACKAGE_OPENSSL ON)
endif()
configure_package_config_file(cmake/talvxmlConfig.cmake.in
  ${PROJECT_BINARY_DIR}/talvxmlConfig.cmake
  INSTALL_DESTINATION ${TALVXML_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/talvxmlConfigVersion.cmake
  COMPATIBILITY ${TALVXML_PACKAGE_COMPATIBILITY})
install(FILES
  ${PROJECT_BINARY_DIR}/talvxmlConfig.cmake
  ${PROJECT_BINARY_DIR}/talvxmlConfigVersion.cmake
  DESTINATION ${TALVXML_CMAKE_DIR} COMPONENT Development)

if(WIN32)
  return()
endif()

# pkg-config: paths relative to the .pc file's own folder, so that the files hold wherever the
# package is installed or unpacked. A static library's dependencies are needed by every link, so
# they go in Requires; a shared library's only in Requires.private.
file(RELATIVE_PATH TALVXML_PC_TO_PREFIX
  ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TALVXML_PC_TO_PREFIX "${TALVXML_PC_TO_PREFIX}")
# The shared checker carries its own copy of the library code, so it links no libtalvxml; a host
# of talvxml-verify converts too, as with the static libraries, so it requires talvxml all the
# same.
if(BUILD_SHARED_LIBS)
  set(TALVXML_PC_REQUIRES "Requires.private: libcrypto")
  set(TALVXML_PC_VERIFY_REQUIRES
    "Requires: talvxml = ${PROJECT_VERSION}\nRequires.private: libxml-2.0, libcrypto")
  set(TALVXML_PC_CFLAGS " -DTALVXML_SHARED")
  set(TALVXML_PC_VERIFY_CFLAGS " -DTALVXML_VERIFY_SHARED")
else()
  set(TALVXML_PC_REQUIRES "Requires: libcrypto")
  set(TALVXML_PC_VERIFY_REQUIRES "Requires: talvxml = ${PROJECT_VERSION}, libxml-2.0")
  set(TALVXML_PC_CFLAGS "")
  set(TALVXML_PC_VERIFY_CFLAGS "")
endif()
set(pc_files talvxml)
if(TALVXML_BUILD_VERIFY)
  list(APPEND pc_files talvxml-verify)
endif()
foreach(pc IN LISTS pc_files)
  configure_file(cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT Development)
endforeach()
