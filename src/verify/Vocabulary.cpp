// The format's names in a stream's dictionary.
#include "Vocabulary.h"

#include "FormatNames.h"
#include "XmlStream.h"

namespace talvxml::verify {

// Turns the format's names into pointers from the stream's dictionary and files each element under
// its pointer in a small hash table. Of finds an element again by walking the same slots,
// comparing pointers and no characters, and OpenElements keeps the results as a stack. The names
// given to Of must therefore come from the same stream's dictionary.
Vocabulary::Vocabulary(XmlStream& stream) {
    using namespace format;
    const std::pair<Element, std::string_view> names[] = {
        {Element::kRoot, kRoot},
        {Element::kInfoHeader, kInfoHeader},
        {Element::kInfo, kInfo},
        {Element::kProductStructure, kProductStructure},
        {Element::kProduct, kProduct},
        {Element::kRep3DAggr, kRep3DAggr},
        {Element::kFile, kFile},
        {Element::kIdElement, kIdElement},
        {Element::kUniqueId, kUniqueId},
        {Element::kName, kName},
        {Element::kDescription, kDescription},
        {Element::kMaturity, kMaturity},
        {Element::kLifecycle, kLifecycle},
        {Element::kTimeCreated, kTimeCreated},
        {Element::kTimeModified, kTimeModified},
        {Element::kSecurityLevel, kSecurityLevel},
        {Element::kOwned, kOwned},
        {Element::kFileRef, kFileRef},
        {Element::kLocation, kLocation},
        {Element::kFormat, kFormat},
    };
    for (const auto& [element, name] : names) {
        const xmlChar* interned = stream.Intern(name);
        elements_[static_cast<std::size_t>(element)] = interned;
        // A name at address 0x1008 starts at slot 1 (0x1008 >> 3 is 513, and 513 % 64 is 1); a
        // taken slot passes it on to the next, and slot 63 to slot 0.
        std::size_t slot = SlotOf(interned);
        while (slots_[slot].first != nullptr) slot = (slot + 1) % kSlots;
        slots_[slot] = {interned, element};
    }
    id = stream.Intern(kId);
    external = stream.Intern(kExternal);
    rootRefs = stream.Intern(kRootRefs);
    infoName = stream.Intern(kInfoNameAttribute);
    infoValue = stream.Intern(kInfoValueAttribute);
    schemaLocation = stream.Intern(kSchemaLocationName);
    // Has to follow the loop, since Name reads the pointers stored there.
    stream.SetIndexedNames({Name(Element::kInfo), Name(Element::kProduct),
                            Name(Element::kRep3DAggr), Name(Element::kFile)});
}

Element Vocabulary::Of(const xmlChar* name) const {
    // Ends at the first free slot, and there is one: 20 names share 64 slots.
    for (std::size_t slot = SlotOf(name); slots_[slot].first != nullptr;
         slot = (slot + 1) % kSlots) {
        if (slots_[slot].first == name) return slots_[slot].second;
    }
    return Element::kOther;
}

void OpenElements::Start(const Vocabulary& words, const xmlChar* name, const xmlChar* uri,
                         const xmlChar* ns) {
    // Pushed for a foreign element as well, so that each End removes the entry of its own Start.
    open_.push_back(uri == ns ? words.Of(name) : Element::kOther);
}

} // namespace talvxml::verify
