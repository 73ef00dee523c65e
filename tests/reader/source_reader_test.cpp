// What the reader takes as a file block, and what it passes over, on small sources written
// the way people edit them.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "packer/packer.h"
#include "reader/read_back.h"
#include "reader/stored_data.h"
#include "reader/target_name.h"

namespace dumfr::testing {
namespace {

// A small block as the generator lays it out, "|" standing for a line end. `data` holds the
// lines between the File and Ende labels.
std::string Block(const std::string& label, const std::string& name, const std::string& data,
                  const std::string& length = "5", const std::string& flag = "0") {
    // `data` must end with its own "|", because the Ende label follows it directly; it may hold
    // several lines. With one data line the block is 23 lines long and that line is its 18th,
    // which the line numbers expected in the tests below rest on. The labels carry the number 7 in
    // every block, so a source with several blocks repeats them. `length` and `flag` go in as
    // text, so a test can state a length that the data does not hold.
    return "Procedure Extract_" + label + "(Zielpfad.s, Modus.l) ;Modus.l -> 0=Datei|" +
           "  StartBuffer.l   = ?File7|  Restore start7|  Read OriginalLength.l|" +
           "    If FileSize(Zielpfad.s+\"" + name + "\") >= 0|      ProcedureReturn 2|" +
           "    EndIf|      If CreateFile(0, Zielpfad.s+\"" + name + "\")|" +
           "        WriteData(0, StartBuffer.l, OriginalLength)|      EndIf|  EndIf||" +
           "  DataSection|  Start7:|  Data.l " + length + "   ;Originall\xE4nge|  Data.b " + flag +
           "|  File7:|" + data + "  Ende7:|  EndDataSection|ProcedureReturn 1|EndProcedure||";
}

// Every "|" is replaced, so a name or value passed through here cannot contain one. All other
// bytes, tabs and letters beyond ASCII included, are copied unchanged.
std::string Lines(std::string text, const char* line_end = "\r\n") {
    std::string out;
    for (char c : text) {
        if (c == '|') {
            out += line_end;
        } else {
            out += c;
        }
    }
    return out;
}

// "hello" as values: 6C6C6568 and 6F.
constexpr char kHello[] = "  Data.l 1819043176, 111|";

// One source that holds exactly one intact block. Length and bytes are not fields, because the
// test compares every case with 5 and "hello"; a new case has to carry those values, however its
// Data.l lines are laid out. `fileName` is expected in Windows-1252, even where the source is
// UTF-8.
struct AcceptCase {
    const char* name;
    std::string source;
    std::string label;
    std::string fileName;
};

class ReaderAccepts : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(ReaderAccepts, ReadsTheBlockBack) {
    const AcceptCase& c = GetParam();
    const ReadBack back = ReadBackSource(c.source);
    // This has to be an ASSERT: the next line indexes the list and would read past its end if no
    // block was found.
    ASSERT_EQ(back.blocks.size(), 1u);
    const ReadBlock& r = back.blocks[0];
    ASSERT_FALSE(r.damage) << *r.damage;
    EXPECT_EQ(r.block.label, c.label);
    EXPECT_EQ(r.block.fileName, c.fileName);
    EXPECT_EQ(r.block.kind, BlockKind::kStored);
    EXPECT_EQ(r.block.length, 5);
    EXPECT_EQ(r.bytes, "hello");
}

std::string LowerCaseKeywords() {
    std::string s = Lines(Block("a_txt", "a.txt", kHello));
    for (auto [from, to] : {std::pair{"DataSection", "datasection"},
                            {"Data.l", "DATA.L"},
                            {"Data.b", "data.b"},
                            {"Start7:", "START7:"},
                            {"Ende7:", "ende7:"},
                            {"EndProcedure", "endprocedure"},
                            {"Procedure Extract_", "procedure extract_"}}) {
        // Each replacement is as long as the text it replaces, so the positions after it stay
        // valid. The search is case-sensitive and does not find its own result again.
        // "DataSection" is also changed inside "EndDataSection", which gives a keyword of mixed
        // case.
        for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1)) {
            s.replace(at, std::string(from).size(), to);
        }
    }
    return s;
}

