// Pack, decode with the checked decoder, compare: sample files and generated data, all levels.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "pack_support.h"
#include "token_trace.h"

namespace dumfr::test {
namespace {

// make is a plain function pointer, so the data is built inside the running test and not when the
// list is set up. With pays set, an empty result from Pack is a failure; without it, both an empty
// result and a correct stream are accepted.
struct Sample {
    std::string name;
    Bytes (*make)();
    bool pays;  // false: the packer may give 0
};

// The size need not be a multiple of the 45-byte sentence: 176128 bytes hold 3913 whole copies and
// then 43 bytes, so the last copy stops right after "dog".
Bytes RepeatedSentence(size_t size) {
    const std::string sentence = "The quick brown fox jumps over the lazy dog. ";
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) {
        out[i] = uint8_t(sentence[i % sentence.size()]);
    }
    return out;
}

// The list is a local static because the suite's range and names ask for it while tests are being
// registered, and the test bodies look samples up in it again by index.
const std::vector<Sample>& Samples() {
    static const std::vector<Sample> samples = {
        {"OneByte", [] { return Bytes{0x7F}; }, true},
        {"Text17", [] { return TextData(17, 1); }, false},
        {"Text1023", [] { return TextData(1023, 2); }, true},
        {"Text1025", [] { return TextData(1025, 3); }, true},
        {"Text70k", [] { return TextData(70000, 4); }, true},
        {"Runs200k", [] { return RunData(200000, 5); }, true},
        {"Period1", [] { return PeriodicData(40000, 1, 6); }, true},
        {"Period2", [] { return PeriodicData(40000, 2, 7); }, true},
        {"Period3", [] { return PeriodicData(40000, 3, 8); }, true},
        {"Period4", [] { return PeriodicData(40000, 4, 9); }, true},
        {"Period5", [] { return PeriodicData(40000, 5, 10); }, true},
        {"Period6", [] { return PeriodicData(40000, 6, 11); }, true},
        {"Period7", [] { return PeriodicData(40000, 7, 12); }, true},
        {"Period8", [] { return PeriodicData(40000, 8, 13); }, true},
        {"Random5k", [] { return RandomData(5000, 14); }, false},
        {"Mixed300k", [] { return MixedData(300000, 15); }, true},
        // The kinds of file the sample folder holds, made here.
        {"Empty", [] { return Bytes{}; }, false},
        {"SixtyFourX", [] { return Bytes(64, 'x'); }, true},
        {"Prose150k", [] { return Prose(17, 152089); }, true},
        {"Prose480k", [] { return Prose(18, 481861); }, true},
        {"Zeros256k", [] { return Bytes(262144, 0); }, true},
        {"RepeatedSentence", [] { return RepeatedSentence(176128); }, true},
        {"Random10k", [] { return RandomData(10000, 19); }, false},
    };
    return samples;
}

// An empty result ends the check early, so the size rules and the comparison below apply to real
// streams.
void ExpectRoundTrip(const Bytes& data, int level, bool pays) {
    Bytes packed = Pack(data, level);
    if (packed.empty()) {
        EXPECT_FALSE(pays) << "level " << level;
        return;
    }
    // The header takes 10 bytes and the tokens follow in whole 32-bit words.
    EXPECT_EQ((packed.size() - 10) % 4, 0u);
    // The smallest stream is the header and one word, 14 bytes. One byte of data therefore gets 14
    // rather than 1 + 8 = 9, while 1023 bytes may take up to 1031.
    EXPECT_LE(packed.size(), data.size() + 8 < 14 ? 14 : data.size() + 8);
    Bytes decoded;
    ASSERT_TRUE(Unpack(packed, decoded)) << "level " << level;
    ASSERT_TRUE(decoded == data) << "level " << level;
}

class GeneratedRoundTrip : public ::testing::TestWithParam<size_t> {};

TEST_P(GeneratedRoundTrip, EveryLevel) {
    const Sample& sample = Samples()[GetParam()];
    Bytes data = sample.make();
    for (int level = 0; level <= 9; ++level) {
        // Empty data must give an empty result at each level, which is stricter than the pays
        // flag, since that would let a stream through to the decoder.
        if (data.empty()) {
            EXPECT_TRUE(Pack(data, level).empty()) << "level " << level;
            continue;
        }
        ExpectRoundTrip(data, level, sample.pays);
    }
}

INSTANTIATE_TEST_SUITE_P(Data, GeneratedRoundTrip, ::testing::Range(size_t(0), Samples().size()),
                         [](const auto& info) { return Samples()[info.param].name; });

class CorpusRoundTrip : public ::testing::TestWithParam<std::tuple<std::string, int>> {};

TEST_P(CorpusRoundTrip, Level) {
    // This has to come before the file is read, because the placeholder case carries an empty
    // name.
    DUMFR_SKIP_WITHOUT_SAMPLES();
    const auto& [name, level] = GetParam();
    Bytes data = ReadCorpusFile(name);
    if (data.empty()) {
        EXPECT_TRUE(Pack(data, level).empty());
        return;
    }
    // This one file may fail to shrink; the others have to give a stream.
    ExpectRoundTrip(data, level, name != "random_org_10k.bin");
}

// Every sample file at every level; without the folder one case that says why it skips.
std::vector<std::tuple<std::string, int>> CorpusCases() {
    std::vector<std::tuple<std::string, int>> cases;
    for (const std::string& name : CorpusFileNames()) {
        for (int level = 0; level <= 9; ++level) {
            cases.emplace_back(name, level);
        }
    }
    if (cases.empty()) {
        cases.emplace_back("", 0);
    }
    return cases;
}

// Test names may hold only letters, digits and underscores, so "a-b.txt" at level 3 becomes
// "a_b_txt_level3". Names must also be unique, so two sample files that differ only in punctuation
// would clash.
std::string CorpusTestName(const ::testing::TestParamInfo<std::tuple<std::string, int>>& info) {
    if (std::get<0>(info.param).empty()) {
        return "NoSampleFolder";
    }
    std::string name;
    for (char c : std::get<0>(info.param)) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name + "_level" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusRoundTrip, ::testing::ValuesIn(CorpusCases()),
                         CorpusTestName);

// A few megabytes once, at the largest window.
TEST(LargeRoundTrip, ThreeMegabytesOfMixedData) {
    ExpectRoundTrip(MixedData(3 << 20, 16), 9, true);
}

}  // namespace
}  // namespace dumfr::test
