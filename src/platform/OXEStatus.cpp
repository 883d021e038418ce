// The thread's last failure text, so that a caller can say why a status is negative.
#include "OXEStatus.h"

#ifndef _WIN32
#include <pthread.h>
#endif

#include <cstring>
#include <memory>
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
// The key whose destructor frees a thread's text when the thread ends.
pthread_key_t TextKey() {
    static const pthread_key_t key = [] {
        pthread_key_t made{};
        pthread_key_create(&made, [](void* text) { delete static_cast<std::string*>(text); });
        return made;
    }();
    return key;
}

// The text lives on the heap, reached through a thread-local pointer that needs no destructor:
// glibc allocates to register a thread_local object's destructor and ends the process where that
// fails (a worker's first failure under a tight memory limit). A key's destructor frees it
// instead; setting a key allocates nothing. No memory for the text itself throws std::bad_alloc,
// which callers take as no memory left.
std::string& LastErrorText() {
    thread_local std::string* text = nullptr;
    if (text == nullptr) {
        auto made = std::make_unique<std::string>();
        pthread_setspecific(TextKey(), made.get());
        text = made.release();
    }
    return *text;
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
