// The strong check: read the generated Data.l lines back into bytes, unpack packed streams with
// the checked decoder, and compare with the files that went in.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "generator/generated_source.h"
#include "generator/run_fixture.h"
#include "samples.h"

namespace dumfr::testing {
namespace {

std::string ProseText(uint64_t seed, size_t size) {
    const std::vector<uint8_t> bytes = samples::Prose(seed, size);
    return std::string(bytes.begin(), bytes.end());
}

std::string Pattern(size_t size, uint32_t seed) {
    std::string s(size, '\0');
    uint32_t x = seed;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Mostly a few letters, now and then any byte: packs, but not to nothing.
        s[i] = (x >> 28) == 0 ? static_cast<char>(x >> 20) : static_cast<char>('k' + (x >> 16) % 3);
    }
    return s;
}

struct RoundTripCase {
    const char* name;
    bool compress;
    int level;
};

class RoundTripTest : public RunFixture, public ::testing::WithParamInterface<RoundTripCase> {
  protected:
    void RunAndCompare(const std::vector<std::string>& contents) {
        SetOptions(true, true, true, GetParam().compress);
        controls.packLevel = GetParam().level;
        ASSERT_TRUE(Generate());
        const auto blocks = ParseBlocks(Output());
        ASSERT_EQ(blocks.size(), contents.size());
        for (size_t i = 0; i < contents.size(); ++i) {
            const ParsedBlock& b = blocks[i];
            ASSERT_EQ(b.length, static_cast<int64_t>(contents[i].size())) << i;
            const auto bytes = DecodeBlock(b);
            EXPECT_TRUE(bytes == std::vector<uint8_t>(contents[i].begin(), contents[i].end()))
                << "block " << i << " (" << b.label << "), " << contents[i].size() << " bytes";
            // One line per 256 stored bytes and one for a remainder; never fewer than two values.
            const size_t stored = static_cast<size_t>(b.flag == 1 ? b.packSize : b.length);
            EXPECT_EQ(b.valuesPerLine.size(), stored == 0 ? 1 : (stored + 255) / 256) << i;
            for (int v : b.valuesPerLine) {
                EXPECT_GE(v, 2);
                EXPECT_LE(v, 64);
            }
            if (b.flag == 1) {
                EXPECT_LE(b.packSize, b.length);
            }
        }
        EXPECT_TRUE(ScratchFolder().empty());
    }
};

TEST_P(RoundTripTest, Corpus) {
    DUMFR_SKIP_WITHOUT_SAMPLES();
    std::vector<std::string> contents;
    for (const std::string& name : samples::SampleFileNames()) {
        const std::string bytes = ReadFileBytes(samples::SampleFolder() + "/" + name);
        AddFile(name, bytes);
        contents.push_back(bytes);
    }
    ASSERT_GE(contents.size(), 5u);
    RunAndCompare(contents);
}

// The kinds of file the sample folder holds, made here: books, random bytes, zeros, one
// sentence repeated, a short run, one byte, nothing.
TEST_P(RoundTripTest, GeneratedFiles) {
    std::string random(10000, '\0');
    uint32_t x = 5;
    for (char& c : random) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 23);
    }
    std::string fox;
    while (fox.size() < 176128) {
        fox += "The quick brown fox jumps over the lazy dog. ";
    }
    fox.resize(176128);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"64x", std::string(64, 'x')},
        {"book.txt", ProseText(1, 152089)},
        {"empty", ""},
        {"fox", fox},
        {"long_book.txt", ProseText(2, 426754)},
        {"random.bin", random},
        {"x", "x"},
        {"zeros", std::string(262144, '\0')},
    };
    std::vector<std::string> contents;
    for (const auto& [name, bytes] : files) {
        AddFile(name, bytes);
        contents.push_back(bytes);
    }
    RunAndCompare(contents);
}