// The names with "\xDF" are cut into two literals before the "e", because "e" is a hex digit and
// would otherwise become part of the escape. NoLineEndAtTheEnd drops four characters, the last two
// CR LF pairs, so that the source stops right after "EndProcedure". AmongOtherCode surrounds the
// block with a foreign DataSection, an Extract_All and a FileSize call, none of which may count as
// a second block.
INSTANTIATE_TEST_SUITE_P(
    Sources, ReaderAccepts,
    ::testing::Values(
        AcceptCase{"CrLf", Lines(Block("a_txt", "a.txt", kHello)), "a_txt", "a.txt"},
        AcceptCase{"Lf", Lines(Block("a_txt", "a.txt", kHello), "\n"), "a_txt", "a.txt"},
        AcceptCase{"NoLineEndAtTheEnd",
                   Lines(Block("a_txt", "a.txt", kHello))
                       .substr(0, Lines(Block("a_txt", "a.txt", kHello)).size() - 4),
                   "a_txt", "a.txt"},
        AcceptCase{"KeywordsInAnyCase", LowerCaseKeywords(), "a_txt", "a.txt"},
        AcceptCase{"OneValueALineWithTabsAndComments",
                   Lines(Block("a_txt", "a.txt",
                               "\tData.l 1819043176 ; first|;nothing here||\t\tData.l   111  |")),
                   "a_txt", "a.txt"},
        AcceptCase{"SemicolonInLabelAndName", Lines(Block("a;b_txt", "a;b.txt", kHello)), "a;b_txt",
                   "a;b.txt"},
        AcceptCase{"NameBeyondAscii",
                   Lines(Block("Groesse_txt",
                               "Gr\xF6\xDF"
                               "e.txt",
                               kHello)),
                   "Groesse_txt",
                   "Gr\xF6\xDF"
                   "e.txt"},
        AcceptCase{"SavedAsUtf8WithMark",
                   "\xEF\xBB\xBF" + Lines(Block("Groesse_txt",
                                                "Gr\xC3\xB6\xC3\x9F"
                                                "e.txt",
                                                kHello)),
                   "Groesse_txt",
                   "Gr\xF6\xDF"
                   "e.txt"},
        AcceptCase{"AmongOtherCode",
                   Lines(";*****|Procedure Beep(a.l)|  DataSection|  Start1:|  Data.l 9|"
                         "  EndDataSection|EndProcedure||Procedure Extract_All(Zielpfad.s)|"
                         "  Extract_a_txt(Zielpfad.s, 0)|  Procedurereturn 1|EndProcedure|") +
                       Lines(Block("a_txt", "a.txt", kHello)) +
                       Lines("Procedure Delete_All(Zielpfad.s)|  If FileSize(Zielpfad.s+\"x\") > 0|"
                             "  EndIf|EndProcedure|"),
                   "a_txt", "a.txt"},
        AcceptCase{"AFileNamedAll", Lines(Block("All", "All", kHello)), "All", "All"}),
    [](const auto& info) { return std::string(info.param.name); });

// The name alone does not decide: the case AFileNamedAll has the same procedure name and is a
// block, since its parameters include Modus.l. Here that parameter is absent, so the procedure is
// taken as one that only calls the others.
TEST(Reader, ExtractAllWithoutTheModeIsNoBlock) {
    const ReadBack back = ReadBackSource(
        Lines("Procedure Extract_All(Zielpfad.s)|  Extract_x(Zielpfad.s, 0)|EndProcedure|"));
    EXPECT_TRUE(back.blocks.empty());
}

TEST(Reader, TellsASourceOfThisProgramWithoutBlocksFromAnyOtherText) {
    // The banner is recognised without any block after it, so `banner` and `blocks` are
    // independent results. The number of asterisks does not matter; a later test uses a banner
    // with only two in front.
    const std::string banner =
        ";********** Diese Datei wurde mit Datenumformer*******************************************"
        "************\r\n";
    EXPECT_TRUE(ReadBackSource(banner).summary.banner);
    EXPECT_EQ(ReadBackSource(banner).summary.blocks, 0);
    EXPECT_FALSE(ReadBackSource("Procedure Main()\r\nEndProcedure\r\n").summary.banner);
}

TEST(Reader, CountsLinesOfLfAndCrLfAlike) {
    for (const char* end : {"\r\n", "\n"}) {
        const std::string source =
            Lines("|; x||" + Block("a_txt", "a.txt", "  Data.l 1, 2, x|"), end);
        const ReadBack back = ReadBackSource(source);
        ASSERT_EQ(back.blocks.size(), 1u);
        EXPECT_EQ(back.blocks[0].block.line, 4);
        ASSERT_TRUE(back.blocks[0].block.problem);
        EXPECT_EQ(back.blocks[0].damage, "line 21: \"x\" is not a Data.l value");
    }
}

