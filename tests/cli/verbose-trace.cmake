# `talvxml convert -v` on a small folder: stderr holds exactly the trace lines (and, after them,
# the warning that --keep-rejected makes of README's missing extension), stdout only the
# document's path. Then names with control characters: each trace line stays one line, the
# characters escaped. Then a folder that cannot be listed: one line on stderr and no trace.
# Run with: cmake -DTALVXML=<talvxml executable> -DWORK=<scratch folder> -P verbose-trace.cmake
# (-DRUNNER=<what starts it, e.g. Wine> -DWINDOWS=ON for the Windows build)
if(NOT TALVXML OR NOT WORK)
  message(FATAL_ERROR "TALVXML and WORK must be set")
endif()

file(REMOVE_RECURSE "${WORK}")
set(in "${WORK}/in")
set(out "${WORK}/out/nested") # created with its parent by the command line
file(MAKE_DIRECTORY "${in}/sub.folder")
file(WRITE "${in}/pump.product" "assembly")
file(WRITE "${in}/shaft.shape3d" "part")
file(WRITE "${in}/notes.txt" "ignored")
file(WRITE "${in}/pump.csv"
  "\"Name\";\"Pump P-100\"\n\"UniqueID\";\"vq://P-100\"\n\"CreatedTimestamp\";\"1700000000\"\n")
file(WRITE "${in}/README" "no extension")

include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)

execute_process(COMMAND ${RUNNER} "${TALVXML}" convert -v --keep-rejected "${in}" "${out}"
  RESULT_VARIABLE code OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
expect_equal("exit code" "${code}" "0")
string(CONCAT trace
  "File found README \n"
  "File found notes.txt \n"
  "File found pump.csv \n"
  "Metadata found pump.csv \n"
  "File found pump.product \n"
  "File found shaft.shape3d \n"
  "outputFile ${out}${sep}TALVXML.xml \n"
  "ERROR no extension found in file README\n"
  "Finished building TALVXML 0 \n")
set(warning "talvxml: warning: structure file 'README' has no extension, so the FileRef written for it names no File element\n")
expect_equal("stderr" "${stderr}" "${trace}${warning}")
expect_equal("stdout" "${stdout}" "${out}${sep}TALVXML.xml\n")
if(NOT EXISTS "${out}/TALVXML.xml")
  message(FATAL_ERROR "no document at ${out}/TALVXML.xml")
endif()

# Without -v the same run prints the warning alone on stderr.
execute_process(COMMAND ${RUNNER} "${TALVXML}" convert --keep-rejected "${in}" "${out}"
  RESULT_VARIABLE code OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
expect_equal("exit code without -v" "${code}" "0")
expect_equal("stderr without -v" "${stderr}" "${warning}")
expect_equal("stdout without -v" "${stdout}" "${out}${sep}TALVXML.xml\n")

# Names with a line feed and a terminal control sequence: the trace shows them escaped, one line
# each, and nothing of them reaches the terminal as it is. (POSIX only: Windows names hold no
# control characters.)
if(NOT WINDOWS)
  set(odd "${WORK}/odd")
  string(ASCII 27 esc)
  string(ASCII 7 bel)
  file(WRITE "${odd}/pump.product" "assembly")
  file(WRITE "${odd}/pump.csv" "\"UniqueID\";\"vq://P-100\"\n")
  file(WRITE "${odd}/l\nf.shape3d" "part")
  file(WRITE "${odd}/t${esc}]0;title${bel}.shape3d" "part")
  execute_process(COMMAND "${TALVXML}" convert -v "${odd}" "${WORK}/odd-out"
    RESULT_VARIABLE code OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  expect_equal("exit code of the odd names" "${code}" "1")
  foreach(line "File found l\\x0Af.shape3d \n" "File found t\\x1B]0;title\\x07.shape3d \n")
    string(FIND "${stderr}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "no trace line '${line}' in:\n${stderr}")
    endif()
  endforeach()
  if(stderr MATCHES "${esc}|${bel}|l\nf")
    message(FATAL_ERROR "a control character of a name reached stderr as it is:\n${stderr}")
  endif()
endif()

# A folder that cannot be listed: no trace line, one line that names the folder, no stdout.
execute_process(COMMAND ${RUNNER} "${TALVXML}" convert -v "${WORK}/no-such-folder" "${WORK}/out2"
  RESULT_VARIABLE code OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
if(code EQUAL 0)
  message(FATAL_ERROR "a missing input folder gave exit code 0")
endif()
expect_equal("stdout on failure" "${stdout}" "")
string(REGEX MATCHALL "\n" line_ends "${stderr}")
list(LENGTH line_ends lines)
expect_equal("number of stderr lines on failure" "${lines}" "1")
if(NOT stderr MATCHES "no-such-folder" OR stderr MATCHES "found|outputFile|Finished")
  message(FATAL_ERROR "unexpected stderr on failure: ${stderr}")
endif()
