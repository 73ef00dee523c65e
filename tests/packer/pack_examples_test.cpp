// The compressor's documented results, checked token by token.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

#include "pack_support.h"
#include "reference_finder.h"
#include "token_trace.h"

namespace dumfr::test {
namespace {

// Pins down what the packer gives for small or specially shaped inputs: exact bytes, exact token
// lists, checksum values, and the inputs that yield no stream at all. Most tests pack a buffer
// and, when the layout matters, run the result through TraceStream, which returns both the tokens
// and the bytes they decode to, so structure and round trip are checked together. TokenStarts
// turns such a trace into output positions for the test on low-bit widths. The tests share no
// state and can run in any order.
Bytes FromText(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

TEST(PackExamples, OneByteGivesTheFourteenByteStream) {
    Bytes packed = Pack(Bytes{0x41}, 8);
    EXPECT_EQ(packed, (Bytes{0x4A, 0x43, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x40, 0xD0, 0x20}));
    uint8_t out[1] = {0};
    EXPECT_EQ(UnpackBufferChecked(packed.data(), packed.size(), out, 1), 1u);
    EXPECT_EQ(out[0], 0x41);
}

// One input with the exact size and token list it must pack to. The tokens must add up to the
// length of data, since the test also compares the decoded output.
struct TokenCase {
    const char* name;
    Bytes data;
    int level;
    size_t packedSize;
    std::vector<Token> tokens;
};

// Test names carry the case; print only that.
void PrintTo(const TokenCase& c, std::ostream* os) {
    *os << c.name;
}

class PackTokens : public ::testing::TestWithParam<TokenCase> {};

// The trace must succeed before its tokens mean anything, hence the ASSERT. A mismatch prints the
// tokens found through Describe.
TEST_P(PackTokens, GivesTheDocumentedStream) {
    const TokenCase& c = GetParam();
    Bytes packed = Pack(c.data, c.level);
    EXPECT_EQ(packed.size(), c.packedSize);
    Trace trace = TraceStream(packed);
    ASSERT_TRUE(trace.ok);
    EXPECT_EQ(trace.tokens, c.tokens) << Describe(trace.tokens);
    EXPECT_EQ(trace.output, c.data);
}

// Three literals, a match of 54 bytes at distance 3 and three single-byte copies from the same
// distance: 3 + 54 + 3 = 60 bytes, which is "abc" twenty times.
std::vector<Token> AbcTokens() {
    return {LiteralRangeToken(7, 0x61), LiteralToken('a'),  LiteralToken('b'),
            LiteralToken('c'),          NormalToken(3, 54), ByteCopyToken(3),
            ByteCopyToken(3),           ByteCopyToken(3),   EndToken()};
}

std::string Repeat(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += s;
    }
    return out;
}

// For the 5000 zeros the tokens add up as 1 + 4998 + 1: a zero byte, a repeat at distance 1 and a
// closing zero byte. The last argument turns each case name into part of the test name, so names
// must be unique and hold only characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(
    Examples, PackTokens,
    ::testing::Values(TokenCase{"Zeros5000",
                                Bytes(5000, 0),
                                8,
                                18,
                                {LiteralRangeToken(8), ZeroToken(), RepeatToken(1, 4998),
                                 ZeroToken(), EndToken()}},
                      TokenCase{"AbcTwentyTimes", FromText(Repeat("abc", 20)), 8, 22, AbcTokens()},
                      TokenCase{"AbcTwentyTimesLevel0", FromText(Repeat("abc", 20)), 0, 22,
                                AbcTokens()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PackExamples, ChecksumValues) {
    struct Case {
        std::string data;
        uint32_t checksum;
    };
    // Four bytes are the least that give a checksum here; the shorter inputs, the empty one
    // included, must all give 0.
    for (const Case& c : {Case{"abcd", 0xACA5A6A2u}, Case{"abcde", 0xD8C2CCC1u}, Case{"", 0},
                          Case{"a", 0}, Case{"ab", 0}, Case{"abc", 0}}) {
        Bytes data = FromText(c.data);
        EXPECT_EQ(PackChecksum(data.data(), data.size()), c.checksum) << c.data;
    }
    // A tail of 1 to 3 bytes is taken as the last four bytes again.
    Bytes five = FromText("abcde");
    Bytes overlapped = FromText("abcdbcde");
    EXPECT_EQ(PackChecksum(five.data(), 5), PackChecksum(overlapped.data(), 8));
}

TEST(PackExamples, TwoToNineBytesNeverPay) {
    for (size_t n = 2; n <= 9; ++n) {
        for (const Bytes& data : {Bytes(n, 0), Bytes(n, 'x'), RandomData(n, n)}) {
            // 64 bytes leave ample room, so a result of 0 comes from the packer giving up and not
            // from the capacity.
            Bytes out(64, 0xEE);
            EXPECT_EQ(PackBuffer(data.data(), out.data(), uint32_t(n), 8, out.size()), 0u) << n;
        }
    }
}

TEST(PackExamples, NullOrEmptyGivesZero) {
    uint8_t in[4] = {1, 2, 3, 4};
    uint8_t out[32];
    EXPECT_EQ(PackBuffer(nullptr, out, 4, 8, sizeof out), 0u);
    EXPECT_EQ(PackBuffer(in, nullptr, 4, 8, sizeof out), 0u);
    EXPECT_EQ(PackBuffer(in, out, 0, 8, sizeof out), 0u);
}

// The source is far longer than the smallest window, so the level can make a difference to the
// stream.
TEST(PackExamples, LevelsOutsideTheTableActAsLevelEight) {
    Bytes data = MixedData(150000, 7);
    Bytes level8 = Pack(data, 8);
    ASSERT_FALSE(level8.empty());
    for (int level : {9, 10, -1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(Pack(data, level), level8) << level;
    }
    // Without this difference the equalities above would prove nothing, as all levels might give
    // the same stream.
    EXPECT_NE(Pack(data, 7), level8);
}

TEST(PackExamples, AllLevelsAgreeBelowTheSmallestWindow) {
    // One byte short of the 1024-byte window, so a larger window has nothing more to reach.
    Bytes data = TextData(1023, 3);
    Bytes level0 = Pack(data, 0);
    ASSERT_FALSE(level0.empty());
    for (int level = 1; level <= 9; ++level) {
        EXPECT_EQ(Pack(data, level), level0) << level;
    }
}

TEST(PackExamples, RandomDataGivesZero) {
    EXPECT_TRUE(Pack(RandomData(10000, 1), 8).empty());
}

TEST(PackExamples, RandomSampleFileGivesZero) {
    DUMFR_SKIP_WITHOUT_SAMPLES();
    EXPECT_TRUE(Pack(ReadCorpusFile("random_org_10k.bin"), 8).empty());
}

TEST(PackExamples, StretchesThatDoNotPayBecomeOneRawRun) {
    Bytes data = TextData(20000, 5);
    Bytes noise = RandomData(1100, 9);
    data.insert(data.begin() + 9000, noise.begin(), noise.end());
    Bytes packed = Pack(data, 8);
    Trace trace = TraceStream(packed);
    ASSERT_TRUE(trace.ok);
    EXPECT_EQ(trace.output, data);
    std::vector<Token> runs;
    for (const Token& t : trace.tokens) {
        if (t.kind == TokenKind::RawRun) {
            runs.push_back(t);
        }
    }
    ASSERT_EQ(runs.size(), 1u) << Describe(trace.tokens);
    // Raw runs are counted in blocks of 256 bytes, so 3 to 5 blocks are 768 to 1280 bytes, around
    // the 1100 bytes of noise.
    EXPECT_GE(runs[0].length, 3u);
    EXPECT_LE(runs[0].length, 5u);
}

// Output position at which each token starts.
std::vector<size_t> TokenStarts(const Trace& trace) {
    // Holds one entry per token, so an index into the trace's tokens is valid here too.
    std::vector<size_t> starts;
    Bytes replay;
    size_t at = 0;
    for (const Token& t : trace.tokens) {
        starts.push_back(at);
        switch (t.kind) {
            case TokenKind::Literal:
            case TokenKind::ZeroByte:
            case TokenKind::ByteCopy:
                at += 1;
                break;
            case TokenKind::ShortMatch:
            case TokenKind::RepeatMatch:
            case TokenKind::NormalMatch:
                at += t.length;
                break;
            case TokenKind::RawRun:
                at += 256 * t.length;
                break;
            // Range changes, width changes and the end token write no output, so the token after
            // them starts at the same position.
            default:
                break;
        }
    }
    return starts;
}

// The source exceeds even the largest window here, 0x20000 or 131072 bytes, so both thresholds are
// passed. With a window of 0xC000 no width change may appear.
TEST(PackExamples, LowBitWidthGrowsOnceBeyondFortyEightKilobytes) {
    struct Case {
        uint32_t window;
        std::vector<uint32_t> widths;
        std::vector<size_t> after;  // the change comes at the first token past this position
    };
    Bytes data = MixedData(140000, 11);
    for (const Case& c : {Case{0x10000, {9}, {0xC000}}, Case{0x20000, {9, 10}, {0xC000, 0x10000}},
                          Case{0xC000, {}, {}}}) {
        Bytes out(PackBound(uint32_t(data.size())));
        uint32_t n = PackWindow(data.data(), uint32_t(data.size()), out.data(), out.size(),
                                c.window, HeapAllocate(), HeapRelease(), {}, false);
        out.resize(n);
        Trace trace = TraceStream(out);
        ASSERT_TRUE(trace.ok);
        ASSERT_EQ(trace.output, data);
        std::vector<size_t> starts = TokenStarts(trace);
        std::vector<uint32_t> widths;
        for (size_t i = 0; i < trace.tokens.size(); ++i) {
            if (trace.tokens[i].kind != TokenKind::LowBits) {
                continue;
            }
            size_t limit = c.after[widths.size()];
            widths.push_back(trace.tokens[i].value);
            EXPECT_GT(starts[i], limit);
            // The token before started at or before the limit (skipping other changes).
            size_t j = i;
            // A range change writes nothing and so shares the position of the width change.
            // Stepping back over it finds the token that last moved the output, whose start must
            // not be past the limit; together with the check above, this rules out a late change.
            while (j > 0 && trace.tokens[j - 1].kind == TokenKind::LiteralRange) {
                --j;
            }
            EXPECT_LE(starts[j - 1], limit);
        }
        EXPECT_EQ(widths, c.widths) << c.window;
    }
}

// 1024 equal bytes after text of width 7 and base 0x0A: the analysis over them must choose
// a range that can write the byte, or its literal would come out wrong.
TEST(PackExamples, EqualBytesOutsideTheLiteralRangeGetTheirOwnBase) {
    // Seven bits from base 0x0A reach only 0x0A + 127 = 0x89, short of 0xAA. Whether the new range
    // lands directly before a literal 0xAA depends on the length of the text ahead, so lengths are
    // tried until one shows it. Each length tried must still decode correctly, both in the trace
    // and through Unpack.
    bool sawMendedRange = false;
    for (size_t lead = 1100; lead < 2400 && !sawMendedRange; lead += 1) {
        Bytes data = TextData(lead, 21);
        data.insert(data.end(), 1024, 0xAA);
        Bytes tail = TextData(500, 22);
        data.insert(data.end(), tail.begin(), tail.end());
        Bytes packed = Pack(data, 8);
        Trace trace = TraceStream(packed);
        ASSERT_TRUE(trace.ok);
        ASSERT_EQ(trace.output, data) << lead;
        Bytes decoded;
        ASSERT_TRUE(Unpack(packed, decoded)) << lead;
        for (size_t i = 0; i + 1 < trace.tokens.size(); ++i) {
            if (trace.tokens[i] == LiteralRangeToken(7, 0xAA) &&
                trace.tokens[i + 1] == LiteralToken(0xAA)) {
                sawMendedRange = true;
            }
        }
    }
    EXPECT_TRUE(sawMendedRange);
}

}  // namespace
}  // namespace dumfr::test
