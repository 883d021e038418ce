// The thread's last failure text, so that a caller can say why a status is negative.
#include "OXEStatus.h"

#include <cstring>
#include <utility>

namespace {
thread_local std::string lastErrorText;
}

const std::string& OXEGetLastErrorText() {
    return lastErrorText;
}

void OXESetLastErrorText(std::string text) {
    lastErrorText = std::move(text);
}

long OXEFail(long status, const char* what, const std::string& path, int errnum) {
    std::string text = what;
    text += " '";
    text += path;
    text += "'";
    if (errnum != 0) {
        text += ": ";
        text += std::strerror(errnum);
    }
    lastErrorText = std::move(text);
    return status;
}
