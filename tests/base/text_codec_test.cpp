/*
 * Checks the conversion between Windows-1252 and UTF-8 in both directions. The strict Utf8ToCp1252
 * gives no value for text it can't express, where the ForDisplay form puts '?' instead.
 */
#include "base/text_codec.h"

#include <gtest/gtest.h>

namespace dumfr {
namespace {

TEST(TextCodec, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    std::optional<std::string> back = Utf8ToCp1252(Cp1252ToUtf8(all));
    // The dereference below needs a value, so a missing one has to end the test here.
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, all);
}

// The literals are split after a hex escape because it takes in every hex digit that follows:
// "\xDFe" would be a single escape.
TEST(TextCodec, KnownCharacters) {
    struct Case {
        std::string cp1252;
        std::string utf8;
    };
    const Case cases[] = {
        {"Gr\xF6\xDF"
         "e",
         "Gr\xC3\xB6\xC3\x9F"
         "e"},                     // ö ß
        {"\x80", "\xE2\x82\xAC"},  // €
        {"\x9F", "\xC5\xB8"},      // Ÿ
        {"\x81", "\xC2\x81"},      // unassigned byte keeps its number
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8);
        EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
    }
}

TEST(TextCodec, TellsNamesWithoutWindows1252Form) {
    const std::string cases[] = {
        "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.txt",  // Japanese
        "a\xF0\x9F\x98\x80",                         // emoji
        "\xC4\x9F",                                  // ğ
        "bad\xFCutf8",                               // a Latin-1 byte, not UTF-8
        "\xC0\xAF",                                  // overlong
        "\xED\xA0\x80",                              // surrogate
        "\xE2\x82",                                  // cut short
    };
    for (const std::string& utf8 : cases) {
        EXPECT_FALSE(Utf8ToCp1252(utf8).has_value()) << utf8;
        EXPECT_NE(Utf8ToCp1252ForDisplay(utf8).find('?'), std::string::npos) << utf8;
    }
    // The three bytes of the Japanese character become one '?', not three, and the ü after it
    // still converts to its single byte.
    EXPECT_EQ(Utf8ToCp1252ForDisplay("\xE3\x83\x86"
                                     "a\xC3\xBC"),
              "?a\xFC");
}

}  // namespace
}  // namespace dumfr
