# The start of a script of `talvxml convert` scenarios (rejected.cmake, convert-verify.cmake):
# checks that TALVXML, WORK, EXAMPLE and CASE are set, includes expect.cmake, and gives
#   sep                     (from expect.cmake) what joins a folder and a name in what convert
#                           prints: "\" when WINDOWS is set, else "/"
#   in, out                 WORK/in, a copy of EXAMPLE; WORK/out, which holds an earlier document
#   earlier                 the text of that document
# and expect.cmake's convert() and checks.
include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)
require_variables(TALVXML WORK EXAMPLE CASE)

file(REMOVE_RECURSE "${WORK}")
set(in "${WORK}/in")
set(out "${WORK}/out")
file(COPY "${EXAMPLE}/" DESTINATION "${in}")
set(earlier "<?xml version=\"1.0\"?>\n<TALVXML>earlier run</TALVXML>\n")
file(WRITE "${out}/TALVXML.xml" "${earlier}")
set(environment "")
