// A reading of a document beside the one being checked, parsed only as far as its reader's
// records are needed: the conversion's document beside the checked one, or the checked document's
// Files beside its product structure.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "DocumentSource.h"
#include "XmlStream.h"

namespace talvxml::verify {

class PulledReading {
public:
    // Its stream has no problem sink: what it reads has been checked, or is the converter's own.
    explicit PulledReading(DocumentSource source) : source_(std::move(source)), stream_(nullptr) {}

    // The stream, to make its reader with (a Vocabulary interns its names there) and add it.
    XmlStream& Stream() { return stream_; }
    // Starts the reading. False when the document cannot be read (`error` says why).
    bool Open(std::string& error) { return source_.Open(error); }

    // Parses further, a piece at a time, until `ready()` holds or the document has ended;
    // returns ready().
    template <class Ready>
    bool Until(Ready&& ready) {
        while (!ready() && !ended_) {
            std::string_view piece;
            std::string error;
            if (source_.Next(piece, error) && stream_.Feed(piece)) continue;
            stream_.Finish();
            ended_ = true;
        }
        return ready();
    }

private:
    DocumentSource source_;
    XmlStream stream_;
    bool ended_ = false;
};

} // namespace talvxml::verify
