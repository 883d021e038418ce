// A run writes the same document and the same trace through the library's own file writer (where
// element groups may be written from learned patterns) and through a writer that a host puts in
// place, which gets every writer call: folders of hostile names and metadata.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "HostileText.h"
#include "OXEStatus.h"
#include "PLMBasicFileUtilities.h"
#include "TestSupport.h"
#include "XMLStreamWriter.h"

namespace {

namespace fs = std::filesystem;
using talvxml::test::Conversion;
using talvxml::test::TempDir;

// A hostile name (HostileText.h), an ordinary one or one of a fixed kind, without "/".
std::string Name(std::mt19937& random) {
    static const char* const suffixes[] = {".shape3d", ".product", "uct", ".txt", "csv",
                                           "",         ".",        "..",  ".a"};
    std::string name;
    if (random() % 3 == 0) {
        name = "part_" + std::to_string(random() % 100000);
    } else {
        for (auto count = random() % 6; count > 0; --count) {
            name += talvxml::test::kHostilePieces[random() % talvxml::test::kHostilePieceCount];
        }
    }
    name += suffixes[random() % 9];
    for (char& c : name) c = c == '/' ? '_' : c;
    if (name.empty() || name == "." || name == "..") name = "x" + name;
    return name;
}

// Metadata whose values hold markup, controls, "vq://" and bytes that are not UTF-8.
std::string Metadata(std::mt19937& random) {
    const auto value = [&random] {
        std::string text;
        for (auto count = random() % 5; count > 0; --count) {
            text += talvxml::test::kHostilePieces[random() % talvxml::test::kHostilePieceCount];
        }
        return text;
    };
    return "\"Name\";\"" + value() + "\"\n\"UniqueID\";\"vq://" + value() +
           "\"\n\"Description\";\"" + value() + "\"\n\"CreatedTimestamp\";\"" +
           std::to_string(random() % 2000000000) + "\"\n";
}

TEST(WriterPaths, TheOwnWriterAndAHostsWriterGiveTheSameDocumentAndTrace) {
    std::mt19937 random(8);
    for (int folder = 0; folder < 40; ++folder) {
        const TempDir in;
        const std::size_t entries = random() % 300;
        for (std::size_t i = 0; i < entries; ++i) {
            const std::string name = Name(random);
            in.Write(name, name.size() >= 3 && name.compare(name.size() - 3, 3, "csv") == 0
                               ? Metadata(random)
                               : std::string());
        }
        SCOPED_TRACE("folder " + std::to_string(folder));

        const TempDir ownOut;
        const Conversion own = talvxml::test::Convert(in.path(), ownOut.path());

        // The host's writer: a stream writer of its own, into memory; it gets every call.
        StringXMLSink sink;
        PLMBasicFileUtilities::SetWriterFactory(
            [&sink](const OXEUnicodeString&, OXEIXMLPPWriter_var& writer) -> long {
                writer.Reset(std::make_unique<XMLStreamWriter>(sink));
                EXPECT_EQ(talvxml::OwnStreamWriter(writer), nullptr);
                return OXE_OK;
            });
        Conversion host = talvxml::test::Convert(in.path(), ownOut.path()); // the same trace

        host.document = sink.text;
        PLMBasicFileUtilities::SetWriterFactory(nullptr);

        ASSERT_EQ(own.status, 0);
        ASSERT_EQ(host.status, 0);
        ASSERT_EQ(own.document, host.document);
        ASSERT_EQ(own.trace, host.trace);
    }
}

} // namespace
