// JSON text for the batch report: strings from any bytes, base64, seconds. Everything writes to
// a ByteSink and allocates nothing, so that a signal handler may use it.
#pragma once

#include <string_view>

#include "output/ByteSink.h"

namespace talvxml::cli {

// `bytes` as a JSON string, quotes included. Well-formed UTF-8 goes through as it is, except '"',
// '\' and the C0 controls and DEL, which are escaped (\n, \t, ... or \u00XX). Each byte that is
// not part of a well-formed UTF-8 sequence (talvxml::IsValidUtf8) becomes \ufffd (the replacement
// character), so the text is always valid JSON; the exact bytes can go beside it with
// PutJsonBase64.
void PutJsonString(ByteSink& out, std::string_view bytes);

// What is put into it goes to `out` escaped as PutJsonString escapes it, without the quotes: a
// JSON string made of several pieces, each of them whole UTF-8.
class JsonStringSink final : public ByteSink {
public:
    explicit JsonStringSink(ByteSink& out) : out_(out) {}
    using ByteSink::Put;
    void Put(std::string_view bytes) override;

private:
    ByteSink& out_;
};

// `bytes` in base64 (RFC 4648, with padding) as a JSON string, quotes included.
void PutJsonBase64(ByteSink& out, std::string_view bytes);

// A number of seconds with six decimals, e.g. 0.004211 (negative values as 0).
void PutJsonSeconds(ByteSink& out, double seconds);

} // namespace talvxml::cli