// What a reading tells of every block, to compare two readings of one source.
std::vector<std::string> BlocksInPieces(const std::string& source, size_t piece,
                                        SourceSummary& summary) {
    std::vector<std::string> seen;
    // Each block becomes one string of line, label, name, length, stored size, problem and stored
    // bytes, so a difference in any of them shows in a plain comparison. The bytes are copied
    // within the callback and nothing keeps the span.
    SourceReader reader([&](const SourceBlock& b, std::span<const uint8_t> stored) {
        seen.push_back(std::to_string(b.line) + " " + b.label + " " + b.fileName + " " +
                       std::to_string(b.length) + " " + std::to_string(b.stored) + " " +
                       DescribeProblem(b) + " " + std::string(stored.begin(), stored.end()));
    });
    // `piece` must be greater than zero, or the loop would not advance. The last piece may be
    // shorter, as substr stops at the end of the source. End comes after the last Feed and `seen`
    // is returned after that, so a block reported as late as End would still be included.
    for (size_t at = 0; at < source.size(); at += piece) {
        reader.Feed(std::string_view(source).substr(at, piece));
    }
    summary = reader.End();
    return seen;
}

// A source comes in pieces cut anywhere (in the mark of UTF-8, between CR and LF, in a value)
// and gives the blocks it gives when read whole.
TEST(Reader, ReadsTheSameBlocksWhateverPiecesTheSourceComesIn) {
    // Three blocks that differ on purpose: the second has LF line ends amid CR LF and a name in
    // UTF-8, and the third states 9 bytes while its two values give only 8. Its message says
    // "block 3" although its labels carry 7, so the number comes from the block's place in the
    // source.
    const std::string source = "\xEF\xBB\xBF;** Diese Datei wurde mit Datenumformer **\r\n" +
                               Lines(Block("a", "a.txt", kHello)) +
                               Lines(Block("b",
                                           "Gr\xC3\xB6\xC3\x9F"
                                           "e.txt",
                                           kHello),
                                     "\n") +
                               Lines(Block("c", "c.txt", kHello, "9")) +
                               "; the end, without a line end";
    SourceSummary whole;
    const std::vector<std::string> expected = BlocksInPieces(source, source.size(), whole);
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_TRUE(whole.banner);
    EXPECT_EQ(expected[1].substr(0, 18),
              "25 b Gr\xF6\xDF"
              "e.txt 5 5");
    EXPECT_NE(expected[2].find("block 3: the data ends before its length"), std::string::npos)
        << expected[2];
    // Sizes 1 and 2 cut within the three bytes of the UTF-8 mark, and 3 cuts right behind it. Size
    // 1 also separates every CR from its LF.
    for (size_t piece : {1, 2, 3, 5, 64, 4096}) {
        SourceSummary summary;
        EXPECT_EQ(BlocksInPieces(source, piece, summary), expected) << piece;
        EXPECT_TRUE(summary.banner) << piece;
        EXPECT_EQ(summary.blocks, 3) << piece;
    }
}

// A line longer than any statement of a block is passed over outside the blocks; inside a
// block's body or data it is damage. Whole or in pieces, the reading is the same.
TEST(Reader, PassesOverAnOverlongLineOnlyOutsideTheBlocks) {
    // 17 MiB, just above the 16 MiB named in the expected message.
    const std::string overlong(size_t(17) << 20, 'x');
    const std::string between = Lines(Block("a", "a.txt", kHello)) + "; " + overlong + "\r\n" +
                                Lines(Block("b", "b.txt", kHello));
    const std::string inside = Lines(Block("c", "c.txt", "  ; " + overlong + "|" + kHello));
    // Pieces of 1 MiB spread the long line over many Feed calls. The second size exceeds either
    // source, so each then arrives in a single call.
    for (size_t piece : {size_t(1) << 20, between.size() + inside.size()}) {
        SourceSummary summary;
        const auto read = BlocksInPieces(between, piece, summary);
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[1].substr(0, 8), "25 b b.t") << piece;
        EXPECT_EQ(read[1].find("line"), std::string::npos) << read[1];
        const auto damaged = BlocksInPieces(inside, piece, summary);
        ASSERT_EQ(damaged.size(), 1u);
        EXPECT_NE(damaged[0].find("line 18: the line is longer than 16 MiB"), std::string::npos)
            << damaged[0].substr(0, 200);
    }
}

