// Waiting on Windows: a list is read from a file or a pipe whose reads end by themselves, and the
// console's events come on a thread of their own; only the pause looks at the stop.
#include <windows.h>

#include "system/Waiting.h"

namespace talvxml::cli {

bool WaitToRead(int, const std::atomic<bool>* stop) {
    return stop == nullptr || !stop->load();
}

bool Pause(int milliseconds, const std::atomic<bool>* stop) {
    for (int waited = 0; waited < milliseconds; waited += 10) {
        if (stop != nullptr && stop->load()) return false;
        Sleep(10);
    }
    return stop == nullptr || !stop->load();
}

} // namespace talvxml::cli
