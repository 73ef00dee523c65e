// What the window shows of the core's texts: converted from Windows-1252, and bounded however
// long the text is.

#include <QStringList>

#include <gtest/gtest.h>

#include <string>

#include "app/shown_text.h"
#include "app/text_conversion.h"

namespace dumfr::testing {
namespace {

// One UTF-16 unit, so it takes exactly one place of a length limit.
const QString kEllipsis(QChar(0x2026));

// The input is a std::string and not a C string, so that a case can carry a zero byte.
struct CoreTextCase {
    const char* name;
    std::string cp1252;
    std::u16string expected;
};

// GoogleTest finds this by argument type and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const CoreTextCase& c, std::ostream* os) {
    *os << c.name;
}

class FromCoreTextTest : public ::testing::TestWithParam<CoreTextCase> {};

TEST_P(FromCoreTextTest, BytesBecomeTheirCharacters) {
    EXPECT_EQ(FromCoreText(GetParam().cp1252), QString::fromStdU16String(GetParam().expected));
}

// The literal is split before the e because e is a hex digit and would be read as part of the
// escape. Byte 81 has no character in Windows-1252 and is expected as U+0081. The zero-byte case
// gives its length of 3, as the text would otherwise end after the a.
INSTANTIATE_TEST_SUITE_P(
    Bytes, FromCoreTextTest,
    ::testing::Values(CoreTextCase{"Ascii", "Ready", u"Ready"},
                      CoreTextCase{"Umlauts",
                                   "Gr\xF6\xDF"
                                   "e",
                                   u"Größe"},
                      CoreTextCase{"EuroAndQuotes", "\x80 \x84x\x93", u"€ „x“"},
                      CoreTextCase{"UnassignedByte", "a\x81z", u"a\u0081z"},
                      CoreTextCase{"ZeroByte", std::string("a\0b", 3), std::u16string(u"a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

// The snowman does not exist in Windows-1252, so file names must take another way than the core's
// texts do.
TEST(NativeText, NamesSurviveTheWayThroughQt) {
    for (const std::string name : {"/tmp/M\xC3\xBCller.txt", "\xE2\x98\x83 snow", ""}) {
        EXPECT_EQ(ToNative(FromNative(name)), name);
    }
}

TEST(Shortened, KeepsBothEndsWithinTheLimit) {
    // 7 + 100 + 5 = 112 characters, so the limit 111 below is the smallest possible cut and 1
    // leaves room for the ellipsis alone.
    const QString text =
        QStringLiteral("Anfang-") + QString(100, QLatin1Char('m')) + QStringLiteral("-Ende");
    EXPECT_EQ(Shortened(text, text.size()), text);
    for (qsizetype limit : {1, 2, 3, 10, 11, 50, 111}) {
        SCOPED_TRACE(limit);
        const QString shown = Shortened(text, limit);
        EXPECT_EQ(shown.size(), limit);
        const qsizetype at = shown.indexOf(kEllipsis);
        ASSERT_GE(at, 0);
        EXPECT_TRUE(text.startsWith(shown.left(at)));
        EXPECT_TRUE(text.endsWith(shown.mid(at + 1)));
        // limit - 1 - at is the length of the tail. Limit 10 leaves nine characters: a head of 5
        // and a tail of 4 differ by 1 and pass, a head of 6 and a tail of 3 differ by 3 and fail.
        EXPECT_LE(at - (limit - 1 - at), 1) << "the two ends are alike";
    }
}

TEST(Shortened, NeverSplitsACharacterOutsideTheBasicPlane) {
    // U+1F600 takes two UTF-16 units; whatever the cut, no half of one stays.
    QString text;
    for (int i = 0; i < 20; ++i) {
        text += QString::fromUtf16(u"\U0001F600");
    }
    // The result may be shorter than the limit here. With limit 2 the ellipsis leaves one unit,
    // which cannot hold a character of two, so that unit stays unused.
    for (qsizetype limit = 2; limit < 12; ++limit) {
        SCOPED_TRACE(limit);
        const QString shown = Shortened(text, limit);
        EXPECT_LE(shown.size(), limit);
        EXPECT_TRUE(shown.isValidUtf16());
        EXPECT_TRUE(shown.contains(kEllipsis));
    }
}

TEST(ShownCoreText, ShowsWhatShortenedShowsOfTheWholeText) {
    // The sizes lie close around 5000, where shortening sets in, with an empty text and a very
    // long one at the ends.
    for (size_t size : {0u, 1u, 4999u, 5000u, 5001u, 5002u, 123457u}) {
        SCOPED_TRACE(size);
        std::string bytes(size, 'a');
        for (size_t i = 0; i < size; ++i) {
            // The two literals join to four bytes, split because b is a hex digit. Neighbouring
            // bytes differ, so a cut that is off by one place shows in the comparison.
            bytes[i] = static_cast<char>(
                "\xFC"
                "b\x80/"[i % 4]);
        }
        const QString shown = ShownCoreText(bytes);
        EXPECT_EQ(shown, Shortened(FromCoreText(bytes)));
        EXPECT_LE(shown.size(), kLongestShownText);
    }
}

struct DisplayCase {
    const char* name;
    QString message;
    QString shown;
};

// Joins the numbers without a line feed at the end, so Lines(1, 40) has exactly 40 lines.
QString Lines(int first, int last) {
    QStringList lines;
    for (int i = first; i <= last; ++i) {
        lines << QString::number(i);
    }
    return lines.join(QLatin1Char('\n'));
}

void PrintTo(const DisplayCase& c, std::ostream* os) {
    *os << c.name;
}

class DisplayTextTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTextTest, BoxShowsThis) {
    EXPECT_EQ(DisplayText(GetParam().message), GetParam().shown);
}

// Forty lines pass unchanged. Of 41, the first 20 stay, the ellipsis takes one line and the last
// 19 follow, 23 to 41, which makes 40 again. A final line feed counts as opening one more, empty
// line, so only 18 numbers remain in the tail there.
INSTANTIATE_TEST_SUITE_P(
    Messages, DisplayTextTest,
    ::testing::Values(
        DisplayCase{"Plain", QStringLiteral("Keine Einträge in der Liste!"),
                    QStringLiteral("Keine Einträge in der Liste!")},
        DisplayCase{"LineFeedThenReturn",
                    QStringLiteral("Keine Updates verfügbar!\n\r\n\rAktuelle Version: 1.21"),
                    QStringLiteral("Keine Updates verfügbar!\n\nAktuelle Version: 1.21")},
        DisplayCase{"FortyLines", Lines(1, 40), Lines(1, 40)},
        DisplayCase{"FortyOneLines", Lines(1, 41),
                    Lines(1, 20) + "\n" + kEllipsis + "\n" + Lines(23, 41)},
        DisplayCase{"ThousandLines", Lines(1, 1000),
                    Lines(1, 20) + "\n" + kEllipsis + "\n" + Lines(982, 1000)},
        DisplayCase{"ThousandLinesEndingInALineFeed", Lines(1, 1000) + "\n",
                    Lines(1, 20) + "\n" + kEllipsis + "\n" + Lines(983, 1000) + "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DisplayText, StaysBoundedHoweverLongTheMessage) {
    const QString longLine = QStringLiteral("Die Datei '") + QString(3'000'000, QLatin1Char('p')) +
                             QStringLiteral("' existiert nicht!");
    QString manyLines;
    for (int i = 0; i < 100'000; ++i) {
        manyLines += QStringLiteral("name-%1.txt\n\r").arg(i);
    }
    for (const QString& message : {longLine, manyLines}) {
        const QString shown = DisplayText(message);
        EXPECT_LE(shown.size(), kLongestShownText);
        // A text with n line feeds has n + 1 lines.
        EXPECT_LE(shown.count(QLatin1Char('\n')) + 1, kMostMessageLines);
        EXPECT_FALSE(shown.contains(QLatin1Char('\r')));
        EXPECT_EQ(shown.left(10), message.left(10));
    }
}

TEST(ToolTipText, BreaksLongTextsIntoLinesAndLosesNothing) {
    const QString shortPath = QStringLiteral("/home/user/datei.txt");
    EXPECT_EQ(ToolTipText(shortPath), shortPath);
    EXPECT_EQ(ToolTipText(QString(100, QLatin1Char('a'))), QString(100, QLatin1Char('a')));

    // Stays near 1000 characters, so the tip is broken into lines but not shortened.
    QString path;
    while (path.size() < 1000) {
        path += QStringLiteral("/Ordner mit langem Namen ") + QString::number(path.size());
    }
    // Has no separator and no blank, so its lines must be cut in the middle of the run.
    const QString unbroken = QString(450, QLatin1Char('z'));
    for (const QString& text : {path, unbroken}) {
        const QString tip = ToolTipText(text);
        // Breaks are only added: the blank or separator before a break stays at its line's end, so
        // taking the line feeds out gives the text back.
        EXPECT_EQ(QString(tip).remove(QLatin1Char('\n')), text);
        const QStringList lines = tip.split(QLatin1Char('\n'));
        EXPECT_GT(lines.size(), 1);
        for (const QString& line : lines) {
            EXPECT_LE(line.size(), kLongestToolTipLine);
        }
    }
    // Lines end after a separator or a blank where there is one.
    const QStringList lines = ToolTipText(path).split(QLatin1Char('\n'));
    // The last line is left out, as it ends where the text ends.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].endsWith(QLatin1Char('/')) || lines[i].endsWith(QLatin1Char(' ')))
            << lines[i].toStdString();
    }
}

TEST(ToolTipText, StaysBoundedHoweverLongTheText) {
    const QString tip = ToolTipText(QString(3'000'000, QLatin1Char('n')));
    // The limit applies to the text without the added line feeds.
    EXPECT_LE(QString(tip).remove(QLatin1Char('\n')).size(), kLongestShownText);
    EXPECT_TRUE(tip.contains(kEllipsis));
}

}  // namespace
}  // namespace dumfr::testing