TEST_P(RoundTripTest, SmallAndBoundarySizes) {
    std::vector<std::string> contents;
    const size_t sizes[] = {0,   1,   2,   3,   4,   5,    6,    7,     8,    9,
                            255, 256, 257, 512, 513, 1024, 1025, 65536, 65537};
    uint32_t seed = 1;
    for (size_t size : sizes) {
        for (const std::string& bytes : {Pattern(size, seed++), std::string(size, '\xFF')}) {
            AddFile("f" + std::to_string(contents.size()), bytes);
            contents.push_back(bytes);
        }
    }
    RunAndCompare(contents);
}

INSTANTIATE_TEST_SUITE_P(Options, RoundTripTest,
                         ::testing::Values(RoundTripCase{"Unpacked", false, 10},
                                           RoundTripCase{"PackedLevel10", true, 10},
                                           RoundTripCase{"PackedLevel1", true, 1},
                                           RoundTripCase{"PackedLevel5", true, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

using NameRoundTripTest = RunFixture;

// A backslash is part of a file name here: "x\y.txt" is not "y.txt", and each carries its own
// bytes under its own name.
// A backslash is part of a name here, but the generated program, on Windows, would write such
// a file into a folder of its target (or above it): the run refuses it. Names that merely look
// alike keep their own data.
TEST_F(NameRoundTripTest, BackslashNamesAreRefusedAndLookAlikesKeepTheirOwnData) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: a backslash separates folders on Windows";
#else
    AddFile("x\\y.txt", "first");
    AddFile("y.txt", "second");
    AddFile("semi;colon.txt", "third");
    list.ListChecked = false;
    SetOptions(true, true, false, true);
    EXPECT_FALSE(Generate());
    EXPECT_FALSE(OutputExists());

    ClearEntriesForNextRound();
    AddFile("x_y.txt", "first");
    AddFile("y.txt", "second");
    AddFile("semi;colon.txt", "third");
    list.ListChecked = false;  // the check runs and must keep all three
    ASSERT_TRUE(Generate());
    const std::string out = Output();
    const auto blocks = ParseBlocks(out);
    ASSERT_EQ(blocks.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"x_y_txt", "first"}, {"y_txt", "second"}, {"semi_colon_txt", "third"}};
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(blocks[i].label, want[i].first);
        const auto bytes = DecodeBlock(blocks[i]);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), want[i].second) << want[i].first;
    }
    EXPECT_NE(out.find("CreateFile(0, Zielpfad.s+\"y.txt\")"), std::string::npos);
#endif
}

// Files whose labels are the same (PureBasic ignores case, too) get procedures of their own:
// the later ones with "_2", "_3", ..., each told in an Info box; every file keeps its data and
// Extract_All calls every procedure.
TEST_F(NameRoundTripTest, RepeatedLabelsAreMadeUniqueAndTold) {
    AddFile("a-b.txt", "first");
    AddFile("a.b.txt", "second");
    AddFile("A_B.TXT", "third");
    list.ListChecked = false;
    SetOptions(true, true, false, true);
    ASSERT_TRUE(Generate());
    const std::string out = Output();
    const auto blocks = ParseBlocks(out);
    ASSERT_EQ(blocks.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"a_b_txt", "first"}, {"a_b_txt_2", "second"}, {"A_B_TXT_3", "third"}};
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(blocks[i].label, want[i].first);
        const auto bytes = DecodeBlock(blocks[i]);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), want[i].second) << want[i].first;
        EXPECT_NE(out.find("Extract_" + want[i].first + "(Zielpfad.s, 0)"), std::string::npos)
            << want[i].first;
    }
    ASSERT_EQ(shell.messages.size(), 2u);
    EXPECT_EQ(shell.messages[0].title, "Info");
    EXPECT_NE(shell.messages[0].text.find("a.b.txt' hei\xDF"
                                          "t Extract_a_b_txt_2"),
              std::string::npos)
        << shell.messages[0].text;
    EXPECT_NE(shell.messages[1].text.find("Extract_A_B_TXT_3"), std::string::npos);
}

}  // namespace
}  // namespace dumfr::testing
