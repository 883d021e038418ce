# The kinds of path a user may type, and the names a folder may have, through convert,
# convert --batch (--list too) and verify --batch; one class a run, on every system where the
# class exists:
#   names      components named as devices are on Windows (CON, AUX, nul.d, COM1.x, CONIN$,
#              lpt9.txt), ending in a dot or a blank, beyond ASCII: each a file and folder like
#              any other: converted one by one into output folders of the same names and into
#              themselves, each document verified against its folder, verify --batch finds
#              every one, and convert --batch converts every one, no other folder made beside
#              them; the same names as OUTROOT, --report and --failed; --update over a
#              component holding aux.csv and prn.shape3d.: skipped unchanged, converted again
#              when either changed
#   list       --list files: UTF-8 with and without its byte-order mark, UTF-16 (both byte orders)
#              with it, in a folder with a name beyond ASCII, lines ending in a separator ("\"
#              too on Windows); a list in UTF-16 without its mark, or with a NUL in a line, and
#              on Windows one not UTF-8 (Windows-1252), refused with exit 2 and its line,
#              nothing made
#   spellings  one folder given as every spelling the system has for it: relative, "./x/", on
#              Windows also drive-relative ("Z:x"), "\\?\Z:\...", "//?/Z:/...", "\\.\Z:\..."
#              and "/" or "\" mixed: convert, verify, convert --batch (ROOT, OUTROOT, --list)
#              and verify --batch take each
#   long       a catalog whose paths are longer than Windows' MAX_PATH (260): convert --batch,
#              verify --batch and convert with their whole counts
#   case       two --list lines whose folders differ in case only: two components on a system
#              whose names keep case; on Windows, whose names ignore case, one output folder, so
#              the batch is refused (exit 2) and nothing converted; there an existing output
#              folder of a third case is used, and a --report that names it or its document in
#              another case is refused, the document kept; a --report and a --failed one but for
#              case are one file, a --report in an OUTROOT to make in another case lies in it
# Run with: cmake -DTALVXML=<talvxml> -DWORK=<scratch folder> -DEXAMPLE=<examples/pump>
#                 -DCASE=<class> [-DRUNNER=<what starts it, e.g. Wine>] [-DWINDOWS=ON]
#                 -P path-classes.cmake
include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)
require_variables(TALVXML WORK EXAMPLE CASE)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# Runs `${TALVXML} ARGS...` (through RUNNER) in the folder `in` (WORK unless set) into `code`,
# `stdout` and `stderr`.
# (A function, not a macro: a macro's arguments are read again, and "\\?\Z:\work" with them.)
function(talvxml)
  if(NOT in)
    set(in "${WORK}")
  endif()
  execute_process(COMMAND ${RUNNER} "${TALVXML}" ${ARGN} WORKING_DIRECTORY "${in}"
    RESULT_VARIABLE code OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  set(code "${code}" PARENT_SCOPE)
  set(stdout "${stdout}" PARENT_SCOPE)
  set(stderr "${stderr}" PARENT_SCOPE)
endfunction()

# Stops unless the last run ended with `expected`, naming `what`.
function(expect_run what expected)
  if(NOT code STREQUAL expected)
    fail("${what}: exit ${code}, expected ${expected}\n${stdout}${stderr}")
  endif()
endfunction()

# Stops unless the last run was refused (exit 2) saying what matches `pattern`, and `outroot` was
# not made.
function(expect_refused what pattern outroot)
  expect_run("${what}" 2)
  if(NOT stderr MATCHES "${pattern}")
    fail("${what}: the refusal does not say '${pattern}':\n${stderr}")
  endif()
  if(EXISTS "${outroot}")
    fail("${what}: the refused batch made its OUTROOT")
  endif()
endfunction()

# A component folder `folder` with a metadata file of its own (the example's would give every
# component one UniqueID).
function(make_component folder id)
  file(COPY "${EXAMPLE}/" DESTINATION "${folder}")
  file(REMOVE "${folder}/pump.csv")
  file(WRITE "${folder}/pump.csv" "\"UniqueID\";\"vq://${id}\"\n")
endfunction()

# Stops unless `folder` holds exactly the entries `ARGN` (in any order).
function(expect_entries folder)
  file(GLOB entries RELATIVE "${folder}" LIST_DIRECTORIES true "${folder}/*")
  list(SORT entries)
  set(expected ${ARGN})
  list(SORT expected)
  if(NOT entries STREQUAL expected)
    fail("'${folder}' holds [${entries}], expected [${expected}]")
  endif()
endfunction()

# Stops unless each of `ARGN` under `out` holds a document.
function(expect_documents out)
  foreach(name IN LISTS ARGN)
    if(NOT EXISTS "${out}/${name}/TALVXML.xml")
      fail("no document for '${name}' in '${out}'")
    endif()
  endforeach()
endfunction()

# `folder` and `name` joined as a user types them: without a separator after a drive alone ("Z:",
# that drive's current folder).
function(joined folder name out)
  if(folder MATCHES ":$")
    set(${out} "${folder}${name}" PARENT_SCOPE)
  else()
    set(${out} "${folder}/${name}" PARENT_SCOPE)
  endif()
endfunction()

# Sets the modification time of the paths `ARGN` to `when` (seconds since 1970), links themselves.
function(set_time when)
  execute_process(COMMAND touch -h -d "@${when}" ${ARGN} RESULT_VARIABLE failed)
  if(failed)
    fail("touch failed")
  endif()
endfunction()

# The Windows spelling of a path of this machine as Wine shows it: drive Z is its root.
function(windows_path path out)
  string(REPLACE "/" "\\" spelled "Z:${path}")
  set(${out} "${spelled}" PARENT_SCOPE)
endfunction()

if(CASE STREQUAL "names")
  set(names CON AUX nul.d COM1.x CONIN$ lpt9.txt "dot." "blank " "two. ." "Gehäuse Ø40 軸" plain)
  set(root "${WORK}/catalog")
  set(index 0)
  foreach(name IN LISTS names)
    math(EXPR index "${index} + 1")
    make_component("${root}/${name}" "C-${index}")
  endforeach()
  # One by one.
  foreach(name IN LISTS names)
    talvxml(convert "${root}/${name}" "${WORK}/one/${name}")
    expect_run("convert '${name}'" 0)
    talvxml(verify "${WORK}/one/${name}/TALVXML.xml" --input "${root}/${name}")
    expect_run("verify the document of '${name}' against its folder" 0)
  endforeach()
  expect_entries("${WORK}/one" ${names})
  # Into itself, and verified there (its own document left out of the comparison by identity).
  foreach(name "dot." "blank " CON)
    file(COPY "${root}/${name}" DESTINATION "${WORK}/itself")
    talvxml(convert "${WORK}/itself/${name}" "${WORK}/itself/${name}")
    expect_run("convert '${name}' into itself" 0)
    talvxml(verify "${WORK}/itself/${name}/TALVXML.xml" --input "${WORK}/itself/${name}")
    expect_run("verify the document in '${name}' against that folder" 0)
  endforeach()
  expect_documents("${WORK}/one" ${names})
  list(LENGTH names count)
  talvxml(verify --batch "${WORK}/one" --input-root "${root}")
  expect_run("verify --batch" 0)
  if(NOT stderr MATCHES "${count} documents checked, ${count} good")
    fail("verify --batch did not check all ${count}:\n${stdout}${stderr}")
  endif()
  # As a batch: its output folders of the same names, and nothing beside them.
  talvxml(convert --batch "${root}" "${WORK}/batch")
  expect_run("convert --batch" 0)
  if(NOT stderr MATCHES "converted ${count} of ${count} components")
    fail("convert --batch did not convert all ${count}:\n${stderr}")
  endif()
  expect_entries("${WORK}/batch" ${names})
  expect_documents("${WORK}/batch" ${names})
  foreach(name IN LISTS names)
    file(READ "${WORK}/one/${name}/TALVXML.xml" one HEX)
    file(READ "${WORK}/batch/${name}/TALVXML.xml" batch HEX)
    if(NOT one STREQUAL batch)
      fail("the batch's document of '${name}' is not convert's")
    endif()
  endforeach()
  # The same names as OUTROOT, as the report in it and as the failed list beside it: each made
  # and written under its own name, nothing else made, and found there by a second batch.
  file(WRITE "${WORK}/one-component.txt" "${root}/plain\n")
  set(index 0)
  foreach(name CON "rep." "COM1.x" "blank " CONIN$ lpt9.txt)
    math(EXPR index "${index} + 1")
    set(at "${WORK}/records-${index}")
    file(MAKE_DIRECTORY "${at}")
    # Made the first time, there the second (the record files opened as they are, then emptied).
    foreach(run new existing)
      talvxml(convert --batch --list "${WORK}/one-component.txt" "${at}/${name}"
        --report "${at}/${name}/${name}" --failed "${at}/${name}.failed")
      expect_run("OUTROOT, --report and --failed named '${name}', ${run}" 0)
      expect_entries("${at}" "${name}" "${name}.failed")
      expect_entries("${at}/${name}" "${name}" plain)
      expect_documents("${at}/${name}" plain)
      file(STRINGS "${at}/${name}/${name}" rows)
      if(NOT rows MATCHES "\"component\": *\"plain\"" OR rows MATCHES ";")
        fail("the report '${name}' (${run}) is not the one row of the component:\n${rows}")
      endif()
    endforeach()
  endforeach()
  # --update over a component that holds names Win32 takes for devices or cuts (aux.csv,
  # prn.shape3d.): unchanged it is skipped, and a change to either file is seen.
  set(catalog "${WORK}/update-catalog")
  file(COPY "${EXAMPLE}/" DESTINATION "${catalog}/dotted")
  file(REMOVE "${catalog}/dotted/pump.csv")
  file(WRITE "${catalog}/dotted/aux.csv" "\"UniqueID\";\"vq://U-1\"\n")
  file(WRITE "${catalog}/dotted/prn.shape3d." "a part whose name ends in a dot")
  talvxml(convert --batch "${catalog}" "${WORK}/updated")
  expect_run("convert --batch of the dotted component" 0)
  set(inputs "${catalog}/dotted" "${catalog}/dotted/aux.csv" "${catalog}/dotted/prn.shape3d."
    "${catalog}/dotted/pump.product" "${catalog}/dotted/housing.shape3d"
    "${catalog}/dotted/impeller.shape3d" "${catalog}/dotted/shaft.shape3d"
    "${catalog}/dotted/readme.txt")
  set(document "${WORK}/updated/dotted/TALVXML.xml")
  # Each row: the file changed ("none" first), and what --update then does. The inputs are made
  # older than the document, the changed one newer.
  foreach(row "none|converted 0 of 1 components .*, 1 skipped \\(up to date\\)"
      "aux.csv|converted 1 of 1 components" "prn.shape3d.|converted 1 of 1 components")
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 changed)
    list(GET row 1 expected)
    if(changed STREQUAL "aux.csv")
      file(WRITE "${catalog}/dotted/aux.csv" "\"UniqueID\";\"vq://U-2\"\n")
    elseif(NOT changed STREQUAL "none")
      file(WRITE "${catalog}/dotted/${changed}" "the part changed")
    endif()
    set_time(1700000000 ${inputs})
    set_time(1700000100 "${document}")
    if(NOT changed STREQUAL "none")
      set_time(1700000200 "${catalog}/dotted/${changed}")
    endif()
    talvxml(convert --batch "${catalog}" "${WORK}/updated" --update)
    expect_run("--update after '${changed}' changed" 0)
    if(NOT stderr MATCHES "${expected}")
      fail("--update after '${changed}' changed did not say '${expected}':\n${stderr}")
    endif()
  endforeach()
  file(READ "${document}" updated)
  if(NOT updated MATCHES "U-2")
    fail("the document kept the stale metadata:\n${updated}")
  endif()

