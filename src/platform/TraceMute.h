// Keeps the trace lines of this thread from the host's sink while it lives: for a conversion that
// is the library's own business, such as the checker's conversion of a folder to compare a
// document with, whose lines would read as a second conversion of the host's.
#pragma once

namespace talvxml {

class TraceMute {
public:
    TraceMute();
    ~TraceMute();
    TraceMute(const TraceMute&) = delete;
    TraceMute& operator=(const TraceMute&) = delete;
};

} // namespace talvxml
