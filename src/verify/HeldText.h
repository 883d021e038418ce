// A text of the document that a check compares later, in room that does not grow with it:
// whole when short; a longer one as its size, its first bytes (what a problem quotes of it) and
// a digest of all, so that the checker's memory stays a constant whatever the texts hold.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace talvxml::verify {

class HeldText {
public:
    // The longest text held whole.
    static constexpr std::size_t kWhole = 4096;

    HeldText() = default;
    explicit HeldText(std::string_view text) { Assign(text); }
    void Assign(std::string_view text);
    void Clear() { Assign({}); }

    bool IsWhole() const { return size_ <= kWhole; }
    // The text itself when it is held whole, else its first bytes (more than a problem quotes).
    std::string_view Whole() const { return head_; }
    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }

    // Whether this is `text` (a longer text's digest is compared with that of `text`).
    bool Is(std::string_view text) const;
    bool operator==(const HeldText& other) const {
        return size_ == other.size_ && head_ == other.head_ && digest_ == other.digest_;
    }

private:
    std::size_t size_ = 0;
    std::string head_;                       // the whole text, or its first bytes
    std::array<unsigned char, 32> digest_{}; // of a text not held whole
};

// `text` between quotes as Quoted(text) gives it.
std::string Quoted(const HeldText& text);

} // namespace talvxml::verify
