// The end of what a command prints on stdout, checked.
#include "commands/StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "commands/Commands.h"
#include "output/Messages.h"

namespace talvxml::cli {

int FlushStandardOutput(int code) {
    errno = 0;
    std::cout.flush();
    if (std::fflush(stdout) == 0 && std::cout) return code;
    const int error = errno != 0 ? errno : EIO;
    Say(Message(std::string("cannot write standard output: ") + std::strerror(error)));
    return kExitFailure;
}

} // namespace talvxml::cli
