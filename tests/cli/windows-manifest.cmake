# talvxml.exe carries its application manifest (resource 1 of type 24, RT_MANIFEST) with
# longPathAware and UTF-8 as the process's code page, and Windows takes it: a list file in a
# folder with a name beyond Windows-1252, opened by the command line through the C run time's
# narrow calls, is read and its component converted (where the document goes is the command
# line's own affair: its std::filesystem paths from narrow strings take no code page).
# Run with: cmake -DTALVXML=<talvxml.exe> -DOBJDUMP=<objdump of the mingw tools>
#                 -DWORK=<scratch folder> -DEXAMPLE=<examples/pump> [-DRUNNER=<Wine>]
#                 -P windows-manifest.cmake
include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)
require_variables(TALVXML OBJDUMP WORK EXAMPLE)

# The resource directory: type 24 (0x18), name 1.
execute_process(COMMAND ${OBJDUMP} -p "${TALVXML}" RESULT_VARIABLE code OUTPUT_VARIABLE listing)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "objdump -p ${TALVXML} failed")
endif()
if(NOT listing MATCHES "The \\.rsrc Resource Directory section:\n[^\n]*\n[^\n]*Entry: ID: 0x000018,[^\n]*\n[^\n]*\n[^\n]*Entry: ID: 0x000001,")
  message(FATAL_ERROR "talvxml.exe has no manifest resource (type 24, name 1)")
endif()
# What the manifest says.
file(STRINGS "${TALVXML}" settings REGEX "<(longPathAware|activeCodePage) ")
foreach(setting
    "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>"
    "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>")
  string(FIND "${settings}" "${setting}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "talvxml.exe's manifest lacks ${setting}:\n${settings}")
  endif()
endforeach()

# Taken: a list in a folder named beyond Windows-1252.
file(REMOVE_RECURSE "${WORK}")
set(folder "${WORK}/Gehäuse Ø40 軸")
file(COPY "${EXAMPLE}/" DESTINATION "${folder}/pump")
file(WRITE "${folder}/list.txt" "${folder}/pump\n")
execute_process(COMMAND ${RUNNER} "${TALVXML}" convert --batch --list "${folder}/list.txt"
    "${folder}/out" RESULT_VARIABLE code OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
if(NOT code EQUAL 0 OR NOT "${stdout}${stderr}" MATCHES "converted 1 of 1 components")
  message(FATAL_ERROR "the list in '${folder}' was not read (exit ${code}):\n${stdout}${stderr}")
endif()
