// The platform's debug trace.
#pragma once

#include <functional>
#include <string_view>

#include "Export.h"

// g++ and clang check Debug's arguments against its format; other compilers (MSVC) take it as is.
#if defined(__GNUC__) || defined(__clang__)
#define TALVXML_PRINTF_FORMAT(formatIndex, firstArgument) \
    __attribute__((__format__(__printf__, formatIndex, firstArgument)))
#else
#define TALVXML_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

// One line of debug trace a call. Lines go to the sink that the host sets, or nowhere.
//
//     TraceLog::SetSink([](std::string_view line) { std::cerr << line << '\n'; });
//     TraceLog::Debug("File found %s ", name.ConvertToChar());
//
// The sink takes one line at a time, whichever thread traces. It may call SetSink (to replace
// or remove itself) and Debug; it must not wait for another thread that traces. What it throws
// is caught and dropped with its line: a conversion's status never depends on its trace.
class TALVXML_API TraceLog {
public:
    using Sink = std::function<void(std::string_view line)>;

    // Formats one line printf-style (%s with narrow text, %i with a number) and hands it to the
    // sink, without a line end. The format is always the caller's own literal, never outside text.
    static void Debug(const char* format, ...) TALVXML_PRINTF_FORMAT(1, 2);

    // Sets where lines go for every thread; an empty sink turns the trace off (the default).
    // Once it returns, no other thread hands a line to the sink it replaced.
    static void SetSink(Sink sink);
    // True when a sink is set, so that a caller can skip work that only feeds the trace.
    static bool IsEnabled();
};
