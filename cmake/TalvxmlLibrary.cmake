# How the project's libraries are built: hidden visibility, and the version and exports of a
# shared library.

# Compiles `target` with hidden visibility, so that a shared library exports only what the public
# headers mark (include/talvxml/Export.h), and position-independent in a shared build.
function(talvxml_hidden_visibility target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(BUILD_SHARED_LIBS)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
endfunction()

# The shared libraries' SOVERSION (docs/architecture.md, "Shared libraries"): the major version
# from 1.0 on, major.minor before, while a minor release may still change the binary interface.
# The CMake package's version file promises the same compatibility.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(TALVXML_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  set(TALVXML_PACKAGE_COMPATIBILITY SameMinorVersion)
else()
  set(TALVXML_SOVERSION ${PROJECT_VERSION_MAJOR})
  set(TALVXML_PACKAGE_COMPATIBILITY SameMajorVersion)
endif()

# The file version and SOVERSION of library `target`, exported as `name` (talvxml::<name>); a
# shared one on ELF also links with cmake/talvxml-exports.map.
function(talvxml_library_properties target name)
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${TALVXML_SOVERSION}
    EXPORT_NAME ${name})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY" AND NOT WIN32 AND NOT APPLE)
    set(map ${PROJECT_SOURCE_DIR}/cmake/talvxml-exports.map)
    target_link_options(${target} PRIVATE LINKER:--version-script=${map})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  endif()
endfunction()