elseif(CASE STREQUAL "list")
  set(root "${WORK}/catalog")
  make_component("${root}/gearbox" G-1)
  make_component("${root}/valve" V-1)
  set(folder "${WORK}/Listen ä ∑")
  file(MAKE_DIRECTORY "${folder}")
  # gearbox with a separator after it ("\" is one on Windows only).
  if(WINDOWS)
    windows_path("${root}/gearbox\\" gearbox)
  else()
    set(gearbox "${root}/gearbox/")
  endif()
  set(text "${gearbox}\r\n${root}/valve\n")
  # Encodings that a list may have, each of the two lines.
  file(WRITE "${folder}/utf8.txt" "${text}")
  string(HEX "${text}" hex)
  file(WRITE "${folder}/utf8-bom.hex" "EFBBBF${hex}")
  # UTF-16: the text's bytes are ASCII here; each widened to two.
  string(REGEX REPLACE "(..)" "\\100" le "${hex}")
  string(REGEX REPLACE "(..)" "00\\1" be "${hex}")
  file(WRITE "${folder}/utf16le.hex" "FFFE${le}")
  file(WRITE "${folder}/utf16be.hex" "FEFF${be}")
  foreach(form utf8-bom utf16le utf16be)
    file(READ "${folder}/${form}.hex" bytes)
    file(REMOVE "${folder}/${form}.hex")
    # Through cmake -E, which writes bytes as they are: a file of the hex pairs decoded.
    string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${bytes}")
    execute_process(COMMAND printf "${escaped}" OUTPUT_FILE "${folder}/${form}.txt"
      RESULT_VARIABLE failed)
    if(failed)
      fail("printf could not write ${form}.txt")
    endif()
  endforeach()
  foreach(form utf8 utf8-bom utf16le utf16be)
    talvxml(convert --batch --list "${folder}/${form}.txt" "${WORK}/out-${form}")
    expect_run("the list in ${form}" 0)
    if(NOT stderr MATCHES "converted 2 of 2 components")
      fail("the list in ${form} did not convert both:\n${stderr}")
    endif()
    expect_entries("${WORK}/out-${form}" gearbox valve)
  endforeach()
  # Refused, with the line: UTF-16 without its mark, a NUL; on Windows also Windows-1252 ("ä" as
  # one byte; a POSIX name is bytes, so there it names a folder "G\xe4rbox").
  execute_process(COMMAND printf "${root}/valve\\n${root}/G\\xe4rbox\\n"
    OUTPUT_FILE "${folder}/cp1252.txt")
  execute_process(COMMAND printf "${root}/valve\\n${root}/gear\\0box\\n"
    OUTPUT_FILE "${folder}/nul.txt")
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${le}")
  execute_process(COMMAND printf "${escaped}" OUTPUT_FILE "${folder}/utf16-nomark.txt")
  set(refused nul utf16-nomark)
  if(WINDOWS)
    list(APPEND refused cp1252)
  endif()
  foreach(form IN LISTS refused)
    talvxml(convert --batch --list "${folder}/${form}.txt" "${WORK}/refused-${form}")
    expect_refused("the list ${form}" "line [12]" "${WORK}/refused-${form}")
  endforeach()

