// JSON text from any bytes: escapes, each byte that is not well-formed UTF-8 replaced,
// base64 and seconds.
#include <gtest/gtest.h>

#include <string>

#include "output/JsonText.h"

using talvxml::cli::StringSink;

namespace {

// The result includes the surrounding quotes. A string_view carries its length, so a NUL inside
// the bytes does not cut them short.
std::string Json(std::string_view bytes) {
    StringSink out;
    talvxml::cli::PutJsonString(out, bytes);
    return out.text;
}

} // namespace

TEST(JsonTextTest, AStringIsEscapedSoThatAnyBytesGiveValidJson) {
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        std::string json;
    };
    const Case cases[] = {
        {"pump", "\"pump\""},
        {"", "\"\""},
        {"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
        {"a\nb\tc\rd\be\ff", "\"a\\nb\\tc\\rd\\be\\ff\""},
        {"\x01\x1f\x7f"s, "\"\\u0001\\u001f\\u007f\""},
        {"nul\0in"s, "\"nul\\u0000in\""},
        {"Pumpe \xc3\xa4 \xe2\x82\xac \xf0\x9f\x94\xa9",
         "\"Pumpe \xc3\xa4 \xe2\x82\xac \xf0\x9f\x94\xa9\""},     // two, three and four bytes
        {"bad \xff end", "\"bad \\ufffd end\""},                  // no lead byte
        {"\xc3", "\"\\ufffd\""},                                  // cut short at the end
        {"\xc3(", "\"\\ufffd(\""},                                // no continuation byte
        {"\xc0\xaf", "\"\\ufffd\\ufffd\""},                       // overlong "/"
        {"\xe0\x80\xaf", "\"\\ufffd\\ufffd\\ufffd\""},            // overlong, three bytes
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},            // a surrogate
        {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""}, // above U+10FFFF
        {"\xef\xbf\xbf", "\"\xef\xbf\xbf\""},                     // U+FFFF is a character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(Json(c.bytes), c.json);
    }
}

TEST(JsonTextTest, Base64AndSecondsAreWrittenAsThePlainFormsSay) {
    // Three bytes make four characters; one byte left over gives two and "==", two give three and
    // "=". For "f", 0x66 splits into 011001 and 100000, that is 25 and 32, "Z" and "g". The last
    // row pins "/" as the character for 63.
    const std::pair<std::string, std::string> base64[] = {
        {"", "\"\""},
        {"f", "\"Zg==\""},
        {"fo", "\"Zm8=\""},
        {"foo", "\"Zm9v\""},
        {"foob", "\"Zm9vYg==\""},
        {"fooba", "\"Zm9vYmE=\""},
        {"foobar", "\"Zm9vYmFy\""},
        {"\xff\xfe", "\"//4=\""},
    };
    for (const auto& [bytes, json] : base64) {
        StringSink out;
        talvxml::cli::PutJsonBase64(out, bytes);
        EXPECT_EQ(out.text, json) << bytes;
    }
    // Seconds are a bare number with six decimals, rounded: 3599.9999996 carries over to
    // 3600.000000. A negative value is written as zero.
    const std::pair<double, std::string> seconds[] = {
        {0, "0.000000"},  {0.0042114, "0.004211"},       {12.5, "12.500000"},
        {-1, "0.000000"}, {3599.9999996, "3600.000000"},
    };
    for (const auto& [value, text] : seconds) {
        // A new sink for each value, so that the text compared holds this one alone.
        StringSink out;
        talvxml::cli::PutJsonSeconds(out, value);
        EXPECT_EQ(out.text, text) << value;
    }
}
