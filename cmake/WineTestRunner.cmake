# Runs the Windows programs of a cross build under Wine: CTest and the build's test discovery
# start them through <build>/wine/run (CMAKE_CROSSCOMPILING_EMULATOR), in a Wine prefix of the
# build tree's own, made once by the build (target talvxml_wine_prefix).
find_program(TALVXML_WINE NAMES wine64 wine HINTS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
find_program(TALVXML_WINESERVER NAMES wineserver64 wineserver HINTS /usr/lib/wine
  NO_CMAKE_FIND_ROOT_PATH)
if(NOT TALVXML_WINE OR NOT TALVXML_WINESERVER)
  message(FATAL_ERROR "Wine is needed to run the Windows tests: tools/deps.sh --windows "
                      "installs it (Debian's wine64)")
endif()

set(TALVXML_WINEPREFIX ${PROJECT_BINARY_DIR}/wine/prefix)
set(TALVXML_WINE_RUN ${PROJECT_BINARY_DIR}/wine/run)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${TALVXML_WINE_RUN} @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                   WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TALVXML_WINE_RUN})

add_custom_command(OUTPUT ${TALVXML_WINEPREFIX}/system.reg
  COMMAND ${TALVXML_WINE_RUN} --make-prefix
  COMMENT "Making the Wine prefix for the tests (once, a few seconds)"
  VERBATIM)
add_custom_target(talvxml_wine_prefix ALL DEPENDS ${TALVXML_WINEPREFIX}/system.reg)
