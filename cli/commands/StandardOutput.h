// The end of what a command prints on stdout, checked.
#pragma once

namespace talvxml::cli {

// Flushes stdout and returns `code`, or, when what was printed did not all reach stdout (a full
// disk, a closed pipe), says so on stderr in one line and returns kExitFailure.
int FlushStandardOutput(int code);

} // namespace talvxml::cli
