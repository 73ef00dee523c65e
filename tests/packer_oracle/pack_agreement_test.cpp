// The product's compressor against the reference compressor, byte for byte, on varied data at
// every level; every stream the product writes must also decode with the reference decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <ostream>

#include "packer/packer.h"
#include "reference_pack.h"
#include "reference_unpack.h"
#include "sample_data.h"
#include "stream_difference.h"
#include "text_source.h"

namespace dumfr::oracle {
namespace {

constexpr int kLevels[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

struct Input {
    std::string name;
    std::function<Bytes()> make;
    bool samples = false;  // reads the sample folder
};

// A text input twice: on prose made here ("Prose" + name), and on the sample files (name).
void OnBothTexts(std::vector<Input>& v, const std::string& name,
                 const std::function<Bytes(TextSource)>& make) {
    v.push_back({"Prose" + name, [make] { return make(TextSource::Prose); }});
    v.push_back({name, [make] { return make(TextSource::Samples); }, true});
}

// A slice of a sample file on both sources.
void TextInput(std::vector<Input>& v, const std::string& name, const std::string& file,
               size_t offset, size_t length) {
    OnBothTexts(v, name,
                [=](TextSource source) { return TextSlice(source, file, offset, length); });
}

Bytes Periodic(uint32_t period, size_t n, uint64_t seed, uint32_t noiseEvery) {
    Bytes data = RepeatBytes(Random(seed).Fill(period), n);
    if (noiseEvery != 0) {
        Random r(seed + 1);
        for (size_t i = r.Below(noiseEvery); i < n; i += 1 + r.Below(noiseEvery)) {
            data[i] = static_cast<uint8_t>(r.Next());
        }
    }
    return data;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Text with one trap for the required length of the chain walk. The last offset is 20000 when
// the walk at p meets first a node at 15000 sharing 3 bytes (too short to pay at that
// distance) and then the node at the last offset sharing only 2. The first node still raises
// the required length to 3, so the second one does not qualify and p is coded as a literal.
// The text must hold no bytes at or above 0xC0 (plain ASCII, as the sample books are).
Bytes FarRepeatBehindAShortNode(TextSource source) {
    constexpr size_t kR = 5000, kX = 10000, kP = 25000, kCopy = 12;
    Bytes data = TextSlice(source, "alice29.txt", 0, 30000);
    const Bytes segment = {0xC3, 0xC9, 0xC1, 0xCE, 0xC4, 0xC0, 0xCB, 0xC7, 0xCF, 0xC2, 0xCC, 0xC5};
    // The copy at offset 20000 that makes it the last offset, ending 2 bytes before p.
    std::copy(segment.begin(), segment.end(), data.begin() + kR - 2 - kCopy);
    std::copy(segment.begin(), segment.end(), data.begin() + kP - 2 - kCopy);
    data[kP - 2] = 0xE5;
    data[kP - 1] = 0xE6;
    const Bytes atR = {0xF0, 0xF1, 'A'}, atX = {0xF0, 0xF1, 0xF2, 0xF3},
                atP = {0xF0, 0xF1, 0xF2, 0xF4};
    std::copy(atR.begin(), atR.end(), data.begin() + kR);
    std::copy(atX.begin(), atX.end(), data.begin() + kX);
    std::copy(atP.begin(), atP.end(), data.begin() + kP);
    return data;
}

std::vector<Input> Inputs() {
    std::vector<Input> v;
    // Text.
    TextInput(v, "AliceStart", "alice29.txt", 0, 3000);
    TextInput(v, "AliceMiddle", "alice29.txt", 50000, 12000);
    TextInput(v, "AsYouLike", "asyoulik.txt", 10000, 20000);
    TextInput(v, "Lcet10", "lcet10.txt", 100000, 8000);
    TextInput(v, "Plrabn12", "plrabn12.txt", 200000, 16000);
    v.push_back({"QuickFox", [] { return SampleSlice("quickfox_repeated", 0, 20000); }, true});
    v.push_back({"RepeatedSentence",
                 [] { return Repeat("The quick brown fox jumps over the lazy dog. ", 20000); }});
    v.push_back({"SixtyFourX", [] { return Bytes(64, 'x'); }});
    v.push_back({"SingleX", [] { return Bytes{'x'}; }});
    v.push_back({"WordSoup", [] { return WordSoup(11, 20000); }});
    TextInput(v, "TextAt1023", "asyoulik.txt", 0, 1023);
    TextInput(v, "TextAt1024", "asyoulik.txt", 0, 1024);
    TextInput(v, "TextAt1025", "asyoulik.txt", 0, 1025);
    TextInput(v, "TextAt2049", "lcet10.txt", 0, 2049);
    // Runs.
    v.push_back({"Zeros", [] { return Bytes(70000, 0); }});
    v.push_back({"ZerosAt1024", [] { return Bytes(1024, 0); }});
    v.push_back({"RunOfAA", [] { return Bytes(3000, 0xAA); }});
    v.push_back({"LongRuns", [] { return Runs(3, 10000, 300, 4); }});
    v.push_back({"ShortRuns", [] { return Runs(4, 6000, 12, 256); }});
    OnBothTexts(v, "RunsThenText", [](TextSource source) {
        return Concat(
            {Runs(5, 3000, 200, 2), TextSlice(source, "alice29.txt", 900, 3000), Bytes(700, 0xFF)});
    });
    // Periodic patterns, clean and with sparse noise.
    for (uint32_t period = 1; period <= 8; ++period) {
        v.push_back({"Period" + std::to_string(period),
                     [period] { return Periodic(period, 3000 + 37 * period, period, 0); }});
        v.push_back({"NoisyPeriod" + std::to_string(period),
                     [period] { return Periodic(period, 4000, 100 + period, 97); }});
    }
    v.push_back({"LongPeriod3", [] { return Periodic(3, 70001, 9, 0); }});
    // Random data with compressible stretches: raw blocks, raw runs, far offsets.
    v.push_back({"RawBlocks", [] { return RandomWithCopies(21, 20000, 300, 600, 4000); }});
    v.push_back({"RawRuns", [] { return RandomWithCopies(22, 30000, 1000, 3000, 20000); }});
    OnBothTexts(v, "TextWithRandomStretches", [](TextSource source) {
        return Concat({TextSlice(source, "alice29.txt", 0, 4000), Random(1).Fill(300),
                       TextSlice(source, "alice29.txt", 4000, 3000), Random(2).Fill(1200),
                       TextSlice(source, "alice29.txt", 7000, 2000)});
    });
    OnBothTexts(v, "TextThenRandomTail", [](TextSource source) {
        return Concat({TextSlice(source, "alice29.txt", 9000, 5000), Random(3).Fill(700)});
    });
    // A run inside the 7-bit literal range keeps the literal coding, one outside changes it.
    v.push_back({"RunsAgainstTheLiteralRange", [] {
                     return Concat({Repeat("the packed stream\nof words ", 1100), Bytes(1500, 'm'),
                                    Repeat("of words\n", 1200), Bytes(1300, 0xE0),
                                    Repeat("stream ", 900)});
                 }});
    OnBothTexts(v, "FarRepeatBehindAShortNode", FarRepeatBehindAShortNode);
    // Copies at the distances where the coding of a match changes.
    v.push_back({"ClassEdges", [] { return ClassEdges(1, 30000); }});
    v.push_back({"LongClassEdges", [] { return ClassEdges(2, 100000); }});
    // Long inputs: the low-bit width grows once more than 48 KiB lie behind.
    v.push_back({"FarCopies", [] { return RandomWithCopies(23, 70000, 64, 200, 65535); }});
    v.push_back({"LongWordSoup", [] { return WordSoup(12, 70000); }});
    TextInput(v, "LongText", "lcet10.txt", 0, 68000);
    // Small inputs.
    for (uint32_t n : {1u, 2u, 3u, 4u, 5u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 24u,
                       40u, 100u, 255u}) {
        TextInput(v, "SmallText" + std::to_string(n), "alice29.txt", 300, n);
        v.push_back({"SmallZeros" + std::to_string(n), [n] { return Bytes(n, 0); }});
    }
    return v;
}

void PrintTo(const Input& c, std::ostream* os) {
    *os << c.name;
}

class PackAgreement : public testing::TestWithParam<Input> {};

TEST_P(PackAgreement, EveryLevelGivesTheReferenceStream) {
    if (GetParam().samples) {
        DUMFR_SKIP_WITHOUT_SAMPLES();
    }
    const Bytes data = GetParam().make();
    ASSERT_FALSE(data.empty());
    for (int level : kLevels) {
        SCOPED_TRACE("level " + std::to_string(level));
        ReferenceResult ref = ReferencePackLevel(data, level);
        Bytes product = ProductPack(data, level);
        ASSERT_EQ(StreamDifference(ref.stream, product), "");
        if (product.empty())
            continue;
        DecodedStream d = ReferenceUnpack(product);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.data, data);
        Bytes back(data.size());
        EXPECT_EQ(UnpackBufferChecked(product.data(), product.size(), back.data(), back.size()),
                  data.size());
        EXPECT_EQ(back, data);
    }
}

INSTANTIATE_TEST_SUITE_P(Packer, PackAgreement, testing::ValuesIn(Inputs()),
                         [](const testing::TestParamInfo<Input>& info) { return info.param.name; });

// Levels outside 0..8 all take the largest window.
TEST(PackLevels, WindowOfEveryLevel) {
    for (int level : {INT_MIN, -100, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 100, INT_MAX}) {
        EXPECT_EQ(PackLevelWindow(level), ReferenceLevelWindow(level)) << level;
    }
}

class PackLevelsText : public OnText {};

TEST_P(PackLevelsText, LevelsOutsideTheRangePackAsLevelEight) {
    Bytes text = Text("plrabn12.txt", 5000, 9000);
    Bytes eight = ProductPack(text, 8);
    ASSERT_FALSE(eight.empty());
    for (int level : {INT_MIN, -1, 9, 100, INT_MAX})
        EXPECT_EQ(ProductPack(text, level), eight);
    // Below 1024 bytes the window is the length at every level.
    Bytes small = Text("plrabn12.txt", 5000, 1000);
    Bytes zero = ProductPack(small, 0);
    ASSERT_FALSE(zero.empty());
    for (int level : kLevels)
        EXPECT_EQ(ProductPack(small, level), zero) << level;
}

DUMFR_ON_TEXT(PackLevelsText);

class PackAgreementText : public OnText {};

size_t CountTokens(const DecodedStream& d, TokenKind kind) {
    size_t n = 0;
    for (const Token& t : d.tokens)
        n += t.kind == kind;
    return n;
}

// Raw blocks stand for stretches that do not pay; neighbouring ones form one run, which the
// decoder sees as consecutive blocks of one escape.
TEST_P(PackAgreementText, RawBlocksAndRawRuns) {
    Bytes data =
        Concat({Text("alice29.txt", 0, 4000), Random(1).Fill(600), Text("alice29.txt", 4000, 3000),
                Random(2).Fill(1200), Text("alice29.txt", 7000, 2000)});
    Bytes product = ProductPack(data, 8);
    ASSERT_EQ(StreamDifference(ReferencePackLevel(data, 8).stream, product), "");
    DecodedStream d = ReferenceUnpack(product);
    ASSERT_TRUE(d.ok) << d.error;
    size_t longestRun = 0, run = 0, runs = 0;
    for (const Token& t : d.tokens) {
        if (t.kind == TokenKind::RawBlock) {
            runs += run == 0;
            longestRun = std::max(longestRun, ++run);
        } else {
            run = 0;
        }
    }
    EXPECT_GE(runs, 2u);
    EXPECT_GE(longestRun, 3u);
}

// The low-bit width becomes 9 at the first searched position past 49152, once, and only
// with a window above 0xC000.
TEST(PackAgreement, LowBitWidthChangesOnceAtTheRightPlace) {
    Bytes data = RandomWithCopies(23, 70000, 64, 200, 65535);
    for (int level : kLevels) {
        SCOPED_TRACE("level " + std::to_string(level));
        Bytes product = ProductPack(data, level);
        ASSERT_EQ(StreamDifference(ReferencePackLevel(data, level).stream, product), "");
        DecodedStream d = ReferenceUnpack(product);
        ASSERT_TRUE(d.ok) << d.error;
        bool wide = ReferenceLevelWindow(level) > 0xC000;
        ASSERT_EQ(CountTokens(d, TokenKind::LowWidth), wide ? 1u : 0u);
        for (size_t i = 1; wide && i + 1 < d.tokens.size(); ++i) {
            if (d.tokens[i].kind != TokenKind::LowWidth)
                continue;
            EXPECT_EQ(d.tokens[i].value, 9u);
            EXPECT_GT(d.tokens[i].position, 49152u);
            EXPECT_LE(d.tokens[i - 1].position, 49152u);
        }
    }
}

// A raw block over the place where the width grows drops the change with the tokens it
// replaces; the width is written again after the block.
TEST(PackAgreement, LowBitWidthChangeDroppedByARawBlock) {
    Bytes data = Concat({ClassEdges(5, 49100), Random(9).Fill(1500), ClassEdges(6, 20000)});
    ReferenceResult ref = ReferencePackLevel(data, 8);
    EXPECT_GE(ref.lowWidthWrites, 2u);
    Bytes product = ProductPack(data, 8);
    ASSERT_EQ(StreamDifference(ref.stream, product), "");
    DecodedStream d = ReferenceUnpack(product);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(CountTokens(d, TokenKind::LowWidth), 1u);
    EXPECT_GE(CountTokens(d, TokenKind::RawBlock), 3u);
}

// The window form clamps any window to 1024..length.
TEST_P(PackAgreementText, WindowClamp) {
    Bytes data = Text("asyoulik.txt", 40000, 6000);
    for (uint32_t window :
         {0u, 1u, 1023u, 1024u, 1025u, 2047u, 5999u, 6000u, 6001u, 0xFFFFFFEu, 0xFFFFFFFFu}) {
        SCOPED_TRACE("window " + std::to_string(window));
        ReferenceOptions options;
        options.window = window;
        ReferenceResult ref =
            ReferencePack(data.data(), static_cast<uint32_t>(data.size()), options);
        Bytes out = ProductPackWindow(data, window);
        EXPECT_EQ(StreamDifference(ref.stream, out), "");
    }
}

// A window above 64 KiB, only reachable through the window form, takes the width to 10 later.
void ExpectLowBitWidthTen(const Bytes& data, uint32_t window) {
    SCOPED_TRACE("window " + std::to_string(window));
    ReferenceOptions options;
    options.window = window;
    options.capacity = PackBound(static_cast<uint32_t>(data.size()));
    ReferenceResult ref = ReferencePack(data.data(), static_cast<uint32_t>(data.size()), options);
    Bytes out = ProductPackWindow(data, window);
    ASSERT_EQ(StreamDifference(ref.stream, out), "");
    DecodedStream d = ReferenceUnpack(out);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.data, data);
    std::string tokens = Describe(d.tokens);
    EXPECT_NE(tokens.find("low9"), std::string::npos);
    EXPECT_NE(tokens.find("low10"), std::string::npos);
}

TEST(PackAgreement, WideWindowReachesLowBitWidthTen) {
    Bytes copies = RandomWithCopies(24, 140000, 64, 200, 0x1FFFF);
    for (uint32_t window : {0x10001u, 0x20000u, 0xFFFFFFFu, 0xFFFFFFFFu})
        ExpectLowBitWidthTen(copies, window);
}

TEST_P(PackAgreementText, WideWindowReachesLowBitWidthTen) {
    ExpectLowBitWidthTen(Text("lcet10.txt", 50000, 140000), 0x18000u);
}

DUMFR_ON_TEXT(PackAgreementText);

}  // namespace
}  // namespace dumfr::oracle
