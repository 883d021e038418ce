// The writer remembers the element and attribute names it found plain. A name that differs from
// a remembered one in a single byte, anywhere, must still be checked on its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XMLStreamWriter.h"

TEST(XMLStreamWriterNames, ANameOneByteAwayFromAPlainOneIsCheckedOnItsOwn) {
    for (std::size_t size = 1; size <= 24; ++size) {
        std::string plain;
        for (std::size_t i = 0; i < size; ++i) plain += static_cast<char>('a' + i % 26);
        for (std::size_t at = 0; at < size; ++at) {
            std::string bad = plain;
            bad[at] = ' '; // a blank cannot stand in a name
            std::string expectedBad = plain;
            expectedBad[at] = '_';
            SCOPED_TRACE(bad);

            StringXMLSink sink;
            XMLStreamWriter writer(sink);
            writer.StartElement("Root");
            // The plain name first, twice so that it is surely remembered, then its neighbour,
            // then the plain one again: as an element and as an attribute name.
            for (const std::string& name : std::vector<std::string>{plain, plain, bad, plain}) {
                writer.StartElement(name);
                writer.AddAttribute(name, "v");
                writer.EndElement();
            }
            writer.EndElement();
            ASSERT_EQ(writer.Finish(), 0);

            const std::string good = "<" + plain + " " + plain + "=\"v\"/>";
            const std::string fixed = "<" + expectedBad + " " + expectedBad + "=\"v\"/>";
            const std::string& text = sink.text;
            const std::size_t first = text.find(good);
            ASSERT_NE(first, std::string::npos) << text;
            const std::size_t second = text.find(good, first + 1);
            ASSERT_NE(second, std::string::npos) << text;
            const std::size_t third = text.find(fixed, second + 1);
            ASSERT_NE(third, std::string::npos) << text;
            EXPECT_NE(text.find(good, third + 1), std::string::npos) << text;
        }
    }
}