elseif(CASE STREQUAL "spellings")
  set(root "${WORK}/catalog")
  make_component("${root}/pump" P-1)
  windows_path("${WORK}" W)
  # Each spelling of the catalog's folder: the folder it is typed in, and the spelling.
  set(spellings "${WORK}|catalog" "${WORK}|./catalog/" "${WORK}/catalog|.")
  if(WINDOWS)
    string(SUBSTRING "${W}" 2 -1 rooted) # "\..." on the current drive
    list(APPEND spellings
      "${WORK}|Z:catalog" "${WORK}/catalog|Z:" "${WORK}/catalog|Z:."
      "${WORK}|${rooted}\\catalog" "${WORK}|${W}/catalog\\"
      "${WORK}|\\\\?\\${W}\\catalog" "${WORK}|//?/${W}/catalog/"
      "${WORK}|\\\\.\\${W}\\catalog" "${WORK}|\\\\?\\${W}\\x\\..\\catalog")
  endif()
  set(index 0)
  foreach(spelling IN LISTS spellings)
    math(EXPR index "${index} + 1")
    string(REPLACE "|" ";" parts "${spelling}")
    list(GET parts 0 in)
    list(GET parts 1 typed)
    set(out "${WORK}/out${index}")
    # The output folders in the same spelling.
    string(REGEX REPLACE "catalog[/\\\\]?$" "out${index}" typedOut "${typed}")
    if(typedOut STREQUAL typed) # the catalog itself: "." or "Z:"
      set(typedOut "${out}")
    endif()
    joined("${typed}" pump pump)
    talvxml(convert "${pump}" "${typedOut}/one")
    expect_run("convert '${pump}'" 0)
    expect_documents("${out}" one)
    talvxml(verify "${typedOut}/one/TALVXML.xml" --input "${pump}")
    expect_run("verify '${typedOut}/one/TALVXML.xml' --input '${pump}'" 0)
    talvxml(convert --batch "${typed}" "${typedOut}/batch")
    expect_run("convert --batch '${typed}'" 0)
    expect_entries("${out}/batch" pump)
    talvxml(verify -v --batch "${typedOut}/batch" --input-root "${typed}")
    expect_run("verify --batch '${typedOut}/batch' --input-root '${typed}'" 0)
    if(NOT "${stdout}${stderr}" MATCHES "OK [^\n]*pump[/\\\\]TALVXML.xml: ")
      fail("verify --batch '${typedOut}/batch' checked no document:\n${stderr}")
    endif()
    file(WRITE "${in}/list${index}.txt" "${pump}\n")
    talvxml(convert --batch --list "list${index}.txt" "${typedOut}/list")
    expect_run("convert --batch --list naming '${pump}'" 0)
    expect_entries("${out}/list" pump)
    set(in "")
  endforeach()

