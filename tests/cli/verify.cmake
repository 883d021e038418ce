# `talvxml verify` as a user runs it: the example's document passes (with and without --input),
# printing nothing, or with -v its OK line (which names no unique identifier where there is
# none); each kind of damage gives its line and exit code 1, several documents and a catalog
# give a summary (-q: only the problems), --json gives one JSON object a problem, a UniqueID
# holding "Vostr_" passes, a wrong command line exit code 2; the integrity constant never
# appears in what it prints.
# Run with: cmake -DTALVXML=<exe> -DEXAMPLE=<examples/pump> -DWORK=<scratch>
#   -DSETTINGS=<the build's generated BuildSettings.h> [-DRUNNER=<what starts it>] -P verify.cmake
if(NOT TALVXML OR NOT EXAMPLE OR NOT WORK OR NOT SETTINGS)
  message(FATAL_ERROR "TALVXML, EXAMPLE, WORK and SETTINGS must be set")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/IntegrityConstant.cmake)
read_integrity_constant("${SETTINGS}" CONSTANT)

file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND ${RUNNER} "${TALVXML}" convert "${EXAMPLE}" "${WORK}/out" RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "convert failed with ${code}")
endif()
set(good "${WORK}/out/TALVXML.xml")
file(READ "${good}" document)

