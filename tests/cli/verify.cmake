# `talvxml verify` as a user runs it: the example's document passes (with and without --input),
# each kind of damage gives its line and exit code 1, a wrong command line exit code 2; the
# integrity constant never appears in what it prints.
# Run with: cmake -DTALVXML=<exe> -DEXAMPLE=<examples/pump> -DWORK=<scratch>
#   -DSETTINGS=<the build's generated BuildSettings.h> -P verify.cmake
if(NOT TALVXML OR NOT EXAMPLE OR NOT WORK OR NOT SETTINGS)
  message(FATAL_ERROR "TALVXML, EXAMPLE, WORK and SETTINGS must be set")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/IntegrityConstant.cmake)
read_integrity_constant("${SETTINGS}" CONSTANT)

file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${TALVXML}" convert "${EXAMPLE}" "${WORK}/out" RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "convert failed with ${code}")
endif()
set(good "${WORK}/out/TALVXML.xml")
file(READ "${good}" document)

# Runs verify with the arguments after `code` and `pattern`; the exit code must be `code` and
# stdout and stderr together must match `pattern`.
function(expect name code pattern)
  execute_process(COMMAND "${TALVXML}" verify ${ARGN}
    RESULT_VARIABLE actual OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  set(output "${stdout}${stderr}")
  if(NOT actual STREQUAL code)
    message(FATAL_ERROR "${name}: exit code ${actual}, expected ${code}\n${output}")
  endif()
  if(NOT output MATCHES "${pattern}")
    message(FATAL_ERROR "${name}: output does not match '${pattern}'\n${output}")
  endif()
  string(FIND "${output}" "${CONSTANT}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${name}: the integrity constant was printed\n${output}")
  endif()
endfunction()

# A copy of the example's document with `from` replaced by `to`.
function(damaged name from to)
  string(FIND "${document}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "'${from}' is not in the example's document")
  endif()
  string(REPLACE "${from}" "${to}" text "${document}")
  file(WRITE "${WORK}/${name}.xml" "${text}")
endfunction()

expect(good 0 "^OK [^\n]*TALVXML.xml: [^\n]*read back from the assembly's ID[^\n]*\n$" "${good}")
expect(good-with-input 0 "^OK [^\n]*from the metadata of '${EXAMPLE}'\n$"
  "${good}" --input "${EXAMPLE}")

damaged(dangling "<FileRef>ID_File_6</FileRef>" "<FileRef>ID_File_60</FileRef>")
expect(dangling 1
  "dangling.xml: line [0-9]+, /TALVXML/ProductStructure/Product\\[3\\]/FileRef: FileRef 'ID_File_60' is the id of no File\n.*no FileRef names File 'ID_File_6'\n.*: 2 problems"
  "${WORK}/dangling.xml")

damaged(duplicate "<File id=\"ID_File_5\">" "<File id=\"ID_File_4\">")
expect(duplicate 1 "duplicate.xml: line [0-9]+, /TALVXML/File\\[2\\]: id 'ID_File_4' is not unique"
  "${WORK}/duplicate.xml")

damaged(missing "<Name>impeller</Name>" "")
expect(missing 1 "missing.xml: line [0-9]+, /TALVXML/ProductStructure/Product\\[2\\]/Description: Element 'Description': This element is not expected. Expected is \\( Name \\)"
  "${WORK}/missing.xml")

damaged(retimed "value=\"2024-06-10T06:13:20.0Z\"" "value=\"2024-06-10T06:13:21.0Z\"")
expect(retimed 1 "retimed.xml: line 7, /TALVXML/InfoHeader/Info\\[4\\]: IntegrityKey is not the key of TimeCreated '2024-06-10T06:13:21.0Z'"
  "${WORK}/retimed.xml")

# The folder's metadata names another component than the document.
file(WRITE "${WORK}/other/pump.csv" "\"UniqueID\";\"vq://CP40-9999\"\n\"CreatedTimestamp\";\"1718000000\"\n")
expect(other-input 1 "IntegrityKey is not the key of TimeCreated '2024-06-10T06:13:20.0Z' and the unique identifier 'vq://CP40-9999'"
  "${good}" --input "${WORK}/other")

expect(missing-document 1 "cannot read the document '[^']*no-such.xml': No such file or directory"
  "${WORK}/no-such.xml")
expect(no-document 2 "DOC is required")