elseif(CASE STREQUAL "long")
  # 12 levels of 40 characters: past 480 characters.
  set(deep "${WORK}")
  foreach(level RANGE 1 12)
    string(APPEND deep "/a-folder-name-of-forty-characters-No-${level}")
  endforeach()
  make_component("${deep}/catalog/gearbox" G-1)
  make_component("${deep}/catalog/valve" V-1)
  talvxml(convert --batch "${deep}/catalog" "${deep}/out")
  expect_run("convert --batch of a deep catalog" 0)
  if(NOT stderr MATCHES "converted 2 of 2 components")
    fail("the deep catalog was not converted whole:\n${stderr}")
  endif()
  expect_documents("${deep}/out" gearbox valve)
  talvxml(verify --batch "${deep}/out" --input-root "${deep}/catalog")
  expect_run("verify --batch of a deep catalog" 0)
  if(NOT stderr MATCHES "2 documents checked, 2 good")
    fail("verify --batch of the deep catalog did not check both:\n${stderr}")
  endif()
  talvxml(convert "${deep}/catalog/valve" "${deep}/one/valve")
  expect_run("convert of a deep folder" 0)
  expect_documents("${deep}/one" valve)
  file(WRITE "${deep}/list.txt" "${deep}/catalog/valve\n")
  talvxml(convert --batch --list "${deep}/list.txt" "${deep}/listed")
  expect_run("convert --batch --list in a deep folder" 0)
  expect_documents("${deep}/listed" valve)

