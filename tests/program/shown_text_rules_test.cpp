// The shown-text rules on UTF-8: what every window shows of texts that may be far longer than
// it can lay out.

#include <gtest/gtest.h>

#include <string>

#include "program/shown_text.h"

namespace dumfr::testing {
namespace {

// Three bytes of UTF-8 but a single UTF-16 unit; limits on shown text count units.
const std::string kEllipsis = "\xE2\x80\xA6";
const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units

// Signed, so that it compares with the limits without a conversion.
std::ptrdiff_t Units(const std::string& utf8) {
    return static_cast<std::ptrdiff_t>(Utf8ToUtf16(utf8).size());
}

TEST(ShownTextRules, UnitsRoundTripAndInvalidBytesBecomeReplacements) {
    for (const std::string& text : {std::string("plain"),
                                    "Gr\xC3\xB6\xC3\x9F"
                                    "e" +
                                        kGrin,
                                    std::string("a\0b", 3), std::string()}) {
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
    }
    // Each byte that fits no valid sequence becomes one U+FFFD: two for C0 80, three for ED A0 80.
    EXPECT_EQ(Utf8ToUtf16("a\xFFz"), u"a\uFFFDz");
    EXPECT_EQ(Utf8ToUtf16("\xC0\x80"), u"\uFFFD\uFFFD") << "an overlong form is no character";
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD") << "nor is a surrogate";
    EXPECT_EQ(Units(kGrin), 2);
}

TEST(ShownTextRules, ShortenedKeepsBothEndsAndNeverSplitsACharacter) {
    std::string grins;
    for (int i = 0; i < 20; ++i) {
        grins += kGrin;
    }
    // The text has 40 units, so every limit from 2 to 11 forces a cut. At limit 2 only the
    // ellipsis fits: with one two-unit character beside it the text would need 3.
    for (std::ptrdiff_t limit = 2; limit < 12; ++limit) {
        SCOPED_TRACE(limit);
        const std::string shown = ShortenedText(grins, limit);
        EXPECT_LE(Units(shown), limit);
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(shown)), shown) << "valid UTF-8 throughout";
        const size_t at = shown.find(kEllipsis);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(grins.compare(0, at, shown, 0, at), 0);
        const std::string tail = shown.substr(at + kEllipsis.size());
        EXPECT_EQ(grins.substr(grins.size() - tail.size()), tail);
    }
    EXPECT_EQ(ShortenedText("abcdef", 6), "abcdef");
    // One of the 6 units goes to the ellipsis; of the other five, the head gets three and the tail
    // two.
    EXPECT_EQ(ShortenedText("abcdefg", 6), "abc" + kEllipsis + "fg");
}

TEST(ShownTextRules, Cp1252TextShowsWhatTheUtf8RuleShowsOfTheWholeText) {
    std::string bytes;
    for (int i = 0; i < 6001; ++i) {
        // The two literals join to four bytes, FC, "b", 80 and "/", taken in turn. They are split
        // because "b" would otherwise belong to the escape.
        bytes +=
            "\xFC"
            "b\x80/"[i % 4];
    }
    // The limit 1 << 20 is far above the 6001 characters, so the inner call converts the whole
    // text. Shortening that must give the same as the direct call.
    EXPECT_EQ(ShownCp1252Text(bytes), ShortenedText(ShownCp1252Text(bytes, 1 << 20)));
    EXPECT_EQ(ShownCp1252Text("Gr\xF6\xDF"
                              "e"),
              "Gr\xC3\xB6\xC3\x9F"
              "e");
}

TEST(ShownTextRules, MessagesLoseTheirReturnsAndStayWithinFortyLines) {
    std::string many;
    for (int i = 1; i <= 100; ++i) {
        // The return comes after the line feed here, so removing only CR LF pairs would leave it
        // standing.
        many += std::to_string(i) + "\n\r";
    }
    const std::string shown = MessageBoxText(many);
    EXPECT_EQ(shown.find('\r'), std::string::npos);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n') + 1, kMostMessageLines);
    EXPECT_EQ(shown.substr(0, 4), "1\n2\n");
    EXPECT_NE(shown.find("\n20\n" + kEllipsis + "\n"), std::string::npos);
}

TEST(ShownTextRules, ToolTipsBreakAfterSeparatorsAndLoseNothing) {
    std::string path;
    while (path.size() < 700) {
        path += "/Ordner \xC3\xBC" + std::to_string(path.size());
    }
    const std::string tip = ToolTipLines(path);
    std::string joined;
    size_t start = 0;
    while (true) {
        const size_t end = tip.find('\n', start);
        // On the last line end is npos; the count npos - start is still larger than what remains,
        // so substr takes the rest.
        const std::string line = tip.substr(start, end - start);
        EXPECT_LE(Units(line), kLongestToolTipLine);
        joined += line;
        if (end == std::string::npos) {
            break;
        }
        EXPECT_TRUE(line.back() == '/' || line.back() == ' ') << line;
        start = end + 1;
    }
    // Breaks are only added. One that took the place of a space or separator would change the
    // joined text.
    EXPECT_EQ(joined, path);
}

}  // namespace
}  // namespace dumfr::testing