// A packed stream of "hello hello hello!" written by the packer at level 9: its values with
// the zero fill of the last one, as the generator writes them.
std::vector<uint8_t> PackedValues(const std::string& text, uint32_t& packed) {
    // The extra 8 bytes leave room for rounding up to whole values, which adds at most 3.
    std::vector<uint8_t> stream(PackBound(static_cast<uint32_t>(text.size())) + 8, 0);
    packed = PackBuffer(reinterpret_cast<const uint8_t*>(text.data()), stream.data(),
                        static_cast<uint32_t>(text.size()), 9, stream.size());
    // Data.l values have four bytes, so a stream of 17 bytes, for example, becomes 20. The fill
    // afterwards clears whatever the buffer holds behind the packed bytes.
    stream.resize((packed + 3) / 4 * 4);
    std::fill(stream.begin() + packed, stream.end(), uint8_t{0});
    return stream;
}

TEST(StoredData, FindsTheEndOfAPackedStreamWithOrWithoutTheCompletingValue) {
    const std::string text(3000, 'z');
    uint32_t packed = 0;
    std::vector<uint8_t> values = PackedValues(text, packed);
    ASSERT_GT(packed, 0u);
    // The first pass checks the values as packed, the second with one more zero value appended at
    // the end of the loop. Both must give the same `stored`, which counts neither the fill nor
    // that value.
    for (int extra_zero_values = 0; extra_zero_values < 2; ++extra_zero_values) {
        const StoredCheck check = CheckStoredData(BlockKind::kPacked, 3000, values);
        ASSERT_FALSE(check.problem) << *check.problem;
        EXPECT_EQ(check.stored, packed);
        values.insert(values.end(), 4, 0);
    }
}

TEST(StoredData, RefusesAStreamThatClaimsMoreThanAnyStreamHolds) {
    uint32_t packed = 0;
    std::vector<uint8_t> values = PackedValues(std::string(100, 'q'), packed);
    const uint32_t huge = 2000000000u;
    // Writes 2000000000 (0x77359400) as the bytes 00 94 35 77 at positions 2 to 5. The same number
    // is passed as the block's length, so the two agree and the refusal has to come from the limit
    // itself.
    for (int i = 0; i < 4; ++i) {
        values[2 + i] = static_cast<uint8_t>(huge >> (8 * i));
    }
    const StoredCheck check = CheckStoredData(BlockKind::kPacked, huge, values);
    ASSERT_TRUE(check.problem);
    EXPECT_NE(check.problem->find("more than any packed stream holds"), std::string::npos)
        << *check.problem;
}

// CheckStoredData refuses lengths above this limit, so if the packer could exceed it, genuine
// files would be refused. 4 MiB of zeros come close to the best case.
TEST(StoredData, ThePackerNeverExceedsTheLimitOfUnpackedBytesPerStoredByte) {
    // Zeros pack best: long repeat matches and nothing else.
    const std::string zeros(1 << 22, '\0');
    uint32_t packed = 0;
    PackedValues(zeros, packed);
    ASSERT_GT(packed, 0u);
    EXPECT_LE(zeros.size(), kMostUnpackedPerStoredByte * packed);
}

TEST(TargetName, RefusesNamesThatLeaveTheFolder) {
    for (const char* bad : {"", ".", "..", "../x", "a/b", "/etc/passwd", "a\\b", "..\\x", "C:x",
                            "c:\\x", "a\tb", "new\nline"}) {
        EXPECT_TRUE(UnsafeNameReason(bad)) << '"' << bad << '"';
    }
    // The length is given explicitly, because a plain literal would end at the NUL and test the
    // harmless name "a".
    EXPECT_TRUE(UnsafeNameReason(std::string("a\0b", 3)));
    // Dots are refused only when they are the whole name "." or "..", or stand in a path. A colon
    // after a letter reads as a drive, as in "C:x", while "1:2" passes.
    for (const char* good : {"a.txt", "..a", "a..b", "...", " x",
                             "Gr\xF6\xDF"
                             "e",
                             "1:2", "a;b"}) {
        EXPECT_FALSE(UnsafeNameReason(good)) << '"' << good << '"';
    }
}

}  // namespace
}  // namespace dumfr::testing
