// The element groups written from a learned pattern against the element writers' own calls:
// byte for byte the same document for hostile names, metadata, numbers and file counts, and no
// pattern where a group cannot follow one.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ExportMetadata.h"
#include "GroupRenderer.h"
#include "HostileText.h"
#include "TestSupport.h"
#include "XMLStreamWriter.h"

namespace {

using talvxml::GroupRenderer;
using Fields = std::vector<OXEUnicodeString>;

// The bytes of `fields`, as the renderer takes them.
std::vector<std::string_view> At(const Fields& fields) {
    std::vector<std::string_view> at;
    for (const OXEUnicodeString& field : fields) at.push_back(field.View());
    return at;
}

// A marker of the renderer's as a platform string.
OXEUnicodeString Marker(int i) {
    return OXEUnicodeString(GroupRenderer::Marker(i));
}

// Names as a folder may hold them (HostileText.h), very short ones, empty ones and ordinary ones.
std::vector<std::string> HostileNames() {
    std::vector<std::string> names = {
        "",   "a",  "shaft_0012345",   "flange_0000001.shape3d",
        "a.", ".x", "caf\xC3\xA9.prt", std::string(300, 'n') + ".prt"};
    std::mt19937 random(2291);
    for (int i = 0; i < 400; ++i) {
        std::string name;
        for (auto count = random() % 6; count > 0; --count) {
            name += talvxml::test::kHostilePieces[random() % talvxml::test::kHostilePieceCount];
        }
        names.push_back(name + (random() % 2 == 0 ? ".shape3d" : ""));
        names.push_back("part_" + std::to_string(random()) + ".shape3d"); // and ordinary ones
    }
    return names;
}

struct RunSetting {
    const char* label;
    ExportMetadata metadata;
    int fileCount;
};

std::vector<RunSetting> Runs() {
    ExportMetadata hostile;
    hostile.name = OXEUnicodeString("A & <B> \"C\"");
    hostile.uniqueId = OXEUnicodeString("vq://x&y\t<z>vq://\xE9");
    hostile.description = OXEUnicodeString("line\nfeed\r\x01 ]]> \xEF\xBF\xBF 1111111111");
    hostile.timeCreated = OXEUnicodeString("1222222222");
    return {{"sample", talvxml::test::SampleMetadata("vq://K7"), 3},
            {"one file", talvxml::test::SampleMetadata("vq://K7"), 1},
            {"many files", talvxml::test::SampleMetadata("vq://pump-2291"), 1000000},
            {"no metadata", ExportMetadata{}, 2},
            {"hostile metadata", hostile, 5}};
}

// One kind of group, how its element writer writes it, and how a name becomes its fields.
struct Kind {
    const char* label;
    GroupRenderer::WriteGroup write;
    Fields markers;
    Fields check;
    // The fields of a group for a folder entry, or none when the element writer would not
    // write a group of this form for it.
    std::function<bool(const std::string& name, Fields& fields)> fieldsOf;
};

std::vector<Kind> Kinds(TALVXMLBuilder& builder, ExportMetadata& metadata, int fileCount) {
    auto& counter = TALVXMLBuilderTestAccess::idCounter(builder);
    const Kind part{
        "part",
        [&, fileCount](OXEIXMLPPWriter_var& writer, int number, GroupRenderer::Fields f) {
            counter = number;
            OXEUnicodeString name(f[0].data(), f[0].size());
            TALVXMLBuilderTestAccess::handlePart(builder, metadata, name, writer, fileCount);
        },
        {Marker(0)},
        {OXEUnicodeString("shaft_0012345")},
        [](const std::string& name, Fields& fields) {
            fields = {OXEUnicodeString(name)};
            return true;
        }};
    const Kind product{
        "assembly",
        [&, fileCount](OXEIXMLPPWriter_var& writer, int number, GroupRenderer::Fields) {
            counter = number;
            TALVXMLBuilderTestAccess::handleProduct(builder, metadata, writer, fileCount);
        },
        {},
        {},
        [](const std::string&, Fields& fields) {
            fields.clear();
            return true;
        }};
    // A File: the entry name and its extension, as handleFile finds it.
    const OXEUnicodeString dotted = Marker(0) + "." + Marker(1);
    const Kind file{"file",
                    [&](OXEIXMLPPWriter_var& writer, int number, GroupRenderer::Fields f) {
                        counter = number;
                        OXEUnicodeString name(f[0].data(), f[0].size());
                        TALVXMLBuilderTestAccess::handleFile(builder, metadata.uniqueId, writer,
                                                             name);
                    },
                    {dotted, Marker(1)},
                    {OXEUnicodeString("shaft.shape3d"), OXEUnicodeString("shape3d")},
                    [](const std::string& bytes, Fields& fields) {
                        const OXEUnicodeString name(bytes);
                        const int dot = name.SearchSubString(".", 1, OXESearchBackward);
                        if (dot < 0) return false; // no File element at all
                        fields = {name, name.SubString(dot + 1, name.GetLengthInChar() - dot - 1)};
                        return true;
                    }};
    return {part, product, file};
}

// A document with the group of `number` inside ProductStructure, as its first child or after
// another: through the element writer's calls, or rendered.
std::string Document(const Kind& kind, GroupRenderer* renderer, int number, const Fields& fields,
                     bool first) {
    talvxml::test::MemoryWriter memory;
    XMLStreamWriter& xml = memory.writer();
    xml.StartElement(std::string_view("TALVXML"));
    xml.StartElement(std::string_view("ProductStructure"));
    xml.AddAttribute(std::string_view("rootRefs"), std::string_view("ID_0"));
    if (!first) kind.write(memory.handle, number + 1, At(fields));
    if (renderer != nullptr) {
        EXPECT_TRUE(renderer->CanRender(xml, number, At(fields)));
        renderer->Render(xml, number, At(fields));
    } else {
        kind.write(memory.handle, number, At(fields));
    }
    xml.EndElement();
    xml.EndElement();
    return memory.Finish();
}

TEST(GroupRenderer, GivesTheBytesOfTheElementWritersCallsForEveryName) {
    const std::vector<std::string> names = HostileNames();
    for (RunSetting& run : Runs()) {
        TALVXMLBuilder builder;
        for (const Kind& kind : Kinds(builder, run.metadata, run.fileCount)) {
            SCOPED_TRACE(std::string(run.label) + ", " + kind.label);
            GroupRenderer renderer;
            ASSERT_TRUE(renderer.Learn(kind.write, 2, At(kind.markers), At(kind.check)));
            talvxml::test::MemoryWriter probe; // a writer where the groups go: at depth 2
            probe.writer().StartElement(std::string_view("TALVXML"));
            probe.writer().StartElement(std::string_view("ProductStructure"));
            int rendered = 0;
            std::mt19937 random(static_cast<unsigned>(names.size()));
            for (const std::string& name : names) {
                Fields fields;
                if (!kind.fieldsOf(name, fields)) continue;
                const int number =
                    static_cast<int>(random() % 4 == 0 ? random() % 10 : random() % 100000000);
                if (!renderer.CanRender(probe.writer(), number, At(fields))) continue;
                ++rendered;
                for (const bool first : {true, false}) {
                    ASSERT_EQ(Document(kind, &renderer, number, fields, first),
                              Document(kind, nullptr, number, fields, first))
                        << '"' << name << "\" number " << number << (first ? " first" : "");
                }
            }
            // Plain names take the pattern; the rest go through the calls.
            EXPECT_GT(rendered, 400);
        }
    }
}

TEST(GroupRenderer, GivesTheBytesOfTheCallsForNumbersOneAfterAnotherAcrossDigitCounts) {
    // A run's groups come one number after another: the renderer carries the last group's
    // digits on, from 9 to 10, 99 to 100 and so on, and back to any other number.
    TALVXMLBuilder builder;
    ExportMetadata metadata = talvxml::test::SampleMetadata("vq://K7");
    const Fields name = {OXEUnicodeString("shaft_0012345")};
    const Fields file = {OXEUnicodeString("shaft.shape3d"), OXEUnicodeString("shape3d")};
    for (const Kind& kind : Kinds(builder, metadata, 3)) {
        SCOPED_TRACE(kind.label);
        GroupRenderer renderer;
        ASSERT_TRUE(renderer.Learn(kind.write, 2, At(kind.markers), At(kind.check)));
        const Fields& fields = kind.markers.size() == 2 ? file
                               : kind.markers.empty()   ? Fields{}
                                                        : name;
        for (const int start : {0, 95, 995, 99995, 999999995, 7, 2147483647 - 20}) {
            for (int number = start; number < start + 10; ++number) {
                ASSERT_EQ(Document(kind, &renderer, number, fields, true),
                          Document(kind, nullptr, number, fields, true))
                    << "number " << number;
            }
        }
    }
}

TEST(GroupRenderer, LeavesToTheCallsWhatThePatternCannotWrite) {
    TALVXMLBuilder builder;
    ExportMetadata metadata = talvxml::test::SampleMetadata("vq://K7");
    const std::vector<Kind> kinds = Kinds(builder, metadata, 3);
    const Kind& part = kinds[0];
    GroupRenderer renderer;
    ASSERT_TRUE(renderer.Learn(part.write, 2, At(part.markers), At(part.check)));

    talvxml::test::MemoryWriter memory;
    XMLStreamWriter& xml = memory.writer();
    EXPECT_FALSE(renderer.CanRender(xml, 0, At(Fields{OXEUnicodeString("shaft")}))); // no element
    xml.StartElement(std::string_view("TALVXML"));
    EXPECT_FALSE(renderer.CanRender(xml, 0, At(Fields{OXEUnicodeString("shaft")}))); // depth 1
    xml.StartElement(std::string_view("ProductStructure"));
    EXPECT_TRUE(renderer.CanRender(xml, 0, At(Fields{OXEUnicodeString("shaft")})));
    for (const char* name : {"", "a&b", "x<y", "say \"hi\"", "a>b", "tab\t", "\xEF\xBF\xBE"}) {
        EXPECT_FALSE(renderer.CanRender(xml, 0, At(Fields{OXEUnicodeString(name)}))) << name;
    }
    EXPECT_FALSE(renderer.CanRender(xml, 2147483647 - 2, At(Fields{OXEUnicodeString("shaft")})))
        << "the file reference would not fit in an int";
    EXPECT_FALSE(renderer.CanRender(xml, 0, At(Fields{}))); // a field short
    xml.WriteText(std::string_view("text")); // children of an element with text are not indented
    EXPECT_FALSE(renderer.CanRender(xml, 0, At(Fields{OXEUnicodeString("shaft")})));

    // A group whose shape follows its name is no pattern: nothing is learned.
    GroupRenderer shapeless;
    const GroupRenderer::WriteGroup byName = [](OXEIXMLPPWriter_var& writer, int,
                                                GroupRenderer::Fields fields) {
        writer->StartElement(OXEUnicodeString(fields[0].data(), fields[0].size()), "", "");
        writer->EndElement();
    };
    EXPECT_FALSE(
        shapeless.Learn(byName, 2, At(Fields{Marker(0)}), At(Fields{OXEUnicodeString("shaft")})));
    EXPECT_FALSE(shapeless.CanRender(xml, 0, At(Fields{OXEUnicodeString("shaft")})));
}

} // namespace
