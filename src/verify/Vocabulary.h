// The format's element and attribute names as a stream's parser holds them, so that an element
// is recognised by comparing pointers.
#pragma once

#include <libxml/xmlstring.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace talvxml::verify {

class XmlStream;

enum class Element : std::uint8_t {
    kOther,
    kRoot,
    kInfoHeader,
    kInfo,
    kProductStructure,
    kProduct,
    kRep3DAggr,
    kFile,
    kIdElement,
    kUniqueId,
    kName,
    kDescription,
    kMaturity,
    kLifecycle,
    kTimeCreated,
    kTimeModified,
    kSecurityLevel,
    kOwned,
    kFileRef,
    kLocation,
    kFormat,
};
inline constexpr std::size_t kElementCount = static_cast<std::size_t>(Element::kFormat) + 1;

class Vocabulary {
public:
    // Puts the format's names into `stream`'s dictionary, and makes the steps of Info, Product,
    // Rep3DAggr and File always carry their position in the stream's paths.
    explicit Vocabulary(XmlStream& stream);

    // The element that the local name `name` (from the stream) stands for.
    Element Of(const xmlChar* name) const;
    const xmlChar* Name(Element element) const {
        return elements_[static_cast<std::size_t>(element)];
    }

    // Attribute names.
    const xmlChar* id = nullptr;
    const xmlChar* external = nullptr;
    const xmlChar* rootRefs = nullptr;
    const xmlChar* infoName = nullptr;
    const xmlChar* infoValue = nullptr;
    const xmlChar* schemaLocation = nullptr;

private:
    std::array<const xmlChar*, kElementCount> elements_{};
    // The elements by their names' pointers: open addressing, the slot from the pointer's bits.
    static constexpr std::size_t kSlots = 64;
    static std::size_t SlotOf(const xmlChar* name) {
        return (reinterpret_cast<std::uintptr_t>(name) >> 3) % kSlots;
    }
    std::array<std::pair<const xmlChar*, Element>, kSlots> slots_{};
};

// The format's elements open in a stream, innermost last: which element a child belongs to.
class OpenElements {
public:
    // The element that starts (kOther for one in another namespace than `ns`, the document's).
    void Start(const Vocabulary& words, const xmlChar* name, const xmlChar* uri, const xmlChar* ns);
    void End() { open_.pop_back(); }
    std::size_t Depth() const { return open_.size(); }
    Element Current() const { return open_.back(); }
    // The element that holds the current one; kOther for the root.
    Element Parent() const { return open_.size() > 1 ? open_[open_.size() - 2] : Element::kOther; }
    Element GrandParent() const {
        return open_.size() > 2 ? open_[open_.size() - 3] : Element::kOther;
    }

private:
    std::vector<Element> open_;
};

} // namespace talvxml::verify
