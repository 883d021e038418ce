// The recognizer of the written form against the full check (the XML parser, the schema and
// every rule one by one): a conversion's document, whatever characters its names and metadata
// hold, passes both, with and without its folder; a document changed anywhere passes both or
// neither.
#include <gtest/gtest.h>
#include <talvxml/Conversion.h>
#include <talvxml/DocumentVerifier.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ComponentFolder.h"
#include "DocumentRules.h"
#include "DocumentSource.h"
#include "FolderComparison.h"
#include "FormRecognizer.h"
#include "MetadataReader.h"
#include "TALVXMLBuilder.h"
#include "TestSupport.h"

namespace {

using talvxml::DocumentVerifier;
using talvxml::VerifyReport;
using talvxml::test::TempDir;
using talvxml::verify::DocumentSource;

// The recognizer's verdict on `document`, without the folder.
talvxml::verify::FormVerdict Recognized(const std::string& document) {
    DocumentSource source = DocumentSource::Memory(document);
    std::string error;
    EXPECT_TRUE(source.Open(error));
    return talvxml::verify::RecognizeWrittenForm(source, nullptr);
}

// The recognizer's verdict on `document` with the folder `folder` and its conversion.
talvxml::verify::FormVerdict RecognizedWith(const std::string& document,
                                            const std::string& folder) {
    ExportMetadata metadataRead;
    talvxml::verify::FolderMetadata metadata;
    metadata.folder = folder;
    metadata.read = talvxml::ReadFolderMetadata(OXEUnicodeString(folder), metadataRead) >= 0;
    metadata.uniqueId = std::string(metadataRead.uniqueId.View());
    metadata.timeCreated = std::string(metadataRead.timeCreated.View());
    const talvxml::verify::FolderConversion conversion(folder, false);
    DocumentSource source = DocumentSource::Memory(document);
    DocumentSource converted = DocumentSource::File(conversion.Document(), UINT64_MAX);
    std::string error;
    EXPECT_TRUE(source.Open(error) && converted.Open(error)) << error;
    return talvxml::verify::RecognizeWrittenForm(source, &metadata, &converted);
}

VerifyReport Checked(const std::string& document, bool thorough, const std::string& input = "") {
    DocumentVerifier verifier;
    verifier.SetThorough(thorough);
    verifier.SetInputFolder(input);
    return verifier.Verify(document);
}

std::string Lines(const VerifyReport& report) {
    std::string lines;
    for (const auto& problem : report.problems) lines += problem.ToString() + "\n";
    return lines;
}

// A component: an assembly, two parts and a metadata file, with `text` in one field.
enum class Field { kUniqueId, kName, kDescription, kPartFile, kAssemblyFile };

void MakeComponent(const TempDir& in, Field field, const std::string& text) {
    const auto value = [&](Field f, const std::string& plain) { return f == field ? text : plain; };
    talvxml::test::ComponentFolder()
        .Assembly(value(Field::kAssemblyFile, "pump") + ".product")
        .Parts({"shaft.shape3d", value(Field::kPartFile, "flange") + "_housing.shape3d"})
        .Metadata("\"UniqueID\";" + value(Field::kUniqueId, "vq://CP40-2291") + "\n\"Name\";" +
                  value(Field::kName, "Pump") + "\n\"Description\";" +
                  value(Field::kDescription, "centrifugal") +
                  "\n\"CreatedTimestamp\";1718000000\n\"ModifiedTimestamp\";1718003600\n")
        .MakeIn(in.path());
}

TEST(FormRecognizer, AcceptsEveryCharacterInEveryFieldAsTheFullCheckDoes) {
    const struct {
        const char* what;
        std::string text;
        bool inNames;    // a file name may hold it (on this system)
        bool inMetadata; // a metadata value may hold it
    } classes[] = {
        {"ampersand", "R&D-7", true, true},
        {"a reference's look", "&amp;&#38;&lt;", true, true},
        {"less than", "a<b", true, true},
        {"greater than and ]]>", "a>b]]>", true, true},
        {"apostrophe", "it's", true, true},
        {"quotes", "say \"so\"", true, false},
        {"tab", "a\tb", true, true},
        {"carriage return", "a\rb", true, true},
        {"line feed", "a\nb", true, false},
        {"semicolon", "a;b", true, false},
        {"backslash", "a\\b", true, true},
        {"blanks", "  a  ", true, true},
        {"non-ASCII", "K\xC3\xBChlwasser \xE2\x82\xAC", true, true},
        {"astral", "\xF0\x9F\x94\xA7 wrench", true, true},
        {"C1 control",
         "a\xC2\x85"
         "b\xC2\x9B",
         true, true},
        {"delete",
         "a\x7F"
         "b",
         true, true},
        {"private use and U+FFFD", "\xEF\xA3\xBF\xEF\xBF\xBD", true, true},
        {"the scheme twice", "vq://R&D vq://x", true, true},
        {"the external prefix", "Vostr_x", true, true},
    };
    const struct {
        Field field;
        const char* name;
    } fields[] = {{Field::kUniqueId, "UniqueID"},
                  {Field::kName, "Name"},
                  {Field::kDescription, "Description"},
                  {Field::kPartFile, "part file"},
                  {Field::kAssemblyFile, "assembly file"}};
    for (const auto& c : classes) {
        for (const auto& f : fields) {
            const bool name = f.field == Field::kPartFile || f.field == Field::kAssemblyFile;
            if (name ? !c.inNames : !c.inMetadata) continue;
#ifdef _WIN32
            if (name && c.text.find_first_of("<>\":\\|?*\t\r\n") != std::string::npos) continue;
#endif
            SCOPED_TRACE(std::string(c.what) + " in the " + f.name);
            TempDir in, out;
            MakeComponent(in, f.field, c.text);
            const talvxml::ConversionResult result = talvxml::ConvertFolder(in.str(), out.str());
            ASSERT_TRUE(result.ok()) << result.reason;
            const std::string document = talvxml::test::ReadFile(result.documentPath);
            const auto verdict = Recognized(document);
            EXPECT_TRUE(verdict.accepted) << "byte " << verdict.offset << ": " << verdict.reason;
            for (const std::string& input : {std::string(), in.str()}) {
                const VerifyReport fast = Checked(document, false, input);
                const VerifyReport full = Checked(document, true, input);
                EXPECT_TRUE(fast.ok()) << input << "\n" << Lines(fast);
                EXPECT_TRUE(full.ok()) << input << "\n" << Lines(full);
                EXPECT_EQ(fast.keyCheck, full.keyCheck);
            }
        }
    }
}

// The documents the mutations start from: a conversion's, whatever it holds.
std::vector<std::string> Seeds() {
    std::vector<std::string> seeds;
    const auto convert = [&](Field field, const std::string& text, int runs) {
        TempDir in, out;
        MakeComponent(in, field, text);
        TALVXMLBuilder builder;
        talvxml::test::Conversion conversion;
        for (int run = 0; run < runs; ++run) {
            conversion = talvxml::test::Convert(builder, in.path(), out.path());
        }
        seeds.push_back(conversion.document);
    };
    convert(Field::kUniqueId, "vq://CP40-2291", 1);
    convert(Field::kUniqueId, "vq://R&D<7>\t\r", 2); // a later run's numbers
    convert(Field::kPartFile, "a&b\xC3\xA9", 1);
    convert(Field::kDescription, "", 1);
    {
        TempDir in, out; // one part alone, no assembly, no metadata
        in.Write("shaft.shape3d");
        seeds.push_back(talvxml::test::Convert(in.path(), out.path()).document);
    }
    {
        TempDir in, out; // parts only, and a name without extension
        in.Write("a.shape3d");
        in.Write("README");
        in.Write("z.shape3d");
        seeds.push_back(talvxml::test::Convert(in.path(), out.path()).document);
    }
    return seeds;
}

// One change of `document`, drawn by `random`: a byte changed, removed or added, a line
// removed, doubled or moved, a number changed.
std::string Mutated(const std::string& document, std::mt19937& random) {
    std::string text = document;
    const auto at = [&](std::size_t size) {
        return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
    };
    static constexpr std::string_view kBytes =
        "<>&;\"'/=\n\r\t 0123456789_.-xuctsvq:#\x80\xBF\xEF\xC3";
    const auto lineAt = [&](std::size_t from) {
        const std::size_t start = text.rfind('\n', from);
        const std::size_t begin = start == std::string::npos ? 0 : start + 1;
        const std::size_t end = text.find('\n', from);
        return std::pair{begin, end == std::string::npos ? text.size() : end + 1};
    };
    switch (random() % 8) {
    case 0: text[at(text.size())] = kBytes[at(kBytes.size())]; break;
    case 1: text.erase(at(text.size()), 1); break;
    case 2: text.insert(at(text.size()), 1, kBytes[at(kBytes.size())]); break;
    case 3: {
        const auto [begin, end] = lineAt(at(text.size()));
        text.erase(begin, end - begin);
        break;
    }
    case 4: {
        const auto [begin, end] = lineAt(at(text.size()));
        text.insert(begin, text.substr(begin, end - begin));
        break;
    }
    case 5: {
        const auto [begin, end] = lineAt(at(text.size()));
        const std::string line = text.substr(begin, end - begin);
        text.erase(begin, end - begin);
        const auto [to, unused] = lineAt(at(text.size()));
        text.insert(to, line);
        break;
    }
    default: {
        // A digit: one more, one less, or another digit after it.
        std::size_t digit = at(text.size());
        while (digit < text.size() && (text[digit] < '0' || text[digit] > '9')) ++digit;
        if (digit == text.size()) break;
        const int kind = static_cast<int>(random() % 3);
        if (kind == 0) text[digit] = static_cast<char>(text[digit] == '9' ? '0' : text[digit] + 1);
        if (kind == 1) text[digit] = static_cast<char>(text[digit] == '0' ? '9' : text[digit] - 1);
        if (kind == 2) text.insert(digit + 1, 1, '0');
        break;
    }
    }
    return text;
}

TEST(FormRecognizer, AcceptsExactlyWhatTheFullCheckAccepts) {
    std::mt19937 random(20270102);
    std::size_t accepted = 0;
    for (const std::string& seed : Seeds()) {
        EXPECT_EQ(Recognized(seed).accepted, Checked(seed, true).ok());
        for (int i = 0; i < 400; ++i) {
            std::string document = seed;
            const int changes = 1 + static_cast<int>(random() % 3);
            for (int c = 0; c < changes; ++c) document = Mutated(document, random);
            const auto verdict = Recognized(document);
            const VerifyReport full = Checked(document, true);
            ASSERT_EQ(verdict.accepted, full.ok())
                << "recognizer: " << verdict.reason << " at byte " << verdict.offset
                << "\nfull check:\n"
                << Lines(full) << "\ndocument:\n"
                << document;
            if (verdict.accepted) {
                ++accepted;
                EXPECT_EQ(verdict.keyCheck, full.keyCheck);
            }
            // The default check's verdict is the full check's too.
            EXPECT_EQ(Checked(document, false).ok(), full.ok());
        }
    }
    // Some changes leave a document a conversion writes (a number shifted alike, a line moved
    // back): the test sees both verdicts.
    EXPECT_GT(accepted, 0U);
}

TEST(FormRecognizer, WithTheFolderAcceptsOnlyItsConversion) {
    TempDir in, out;
    MakeComponent(in, Field::kUniqueId, "vq://R&D-7");
    const std::string document = talvxml::test::Convert(in.path(), out.path()).document;
    std::mt19937 random(7);
    for (int i = 0; i < 60; ++i) {
        const std::string changed = i == 0 ? document : Mutated(document, random);
        EXPECT_EQ(Checked(changed, false, in.str()).ok(), Checked(changed, true, in.str()).ok())
            << changed;
    }
    // Another folder's document, the same in all but one name's letter.
    TempDir other, otherOut;
    MakeComponent(other, Field::kPartFile, "flangE");
    other.Write("pump.csv", talvxml::test::ReadFile(in.path() / "pump.csv"));
    const std::string another = talvxml::test::Convert(other.path(), otherOut.path()).document;
    EXPECT_TRUE(Checked(another, false).ok());
    EXPECT_FALSE(Checked(another, false, in.str()).ok());
}

// With the folder, the document is read beside the folder's conversion: accepted are the
// conversions of every run of a builder (its numbers all shifted alike), whichever entry comes
// first and however many there are; a document that differs anywhere else (a digit of a text
// by just the shift, the unique identifier, one byte) is the full check's, and both agree.
TEST(FormRecognizer, WithTheFolderAcceptsItsConversionOfEveryRunAndNothingElse) {
    const auto standard = [](const TempDir& in) {
        MakeComponent(in, Field::kDescription, "rev 5");
    };
    const std::function<void(const TempDir&)> folders[] = {
        standard,
        [](const TempDir& in) { // parts only
            in.Write("m.csv", "\"UniqueID\";\"vq://Q-9_1\"\n\"CreatedTimestamp\";\"1\"\n");
            in.Write("disc.shape3d");
            in.Write("ring.shape3d");
        },
        [](const TempDir& in) { // one part
            in.Write("m.csv", "\"UniqueID\";\"vq://7_7\"\n");
            in.Write("disc.shape3d");
        },
        [](const TempDir& in) { // the assembly first, and a UniqueID of digits
            in.Write("m.csv", "\"UniqueID\";\"vq://12\"\n\"Description\";\"7 of 9\"\n");
            in.Write("a.product");
            in.Write("b.shape3d");
            in.Write("c.shape3d");
        },
        [](const TempDir& in) { // the assembly alone
            in.Write("m.csv", "\"UniqueID\";\"vq://A-1\"\n");
            in.Write("a.product");
        },
    };
    std::mt19937 random(11);
    for (const auto& make : folders) {
        TempDir in, out;
        make(in);
        TALVXMLBuilder builder;
        std::vector<std::string> runs;
        for (int run = 0; run < 3; ++run) {
            runs.push_back(talvxml::test::Convert(builder, in.path(), out.path()).document);
        }
        ASSERT_NE(runs[0], runs[1]);
        for (const std::string& document : runs) {
            const auto verdict = RecognizedWith(document, in.str());
            EXPECT_TRUE(verdict.accepted) << verdict.reason << " at byte " << verdict.offset;
            const VerifyReport report = Checked(document, false, in.str());
            EXPECT_TRUE(report.ok()) << Lines(report) << document;
            EXPECT_TRUE(Checked(document, true, in.str()).ok());
        }
        for (int i = 0; i < 60; ++i) {
            const std::string changed = Mutated(runs[1 + static_cast<std::size_t>(i % 2)], random);
            EXPECT_EQ(Checked(changed, false, in.str()).ok(), Checked(changed, true, in.str()).ok())
                << changed;
        }
    }
    // The standard component's second run with its description's number moved by the run's
    // shift, and with another unique identifier.
    TempDir in, out;
    standard(in);
    TALVXMLBuilder builder;
    const std::string first = talvxml::test::Convert(builder, in.path(), out.path()).document;
    const std::string later = talvxml::test::Convert(builder, in.path(), out.path()).document;
    const std::size_t entries = 3; // the second run's numbers are the first's and 2 * 3
    ASSERT_NE(later.find("<Product id=\"ID_" + std::to_string(2 * entries) + "\">"),
              std::string::npos);
    std::string digit = later;
    for (std::size_t at = 0; (at = digit.find("rev 5", at)) != std::string::npos;) {
        digit.replace(at, 5, "rev " + std::to_string(5 + 2 * entries));
    }
    EXPECT_FALSE(RecognizedWith(digit, in.str()).accepted);
    EXPECT_FALSE(Checked(digit, false, in.str()).ok());
    EXPECT_FALSE(Checked(digit, true, in.str()).ok());
    TempDir other, otherOut;
    standard(other);
    std::string metadata = talvxml::test::ReadFile(other.path() / "pump.csv");
    metadata.replace(metadata.find("CP40-2291"), 9, "CP40-2292");
    other.Write("pump.csv", metadata);
    const std::string another = talvxml::test::Convert(other.path(), otherOut.path()).document;
    EXPECT_TRUE(Checked(another, false).ok());
    EXPECT_FALSE(RecognizedWith(another, in.str()).accepted);
    EXPECT_FALSE(Checked(another, false, in.str()).ok());
    EXPECT_FALSE(Checked(another, true, in.str()).ok());
    EXPECT_TRUE(RecognizedWith(first, in.str()).accepted);
}

} // namespace
