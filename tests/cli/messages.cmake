# Every kind of message the command line writes on stderr, each in the one style: "talvxml: " or
# "talvxml COMMAND: " and the message, for the option parser's messages too; unknown commands
# and options named as such with the names most like them; no argument gives the short usage;
# and no message carries the library's status number.
# Run with: cmake -DTALVXML=<exe> -DWORK=<scratch folder> [-DRUNNER=<what starts it>]
#   -P messages.cmake
include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)
require_variables(TALVXML WORK)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

set(help_convert "\\(see 'talvxml convert --help'\\)")
set(help_verify "\\(see 'talvxml verify --help'\\)")
set(failed 0)

# Runs talvxml with the arguments after `expected_code` and `expected` (a regular expression of
# all that stderr must be); a mismatch is counted and shown.
function(expect_message expected_code expected)
  execute_process(COMMAND ${RUNNER} "${TALVXML}" ${ARGN}
    RESULT_VARIABLE code OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  string(REPLACE "\r\n" "\n" stderr "${stderr}")
  if(NOT code STREQUAL expected_code OR NOT stderr MATCHES "${expected}" OR
     stderr MATCHES "status -?[0-9]")
    message(SEND_ERROR "talvxml ${ARGN}: exit ${code} (expected ${expected_code}); stderr:\n"
                       "${stderr}does not match:\n${expected}\n")
    math(EXPR failed "${failed} + 1")
    set(failed ${failed} PARENT_SCOPE)
  endif()
endfunction()

# No argument: the forms of every command, then where to read more.
expect_message(2 "^Usage: talvxml convert INPUT OUTPUT \\[OPTIONS\\]\n( +talvxml [^\n]+\n)+Run 'talvxml help' [^\n]*\n[^\n]*\n$")
# Commands: unknown, with the one most like it, or with the list.
expect_message(2 "^talvxml: unknown command 'conver'; did you mean 'convert'\\?\n$" conver)
expect_message(2 "^talvxml: unknown command 'verfy'; did you mean 'verify'\\?\n$" verfy)
expect_message(2 "^talvxml: unknown command 'frobnicate' \\(commands: convert, verify, help; see 'talvxml --help'\\)\n$" frobnicate)
expect_message(2 "^talvxml: unknown command 'conver'; did you mean 'convert'\\?\n$" help conver)
# Options of the program: unknown, or one of a command given before it.
expect_message(2 "^talvxml: unknown option '--frobnicate' \\(see 'talvxml --help'\\)\n$" --frobnicate)
expect_message(2 "^talvxml: unknown option '--versoin'; did you mean '--version'\\? \\(see 'talvxml --help'\\)\n$" --versoin)
expect_message(2 "^talvxml: unknown option '--verbose': an option of convert and verify, given after the command \\(see 'talvxml --help'\\)\n$" --verbose convert)
# Options of a command: unknown (as typed, without a value joined to it), with the nearest.
expect_message(2 "^talvxml convert: unknown option '--verbos'; did you mean '--verbose'\\? ${help_convert}\n$" convert --verbos in out)
expect_message(2 "^talvxml convert: unknown option '--jbos'; did you mean '--jobs'\\? ${help_convert}\n$" convert --jbos=4 --batch in out)
expect_message(2 "^talvxml convert: unknown option '--dry'; did you mean '--dry-run'\\? ${help_convert}\n$" convert --dry --batch in out)
expect_message(2 "^talvxml convert: unknown option '-verify'; did you mean '--verify'\\? ${help_convert}\n$" convert -verify in out)
expect_message(2 "^talvxml convert: unknown option '-x' ${help_convert}\n$" convert -x in out)
expect_message(2 "^talvxml verify: unknown option '--jsn'; did you mean '--json'\\? ${help_verify}\n$" verify --jsn doc.xml)
# An argument too many, a value the option parser refuses, a value missing.
expect_message(2 "^talvxml convert: unexpected argument 'more' ${help_convert}\n$" convert in out more)
expect_message(2 "^talvxml convert: --jobs: '0' is not a whole number from 1 to 4096 ${help_convert}\n$" convert --batch -j 0 in out)
expect_message(2 "^talvxml convert: --jobs: 'x' is not a whole number from 1 to 4096 ${help_convert}\n$" convert --batch -j x in out)
expect_message(2 "^talvxml convert: --progress: 'often' is none of auto, bar, plain or none ${help_convert}\n$" convert --batch --progress often in out)
expect_message(2 "^talvxml verify: --jobs: '5000' is not a whole number from 1 to 4096 ${help_verify}\n$" verify --batch out -j 5000)
# The option parser's own refusals, in the program's words: an option given twice, a value
# missing, a value given to a flag (which "--json=0" would turn off).
expect_message(2 "^talvxml convert: --report is given twice; give it once ${help_convert}\n$" convert --batch in out --report a --report b)
expect_message(2 "^talvxml convert: --jobs is given 3 times; give it once ${help_convert}\n$" convert --batch in out -j 2 -j 3 --jobs=4)
expect_message(2 "^talvxml verify: --batch needs a value \\(OUTROOT\\) ${help_verify}\n$" verify --batch)
expect_message(2 "^talvxml verify: --input needs a value \\(DIR\\) ${help_verify}\n$" verify doc.xml --input=)
expect_message(2 "^talvxml convert: --list needs a value \\(FILE\\) ${help_convert}\n$" convert --list)
expect_message(2 "^talvxml verify: --json takes no value ${help_verify}\n$" verify doc.xml --json=0)
expect_message(2 "^talvxml convert: --dry-run takes no value ${help_convert}\n$" convert --batch in out --dry-run=yes)
expect_message(2 "^talvxml convert: -q takes no value ${help_convert}\n$" convert --batch in out -vq=1)
expect_message(2 "^talvxml convert: --progress needs a value \\(WHEN\\) ${help_convert}\n$" convert --batch in out --progress=)
expect_message(2 "^talvxml convert: unexpected argument 'more' ${help_convert}\n$" convert in out -- more words)
# What a command refuses of its command line.
expect_message(2 "^talvxml convert: INPUT and OUTPUT are required ${help_convert}\n$" convert in)
expect_message(2 "^talvxml convert: --quiet is for --batch only ${help_convert}\n$" convert -q in out)
expect_message(2 "^talvxml convert: --keep-rejected and --strict contradict each other ${help_convert}\n$" convert --strict --keep-rejected in out)
expect_message(2 "^talvxml verify: DOC is required ${help_verify}\n$" verify)
# What a run reports: the reason, naming the path, and no status number.
expect_message(1 "^talvxml: cannot list folder '[^']*no-such': No such file or directory\n$" convert "${WORK}/no-such" "${WORK}/out")
expect_message(2 "^talvxml: cannot list [^\n]*no-such[^\n]*\n$" convert --batch "${WORK}/no-such" "${WORK}/out")
expect_message(1 "^talvxml: [^\n]*no-such.xml[^\n]*: 1 problem\n$" verify "${WORK}/no-such.xml")

if(failed GREATER 0)
  message(FATAL_ERROR "${failed} messages are not as they should be")
endif()
