// Texts held whole or by their digest.
#include "HeldText.h"

#include <stdexcept>

#include "MRVSysSHA_256.h"
#include "Problems.h"

namespace talvxml::verify {

namespace {

std::array<unsigned char, 32> Digest(std::string_view text) {
    MRVSysSHA_256Stream digest;
    digest.Add(text.data(), text.size());
    std::array<unsigned char, 32> result{};
    // Without a digest no two long texts could be told apart: the check cannot go on.
    if (!digest.Finish(result.data())) throw std::runtime_error("the digest failed");
    return result;
}

} // namespace

void HeldText::Assign(std::string_view text) {
    size_ = text.size();
    if (IsWhole()) {
        head_.assign(text);
        digest_ = {};
        return;
    }
    // More than a problem quotes (kQuoteLimit), and the byte after it.
    head_.assign(text.substr(0, kQuoteLimit + 1));
    digest_ = Digest(text);
}

bool HeldText::Is(std::string_view text) const {
    if (text.size() != size_) return false;
    if (IsWhole()) return text == head_;
    return text.substr(0, head_.size()) == head_ && Digest(text) == digest_;
}

std::string Quoted(const HeldText& text) {
    return Quoted(text.Whole(), text.Size());
}

} // namespace talvxml::verify
