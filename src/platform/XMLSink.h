// Where the XML writer's bytes go: one method, so a test can capture them in a string.
#pragma once

#include <cstddef>
#include <string>

// Receives the document's bytes in order.
class XMLSink {
public:
    virtual ~XMLSink() = default;
    // Takes `size` bytes; returns 0, or a negative status when they could not be written.
    virtual long Write(const char* data, std::size_t size) = 0;
};

// Keeps every byte in a string.
class StringXMLSink final : public XMLSink {
public:
    long Write(const char* data, std::size_t size) override {
        text.append(data, size);
        return 0;
    }
    std::string text;
};
