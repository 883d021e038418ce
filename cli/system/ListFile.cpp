// Reading a list block by block through the file-system seam, each read waited for only while
// the batch is not stopped, then decoding it whole.
#include "system/ListFile.h"

#include <cerrno>
#include <system_error>

#include "platform/FileSystem.h"
#include "system/Waiting.h"

namespace talvxml::cli {

ListReading ReadList(const std::string& path, ListSeparator separator,
                     const std::atomic<bool>* stop) {
    ListReading reading;
    sys::File file;
    if (const std::error_code error =
            path == "-" ? sys::OpenStandardInput(file) : sys::OpenForReading(path, file)) {
        reading.failure = error.message();
        return reading;
    }
    std::string bytes;
    std::string block(64 * 1024, '\0');
    for (;;) {
        if (!WaitToRead(file, stop)) {
            reading.stopped = true;
            return reading;
        }
        std::size_t got = 0;
        if (const std::error_code error = file.Read(block.data(), block.size(), got)) {
            // A standard input that another program shares and made non-blocking: waited for.
            if (sys::ErrnoOf(error) == EAGAIN) continue;
            reading.failure = error.message(); // never taken for the end of the list
            return reading;
        }
        if (got == 0) break;
        bytes.append(block, 0, got);
        // Past the bound, the decoding says on which line the list grew too long.
        if (bytes.size() > kMostListBytes) break;
    }
    reading.decoding = DecodeList(bytes, separator);
    return reading;
}

} // namespace talvxml::cli
