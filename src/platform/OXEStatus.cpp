// The thread's last failure text, so that a caller can say why a status is negative.
#include "OXEStatus.h"

#include <cstring>
#include <utility>

namespace {

#ifdef _WIN32
// With mingw-w64 the destructor of a thread_local object can run after the thread's storage is
// gone, so a worker thread's exit read freed memory now and then: the text lives on the heap, one
// small string a thread, never freed.
std::string& LastErrorText() {
    thread_local std::string* text = nullptr;
    if (text == nullptr) text = new std::string;
    return *text;
}
#else
std::string& LastErrorText() {
    thread_local std::string text;
    return text;
}
#endif

} // namespace

const std::string& OXEGetLastErrorText() {
    return LastErrorText();
}

void OXESetLastErrorText(std::string text) {
    LastErrorText() = std::move(text);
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
    LastErrorText() = std::move(text);
    return status;
}
