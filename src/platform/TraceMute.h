// Keeps the trace lines of this thread from the host's sink while it lives (other threads trace
// as before; mutes nest): for work that is the library's own business, such as the checker's
// conversion of a folder to compare a document with, whose lines would read as a second
// conversion of the host's, or the groups GroupRenderer has element writers write to learn their
// bytes from.
#pragma once

namespace talvxml {

class TraceMute {
public:
    TraceMute();
    ~TraceMute();
    TraceMute(const TraceMute&) = delete;
    TraceMute& operator=(const TraceMute&) = delete;
};

// True when a line this thread traces now reaches a sink: one is set and no TraceMute holds.
bool TraceReachesSink();

} // namespace talvxml
