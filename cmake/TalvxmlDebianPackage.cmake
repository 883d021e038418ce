# The Debian packages that `cpack -G DEB` makes in a Release build folder (the preset "package":
# installed in /usr, so with Debian's multiarch library folder, and Debian's hardening flags):
#   talvxml          the command line, its man pages and bash completion, the schema, the docs
#                    and the example component; it recommends man-db and bash-completion, which
#                    read the man pages and the completion
#   libtalvxml-dev   the static libraries, headers, CMake package and pkg-config files
# Dependencies come from the binaries (dpkg-shlibdeps), binaries are stripped, and each package
# has its copyright file (from LICENSE) and changelog (packaging/debian/changelog).
set(TALVXML_PACKAGE_MAINTAINER "The talvxml developers <talvxml@example.org>" CACHE STRING
  "Maintainer of the Debian packages, as \"Name <address>\"")

# The newest changelog entry names the version being packaged.
set(changelog ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
file(STRINGS ${changelog} newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^talvxml \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: the newest entry is '${newest}', but the "
                      "project's version is ${PROJECT_VERSION}; add an entry for it")
endif()

# copyright in the machine-readable format, from LICENSE (an Expat, "MIT", licence).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "LICENSE is no longer the MIT licence text that the Debian copyright "
                      "file is made from; update cmake/TalvxmlDebianPackage.cmake")
endif()
set(TALVXML_COPYRIGHT "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" TALVXML_LICENSE_TEXT " ${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " TALVXML_LICENSE_TEXT "${TALVXML_LICENSE_TEXT}")
set(debian_docs ${PROJECT_BINARY_DIR}/debian)
configure_file(packaging/debian/copyright.in ${debian_docs}/copyright @ONLY)
talvxml_gzip(${changelog} ${debian_docs}/changelog.gz)

# Debian's own files in each package's doc folder; a plain `cmake --install` leaves them out.
set(components Runtime Development)
set(packages talvxml libtalvxml-dev)
foreach(component package IN ZIP_LISTS components packages)
  install(FILES ${debian_docs}/copyright ${debian_docs}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_PACKAGE_NAME talvxml)
# Each package's description starts with its own synopsis; CPack would put this summary before
# it unless the summary is CPack's own default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_VENDOR "The talvxml developers")
set(CPACK_PACKAGE_CONTACT "${TALVXML_PACKAGE_MAINTAINER}")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE talvxml)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME talvxml)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "man-db, bash-completion")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
"convert component folders into TALVXML product-structure documents
talvxml turns a folder holding one mechanical component, as a parts provider
delivers it (an assembly file, its part files and metadata CSV files), into
one XML document, TALVXML.xml, that a product-lifecycle-management system
imports as a product structure.

The command line converts one folder, or a whole catalog of them in
parallel, and checks a document before import: well-formedness, validity
against the format's schema, references and the SHA-256 integrity key.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtalvxml-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libssl-dev")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_RECOMMENDS "libxml2-dev")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
"library that converts component folders into TALVXML documents
talvxml turns a folder holding one mechanical component (an assembly file,
its part files and metadata CSV files) into one XML document, TALVXML.xml,
that a product-lifecycle-management system imports as a product structure.

This package holds the static libraries and headers for a C++20 host: the
converter (TALVXMLBuilder), and the document checker (DocumentVerifier),
which needs libxml2. Hosts find them with CMake, find_package(talvxml
COMPONENTS verify), or with pkg-config, talvxml and talvxml-verify.")

include(CPack)