elseif(CASE STREQUAL "case")
  make_component("${WORK}/A/Pump" P-1)
  make_component("${WORK}/B/pump" P-2)
  file(WRITE "${WORK}/list.txt" "${WORK}/A/Pump\n${WORK}/B/pump\n")
  talvxml(convert --batch --list "${WORK}/list.txt" "${WORK}/out")
  if(WINDOWS)
    expect_refused("two folders one in case" "lines 1 and 2 both name a folder" "${WORK}/out")
    # An OUTROOT that holds the folder already, in a third case: one folder by its identity.
    file(MAKE_DIRECTORY "${WORK}/out2/PUMP")
    file(WRITE "${WORK}/list2.txt" "${WORK}/A/Pump\n")
    talvxml(convert --batch --list "${WORK}/list2.txt" "${WORK}/out2")
    expect_run("into a folder of another case" 0)
    expect_entries("${WORK}/out2" PUMP)
    expect_documents("${WORK}/out2" PUMP)
    # A report that is that document, or that output folder, in another case: refused before
    # anything is written, the document kept.
    file(READ "${WORK}/out2/PUMP/TALVXML.xml" document)
    foreach(report "${WORK}/out2/pump/talvxml.xml" "${WORK}/out2/Pump/../PUMP/./TALVXML.XML")
      talvxml(convert --batch --list "${WORK}/list2.txt" "${WORK}/out2" --report "${report}")
      expect_run("--report '${report}'" 2)
      if(NOT stderr MATCHES "is the document of component 'Pump'")
        fail("--report '${report}' was not refused as the document:\n${stderr}")
      endif()
    endforeach()
    file(READ "${WORK}/out2/PUMP/TALVXML.xml" after)
    expect_equal("the document after the refused reports" "${after}" "${document}")
    talvxml(convert --batch --list "${WORK}/list2.txt" "${WORK}/out3" --report "${WORK}/out3/PUMP")
    expect_refused("--report in OUTROOT named as an output folder in another case"
      "is the output folder of component 'Pump'" "${WORK}/out3")
    # A report and a failed list one but for case, in an OUTROOT still to make: one file.
    talvxml(convert --batch --list "${WORK}/list2.txt" "${WORK}/out4"
      --report "${WORK}/out4/R.jsonl" --failed "${WORK}/OUT4/r.JSONL")
    expect_refused("--report and --failed one but for case"
      "--report and --failed name the same file" "${WORK}/out4")
    # A report in an OUTROOT still to make, named in another case: made there.
    talvxml(convert --batch --list "${WORK}/list2.txt" "${WORK}/out5"
      --report "${WORK}/OUT5/report.jsonl")
    expect_run("--report in an OUTROOT to make, in another case" 0)
    expect_entries("${WORK}/out5" Pump report.jsonl)
  else()
    expect_run("two folders differing in case" 0)
    expect_entries("${WORK}/out" Pump pump)
    expect_documents("${WORK}/out" Pump pump)
  endif()

else()
  fail("unknown class ${CASE}")
endif()
