# `talvxml convert --verify`: the document is checked by the streaming checker before it goes into
# place, one scenario a run:
#   passes     exit 0, the path on stdout, the same bytes as without --verify, no temporary file
#   checker    the checker finds a problem (here: no temporary folder for its conversion of the
#              folder, TMPDIR names none): exit 1, the checker's line, the earlier document byte
#              for byte, no temporary file
#   scan       a cause of the scan refuses the document before it is written, as without --verify
#   itself     convert X X --verify twice: the document in its own folder passes, the same bytes
#   prefixed   a UniqueID holding "Vostr_" passes
#   trace      -v shows the conversion's trace once, not the checker's conversion of the folder
#   usage      --verify with --keep-rejected, also with --batch: exit 2
# Run with: cmake -DTALVXML=<talvxml> -DWORK=<scratch folder> -DEXAMPLE=<examples/pump>
#                 -DCASE=<scenario> [-DRUNNER=<what starts it, e.g. Wine> -DWINDOWS=ON]
#                 -P convert-verify.cmake
include(${CMAKE_CURRENT_LIST_DIR}/convert-scenario.cmake)

# Passed: exit 0, the path on stdout, the bytes that convert without --verify writes.
function(expect_passed folder)
  expect_equal("exit code (stderr: ${stderr})" "${code}" "0")
  expect_equal("stdout" "${stdout}" "${folder}${sep}TALVXML.xml\n")
  expect_equal("stderr" "${stderr}" "")
  expect_no_temporary("${folder}")
endfunction()

if(CASE STREQUAL "passes")
  convert(--verify "${in}" "${out}")
  expect_passed("${out}")
  file(SHA256 "${out}/TALVXML.xml" checked)
  convert("${in}" "${WORK}/plain")
  file(SHA256 "${WORK}/plain/TALVXML.xml" plain)
  expect_equal("the checked document" "${checked}" "${plain}")
elseif(CASE STREQUAL "checker" AND WINDOWS)
  message("SKIPPED: Wine takes TMP and TEMP from its own registry, not from the caller's "
    "environment (ComponentConversion.NoTemporaryFolderForTheCheckIsAProblem makes the case "
    "in its own process)")
elseif(CASE STREQUAL "checker")
  set(environment "TMPDIR=${WORK}/no-such-folder")
  convert(--verify "${in}" "${out}")
  expect_equal("exit code" "${code}" "1")
  expect_equal("stdout" "${stdout}" "")
  expect_stderr("^talvxml: error: the document cannot be compared with the conversion of '${in}': no temporary folder can be made: [^\n]+\ntalvxml: the document of '${in}' is not written: the checker found a problem in it; '${out}/TALVXML.xml' is left as it was\n$")
  file(READ "${out}/TALVXML.xml" now)
  expect_equal("the earlier document" "${now}" "${earlier}")
  expect_no_temporary("${out}")
  # Into a folder that convert makes: taken away again.
  convert(--verify "${in}" "${WORK}/made/new")
  expect_equal("exit code" "${code}" "1")
  if(EXISTS "${WORK}/made")
    message(FATAL_ERROR "a document refused by the checker left the folder convert made")
  endif()
elseif(CASE STREQUAL "scan")
  file(WRITE "${in}/README" "no extension")
  convert(--verify "${in}" "${out}")
  expect_equal("exit code" "${code}" "1")
  expect_stderr("^talvxml: error: structure file 'README' has no extension[^\n]*\ntalvxml: the document of '${in}' is not written: an importer would reject it")
  file(READ "${out}/TALVXML.xml" now)
  expect_equal("the earlier document" "${now}" "${earlier}")
  expect_no_temporary("${out}")
elseif(CASE STREQUAL "itself")
  foreach(run first second)
    convert(--verify "${in}" "${in}")
    expect_passed("${in}")
    file(SHA256 "${in}/TALVXML.xml" ${run})
  endforeach()
  expect_equal("the second document" "${second}" "${first}")
elseif(CASE STREQUAL "prefixed")
  file(READ "${in}/pump.csv" metadata)
  string(REPLACE "vq://CP40-2291" "Vostr_CP40-2291" metadata "${metadata}")
  file(WRITE "${in}/pump.csv" "${metadata}")
  convert(--verify "${in}" "${out}")
  expect_passed("${out}")
elseif(CASE STREQUAL "trace")
  convert(--verify -v "${in}" "${out}")
  expect_equal("exit code" "${code}" "0")
  string(REGEX MATCHALL "Finished building TALVXML" finished "${stderr}")
  list(LENGTH finished count)
  expect_equal("trace lines 'Finished building' (stderr: ${stderr})" "${count}" "1")
  if(stderr MATCHES "talvxml-verify-")
    message(FATAL_ERROR "the checker's conversion reached the trace:\n${stderr}")
  endif()
elseif(CASE STREQUAL "usage")
  convert(--verify --keep-rejected "${in}" "${out}")
  expect_equal("exit code" "${code}" "2")
  expect_stderr("--keep-rejected and --verify contradict each other")
  convert(--batch --verify --keep-rejected "${WORK}" "${WORK}/batch-out")
  expect_equal("exit code" "${code}" "2")
  expect_stderr("--keep-rejected and --verify contradict each other")
else()
  message(FATAL_ERROR "unknown CASE ${CASE}")
endif()
