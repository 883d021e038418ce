// The document header: root attributes, the four Info entries, the integrity key, rootRefs.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "BuildSettings.h"
#include "TestSupport.h"

namespace {

using talvxml::test::MemoryWriter;
using talvxml::test::XmlDocument;

// The default integrity constant, with which the expected keys below were computed.
bool DefaultConstant() {
    return std::strcmp(talvxml::settings::kIntegrityConstant, "TALVXMLKEY") == 0;
}

// The header that writeHeader gives, closed into a document of its own.
std::string Header(const ExportMetadata& metadata, int productIndex, int counter = 0) {
    // Each call makes a builder of its own, so the only state a header can depend on is the
    // counter set on the next line.
    TALVXMLBuilder builder;
    // Set before writeHeader, which derives the root's number from it: counter 6 with productIndex
    // 2 gives "ID_7".
    TALVXMLBuilderTestAccess::idCounter(builder) = counter;
    MemoryWriter memory;
    TALVXMLBuilderTestAccess::writeHeader(builder, memory.handle, metadata, productIndex);
    // The two EndElement calls below close just these two levels, so another depth would give a
    // document that is cut short or closed too often.
    EXPECT_EQ(memory.writer().Depth(), 2u) << "TALVXML and ProductStructure stay open";
    // The header only works out the number the root will get. If it moved the counter, the first
    // Product would no longer have the number that rootRefs was computed from.
    EXPECT_EQ(TALVXMLBuilderTestAccess::idCounter(builder), counter)
        << "the header takes no number";
    // Closes ProductStructure, then TALVXML. Nothing was written into ProductStructure, so it
    // appears as the empty element `<ProductStructure rootRefs="ID_1"/>`.
    memory.handle->EndElement();
    memory.handle->EndElement();
    return memory.Finish();
}

// XPath's string() of no node is "", so a header without the entry gives an empty key here and
// fails at the comparison, not at the lookup.
std::string Key(const std::string& header) {
    return XmlDocument(header).Eval("string(//t:Info[@name='IntegrityKey']/@value)");
}

ExportMetadata Pump() {
    return talvxml::test::SampleMetadata("vq://K7");
}

TEST(DocumentHeader, WritesTheRootTheInfoEntriesAndOpensProductStructure) {
    if (!DefaultConstant()) GTEST_SKIP() << "the expected key was made with the default constant";
    // The key: printf '%s' "2024-06-10T06:13:20.0Z" "Vostrel" "TALVXMLKEY" "vq://K7" | sha256sum
    const std::string ns = talvxml::settings::kNamespace;
    // The namespace comes from the build settings and is joined in, so only the integrity constant
    // decides whether this text applies; hence the skip above.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<TALVXML schemaVersion=\"2\" xmlns=\"" +
        ns +
        "\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:schemaLocation=\"" +
        ns +
        " TALVXML.xsd\">\n"
        "  <InfoHeader>\n"
        "    <Info name=\"TimeCreated\" value=\"2024-06-10T06:13:20.0Z\"/>\n"
        "    <Info name=\"ProviderName\" value=\"Vostrel\"/>\n"
        "    <Info name=\"SourceObjectRef\" value=\"ID_1\"/>\n"
        "    <Info name=\"IntegrityKey\" "
        "value=\"00d90a723bf4f08228a2b7b47d2ee52e7b1ca5c9185992ace6f6d81b96c306ea\"/>\n"
        "  </InfoHeader>\n"
        "  <ProductStructure rootRefs=\"ID_1\"/>\n"
        "</TALVXML>\n";
    // With the counter at 0 and productIndex 2 the root is number 0 + 2 - 1, the "ID_1" of both
    // SourceObjectRef and rootRefs.
    EXPECT_EQ(Header(Pump(), 2), expected);
}

TEST(DocumentHeader, WithoutMetadataTheKeyIsThatOfTheFixedPartsAlone) {
    if (!DefaultConstant()) GTEST_SKIP() << "the expected key was made with the default constant";
    // printf '%s' "Vostrel" "TALVXMLKEY" | sha256sum
    const std::string key = "7c9598e1fc17daf01e5ba6d1de83f4f29d01c426f9353d1e0fa9a1f6a85958f7";
    // Empty metadata adds no bytes for the time or the unique identifier, which leaves the
    // provider and the constant. The index moves the root's number, yet the key must stay the
    // same.
    for (int productIndex : {-1, 1, 4}) {
        const std::string header = Header(ExportMetadata{}, productIndex);
        EXPECT_EQ(Key(header), key);
        EXPECT_EQ(XmlDocument(header).Eval("string(//t:Info[@name='TimeCreated']/@value)"), "");
        // string() gives "" for an empty attribute and for a missing one alike; the count shows
        // that the attribute is written, with an empty value.
        EXPECT_EQ(XmlDocument(header).Eval("count(//t:Info[@name='TimeCreated']/@value)"), "1");
    }
}

TEST(DocumentHeader, RootRefsNamesTheAssemblysProductOnEveryRun) {
    // s: the counter when the run starts; on a first run (s 0) the number is productIndex - 1.
    const struct {
        // Positive: the assembly's place among the Products, counted from 1, so {2, 6} gives 6 + 2
        // - 1 = 7. With -1 the root is the run's first Product, so {-1, 6} gives 6.
        int productIndex;
        int counter;
        const char* rootRef;
    } cases[] = {
        {1, 0, "ID_0"}, {-1, 0, "ID_0"}, {3, 0, "ID_2"},
        {2, 6, "ID_7"}, {-1, 6, "ID_6"}, {1, 12, "ID_12"},
    };
    for (const auto& c : cases) {
        const XmlDocument doc(Header(Pump(), c.productIndex, c.counter));
        SCOPED_TRACE("productIndex " + std::to_string(c.productIndex) + ", counter " +
                     std::to_string(c.counter));
        EXPECT_EQ(doc.Eval("string(/t:TALVXML/t:ProductStructure/@rootRefs)"), c.rootRef);
        // Both references must name the same Product; DocumentVerifier reports a document in which
        // they differ.
        EXPECT_EQ(doc.Eval("string(//t:Info[@name='SourceObjectRef']/@value)"), c.rootRef);
    }
}

TEST(DocumentHeader, TheKeyDependsOnTimeCreatedAndUniqueIdOnly) {
    const std::string base = Key(Header(Pump(), 1));
    const struct {
        const char* field;
        // A pointer to member lets one loop change one field at a time while the others keep the
        // sample's values.
        OXEUnicodeString ExportMetadata::*member;
        bool changesKey;
    } cases[] = {
        {"timeCreated", &ExportMetadata::timeCreated, true},
        {"uniqueId", &ExportMetadata::uniqueId, true},
        {"name", &ExportMetadata::name, false},
        {"description", &ExportMetadata::description, false},
        {"timeModified", &ExportMetadata::timeModified, false},
    };
    // Starts with the unchanged key, so that an insert fails when a changed key equals the base or
    // the key of an earlier case.
    std::set<std::string> keys = {base};
    for (const auto& c : cases) {
        ExportMetadata changed = Pump();
        // The same text goes into whichever field is tested. The time and the unique identifier
        // must still give different keys, because they enter the digest at different places.
        changed.*c.member = "1999-01-01T00:00:00.0Z";
        const std::string key = Key(Header(changed, 1));
        EXPECT_EQ(key != base, c.changesKey) << c.field;
        EXPECT_EQ(key.size(), 64u) << c.field;
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
        if (c.changesKey) {
            EXPECT_TRUE(keys.insert(key).second) << c.field;
        }
    }
    EXPECT_EQ(Key(Header(Pump(), 1)), base) << "the same metadata gives the same key";
}

} // namespace