# Runs verify with the arguments after `code` and `pattern`; the exit code must be `code` and
# stdout and stderr together must match `pattern`.
function(expect name code pattern)
  execute_process(COMMAND ${RUNNER} "${TALVXML}" verify ${ARGN}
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

# Converts the folder `in` into `out`; stops the script when that fails.
function(convert_folder in out)
  execute_process(COMMAND ${RUNNER} "${TALVXML}" convert "${in}" "${out}"
    RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "convert ${in} failed with ${code}")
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

expect(good-quiet 0 "^$" "${good}")
expect(good-quiet-with-input 0 "^$" "${good}" --input "${EXAMPLE}")
expect(good 0 "^OK [^\n]*TALVXML.xml: [^\n]*read back from the assembly's ID[^\n]*\n$" -v "${good}")
expect(good-with-input 0
  "^OK [^\n]*from the metadata of '${EXAMPLE}'; the same document as the conversion of '${EXAMPLE}'\n$"
  "${good}" --input "${EXAMPLE}" --verbose)

# A component without a UniqueID: its key is checked with none, and none is named.
file(COPY "${EXAMPLE}/" DESTINATION "${WORK}/anonymous/in")
file(WRITE "${WORK}/anonymous/in/pump.csv" "\"Name\";\"no unique identifier\"\n")
convert_folder("${WORK}/anonymous/in" "${WORK}/anonymous/out")
expect(anonymous 0 "^OK [^\n]*: [^\n]*integrity key checked without a unique identifier, as the assembly's ID holds none\n$"
  -v "${WORK}/anonymous/out/TALVXML.xml")
expect(anonymous-with-input 0 "^OK [^\n]*: [^\n]*integrity key checked without a unique identifier, as the metadata of '[^']*anonymous/in' gives none; the same document"
  -v "${WORK}/anonymous/out/TALVXML.xml" --input "${WORK}/anonymous/in")
foreach(output IN ITEMS "${stdout}" "${stderr}")
  if(output MATCHES "unique identifier ''")
    message(FATAL_ERROR "anonymous: an empty unique identifier is named\n${output}")
  endif()
endforeach()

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

# The folder no longer holds what the document describes: a part was removed.
file(COPY "${EXAMPLE}/" DESTINATION "${WORK}/smaller")
file(REMOVE "${WORK}/smaller/shaft.shape3d")
expect(other-folder 1
  "the document has 4 Products and 4 Files; the conversion of '${WORK}/smaller' has 3 and 3"
  "${good}" --input "${WORK}/smaller")

# Several documents: each one's lines, then a summary on stderr; exit 1 when any has problems.
expect(several 1
  "OK [^\n]*out/TALVXML.xml: [^\n]*\n.*dangling.xml: line [0-9]+, [^\n]*FileRef 'ID_File_60'.*talvxml: 3 documents checked, 2 good, 1 with problems"
  -v "${good}" "${WORK}/dangling.xml" "${good}")
# Without -v only the problems and the counts; with -q only the problems, on stdout.
expect(several-quiet 1
  "^[^\n]*dangling.xml: line [0-9]+, [^\n]*FileRef 'ID_File_60'[^\n]*\n[^\n]*dangling.xml: [^\n]*\ntalvxml: [^\n]*dangling.xml: 2 problems\ntalvxml: 3 documents checked, 2 good, 1 with problems\n$"
  "${good}" "${WORK}/dangling.xml" "${good}")
execute_process(COMMAND ${RUNNER} "${TALVXML}" verify -q "${good}" "${WORK}/dangling.xml" "${good}"
  RESULT_VARIABLE code OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
if(NOT code EQUAL 1 OR NOT stderr STREQUAL "" OR
   NOT stdout MATCHES "^[^\n]*dangling.xml: line [0-9]+, [^\n]*\n[^\n]*dangling.xml: [^\n]*\n$")
  message(FATAL_ERROR "-q: exit ${code}\nstdout:\n${stdout}\nstderr:\n${stderr}")
endif()

# JSON Lines: one object a problem, with the file, line, path and message.
execute_process(COMMAND ${RUNNER} "${TALVXML}" verify --json "${WORK}/dangling.xml" "${WORK}/duplicate.xml"
  RESULT_VARIABLE code OUTPUT_VARIABLE json)
if(NOT code EQUAL 1)
  message(FATAL_ERROR "json: exit code ${code}")
endif()
string(REGEX REPLACE "\n$" "" json "${json}")
string(REPLACE "\n" ";" objects "${json}")
list(LENGTH objects count)
# (the duplicate File id is also out of the counter's order: two problems)
if(NOT count EQUAL 5)
  message(FATAL_ERROR "json: ${count} lines, expected 5\n${json}")
endif()
foreach(object IN LISTS objects)
  string(JSON file GET "${object}" file)
  string(JSON line GET "${object}" line)
  string(JSON path GET "${object}" path)
  string(JSON text GET "${object}" message)
  if(NOT file MATCHES "(dangling|duplicate)\\.xml$" OR NOT line GREATER 0 OR NOT path MATCHES "^/TALVXML/")
    message(FATAL_ERROR "json: unexpected object ${object}")
  endif()
endforeach()
list(GET objects 0 first)
string(JSON text GET "${first}" message)
if(NOT text STREQUAL "FileRef 'ID_File_60' is the id of no File")
  message(FATAL_ERROR "json: first message '${text}'")
endif()

# A catalog: OUTROOT/<name>/TALVXML.xml against ROOT/<name>, in name order, with a summary. The
# documents' paths are joined with the system's separator ("\" on Windows).
set(sep "[/\\]")
foreach(name alpha beta gamma)
  file(COPY "${EXAMPLE}/" DESTINATION "${WORK}/catalog/in/${name}")
  convert_folder("${WORK}/catalog/in/${name}" "${WORK}/catalog/out/${name}")
endforeach()
file(WRITE "${WORK}/catalog/in/beta/pump.csv" "\"UniqueID\";\"vq://CP40-2291\"\n")
expect(batch 1
  "^OK [^\n]*alpha${sep}TALVXML.xml: [^\n]*\n[^\n]*beta${sep}TALVXML.xml: line [0-9]+, /TALVXML/InfoHeader/Info\\[1\\]: TimeCreated .*OK [^\n]*gamma${sep}TALVXML.xml: .*3 documents checked, 2 good, 1 with problems"
  --batch "${WORK}/catalog/out" --input-root "${WORK}/catalog/in" -j 2 -v)
expect(batch-without-folders 0 "^OK [^\n]*alpha.*OK [^\n]*beta.*OK [^\n]*gamma.*3 documents checked, 3 good"
  --batch "${WORK}/catalog/out" -v)
expect(batch-quiet 0 "^talvxml: 3 documents checked, 3 good, 0 with problems\n$"
  --batch "${WORK}/catalog/out")
# One line that says it, not a problem of a document without a name.
expect(batch-missing 1 "^talvxml: cannot list the catalog '[^']*no-such': [^\n]*\n$"
  --batch "${WORK}/no-such")

# A UniqueID that holds "Vostr_" itself: its external identifiers read back in more than one way,
# and without --input the key must fit one of the readings.
file(COPY "${EXAMPLE}/" DESTINATION "${WORK}/prefixed/in")
file(READ "${EXAMPLE}/pump.csv" metadata)
string(REPLACE "vq://CP40-2291" "Vostr_CP40-vq://2291" metadata "${metadata}")
file(WRITE "${WORK}/prefixed/in/pump.csv" "${metadata}")
convert_folder("${WORK}/prefixed/in" "${WORK}/prefixed/out")
expect(prefixed 0 "^OK [^\n]*: [^\n]*'Vostr_CP40-vq://2291' read back from the assembly's ID [^\n]*\n$"
  -v "${WORK}/prefixed/out/TALVXML.xml")
expect(prefixed-with-input 0 "^OK [^\n]*'Vostr_CP40-vq://2291' from the metadata of"
  -v "${WORK}/prefixed/out/TALVXML.xml" --input "${WORK}/prefixed/in")

# What the command line refuses.
expect(input-with-two-documents 2 "--input names the folder of one DOC" "${good}" "${good}" --input "${EXAMPLE}")
expect(batch-with-documents 2 "give either DOC... or --batch OUTROOT" "${good}" --batch "${WORK}/catalog/out")
expect(jobs-without-batch 2 "verify: -j is for --batch only" "${good}" -j 2)
expect(input-root-without-batch 2 "verify: --input-root is for --batch only" "${good}" --input-root "${EXAMPLE}")
# An empty folder name (an unset shell variable) names no folder: refused, never taken as none.
# (The empty argument is given as it stands: a list would drop it.)
foreach(option --input --input-root --batch)
  if(option STREQUAL "--input")
    set(first "${good}")
  elseif(option STREQUAL "--batch")
    set(first "")
  else()
    set(first --batch "${WORK}/catalog/out")
  endif()
  execute_process(COMMAND ${RUNNER} "${TALVXML}" verify ${first} ${option} ""
    RESULT_VARIABLE actual OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT actual EQUAL 2 OR NOT stderr MATCHES "${option} names no folder")
    message(FATAL_ERROR "empty ${option}: exit code ${actual}\n${stdout}${stderr}")
  endif()
endforeach()
# Too few files to open for one check (ulimit -n): refused with the limit that would do, never
# read as a problem of the document. (ulimit: POSIX only.)
if(NOT RUNNER)
  execute_process(COMMAND sh -c "ulimit -n 6 && exec \"$0\" verify \"$1\" --input \"$2\""
      "${TALVXML}" "${good}" "${EXAMPLE}"
    RESULT_VARIABLE actual OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT actual EQUAL 2 OR NOT stderr MATCHES
     "too few to check a document with its folder: run it with ulimit -n [0-9]+ or more")
    message(FATAL_ERROR "ulimit -n 6: exit code ${actual}\n${stdout}${stderr}")
  endif()
  execute_process(COMMAND sh -c "ulimit -n 6 && exec \"$0\" convert --verify \"$1\" \"$2\""
      "${TALVXML}" "${EXAMPLE}" "${WORK}/few-files"
    RESULT_VARIABLE actual OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT actual EQUAL 2 OR EXISTS "${WORK}/few-files" OR NOT stderr MATCHES
     "too few to convert a folder with --verify: run it with ulimit -n [0-9]+ or more")
    message(FATAL_ERROR "convert --verify, ulimit -n 6: exit code ${actual}\n${stdout}${stderr}")
  endif()
endif()
# More checks at once than processors to run them: said, and lowered.
expect(jobs-lowered 0 "-j 4096 is more than the [0-9]+ processors? this process may run on; checking [0-9]+ at once.*3 documents checked, 3 good"
  --batch "${WORK}/catalog/out" -j 4096)
# -q: nothing but the problems, so not that line either.
expect(jobs-lowered-quiet 0 "^$" --batch "${WORK}/catalog/out" -j 4096 -q)
# The full check gives the same verdict.
expect(thorough 0 "^OK [^\n]*TALVXML.xml: [^\n]*read back from the assembly's ID[^\n]*\n$" -v "${good}" --thorough)
expect(thorough-damaged 1 "dangling.xml: line [0-9]+, /TALVXML/ProductStructure/Product\\[3\\]/FileRef: FileRef 'ID_File_60'"
  "${WORK}/dangling.xml" --thorough)
# A path's bytes that are not UTF-8 printed as convert prints them (0x9B is an 8-bit CSI). POSIX
# only: a Windows name is UTF-16, never such a byte (a RUNNER starts the Windows build).
if(NOT RUNNER)
  string(ASCII 155 csi)
  file(COPY "${good}" DESTINATION "${WORK}/esc${csi}aped")
  expect(escaped-path 0 "^OK [^\n]*esc\\\\x9Baped" -v "${WORK}/esc${csi}aped/TALVXML.xml")
  expect(escaped-missing 1 "esc\\\\x9Baped" "${WORK}/esc${csi}aped/missing.xml")
  # One rule in one line: the name the line begins with and the one the problem quotes.
  string(ASCII 10 lf)
  string(ASCII 9 tab)
  expect(escaped-one-rule 1
    "nope\\\\x0Ax\\\\x9B\\\\x09q: cannot read the document 'nope\\\\x0Ax\\\\x9B\\\\x09q'"
    "nope${lf}x${csi}${tab}q")
endif()
# Problems past the hundred thousand counted: the document is not read further, and the count
# says that more may follow.
string(REPEAT "<File/>" 60000 bad_files)
damaged(bad-files "</TALVXML>" "${bad_files}</TALVXML>")
expect(count-stopped 1
  "bad-files.xml: at least [0-9]+ more problems not listed; the document is not read further\n.*bad-files.xml: at least [0-9]+ problems"
  "${WORK}/bad-files.xml")
expect(quiet-and-verbose 2 "^talvxml verify: -q and -v exclude each other" -q -v "${good}")
expect(verbose-json 2 "^talvxml verify: --json prints only the problems' objects" -v --json "${good}")
