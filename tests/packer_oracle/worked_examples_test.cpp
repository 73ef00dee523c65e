// The known streams, checked on the reference compressor and on the product's alike, so that
// the reference is itself pinned to them before it judges anything else.
#include <gtest/gtest.h>

#include <ostream>

#include "packer/packer.h"
#include "reference_pack.h"
#include "reference_unpack.h"
#include "sample_data.h"
#include "stream_difference.h"
#include "text_source.h"

namespace dumfr::oracle {
namespace {

struct Example {
    const char* name;
    Bytes data;
    int level;
    uint32_t length;       // 0: the packing gives 0
    const char* tokens;    // expected token sequence, or nullptr
    bool samples = false;  // read from the sample folder
};

std::vector<Example> Examples() {
    std::vector<Example> v;
    v.push_back({"OneByte", {0x41}, 8, 14, "width8 lit65 end"});
    v.push_back({"OneZeroByte", {0x00}, 8, 14, "width8 zero end"});
    v.push_back({"FiveThousandZeros", Bytes(5000, 0), 8, 18, "width8 zero repeat1x4998 zero end"});
    v.push_back({"AbcTwentyTimes", Repeat("abc", 60), 8, 22,
                 "width7/97 lit97 lit98 lit99 match3x54 near3 near3 near3 end"});
    for (uint32_t n = 2; n <= 9; ++n) {
        v.push_back({"TooShort", Repeat("ab", n), 8, 0, nullptr});
        v.push_back({"TooShortZeros", Bytes(n, 0), 0, 0, nullptr});
    }
    // The size test lets the stream reach the source length; end token and padding go beyond.
    v.push_back(
        {"FourteenZeros", Bytes(14, 0), 8, 18, "width8 zero repeat1x10 zero zero zero end"});
    v.push_back({"Random", Random(7).Fill(20000), 8, 0, nullptr});
    v.push_back({"RandomSampleFile", SampleSlice("random_org_10k.bin", 0, 0), 8, 0, nullptr, true});
    v.push_back({"RandomTenThousand", Random(8).Fill(10000), 8, 0, nullptr});
    return v;
}

void PrintTo(const Example& c, std::ostream* os) {
    *os << c.name;
}

class WorkedExample : public testing::TestWithParam<Example> {};

TEST_P(WorkedExample, BothCompressorsGiveTheKnownStream) {
    const Example& e = GetParam();
    if (e.samples) {
        DUMFR_SKIP_WITHOUT_SAMPLES();
    }
    ReferenceResult ref = ReferencePackLevel(e.data, e.level);
    Bytes product = ProductPack(e.data, e.level);
    EXPECT_EQ(ref.length, e.length);
    EXPECT_EQ(product.size(), e.length);
    EXPECT_EQ(StreamDifference(ref.stream, product), "");
    if (e.tokens != nullptr) {
        DecodedStream d = ReferenceUnpack(product);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(Describe(d.tokens), e.tokens);
        EXPECT_EQ(d.data, e.data);
    }
}

INSTANTIATE_TEST_SUITE_P(Packer, WorkedExample, testing::ValuesIn(Examples()),
                         [](const testing::TestParamInfo<Example>& info) {
                             return std::string(info.param.name) + "_" + std::to_string(info.index);
                         });

TEST(WorkedExample, OneByteStreamIsExact) {
    const Bytes expected = {0x4A, 0x43, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x40, 0xD0, 0x20};
    EXPECT_EQ(ReferencePackLevel({0x41}, 8).stream, expected);
    EXPECT_EQ(ProductPack({0x41}, 8), expected);
}

TEST(WorkedExample, Checksums) {
    const Bytes abcde = {'a', 'b', 'c', 'd', 'e'};
    EXPECT_EQ(ReferenceChecksum(abcde.data(), 4), 0xACA5A6A2u);
    EXPECT_EQ(ReferenceChecksum(abcde.data(), 5), 0xD8C2CCC1u);
    for (size_t n = 1; n <= 5; ++n) {
        EXPECT_EQ(PackChecksum(abcde.data(), n), ReferenceChecksum(abcde.data(), n)) << n;
    }
    for (size_t n = 1; n <= 3; ++n)
        EXPECT_EQ(ReferenceChecksum(abcde.data(), n), 0u);
}

class WorkedExampleText : public OnText {};

// The header carries the checksum of the whole source.
TEST_P(WorkedExampleText, HeaderCarriesTheChecksumOfTheSource) {
    Bytes text = Text("alice29.txt", 0, 4003);
    Bytes packed = ProductPack(text, 8);
    ASSERT_GE(packed.size(), 10u);
    uint32_t field = packed[6] | packed[7] << 8 | packed[8] << 16 | uint32_t{packed[9]} << 24;
    EXPECT_EQ(field, ReferenceChecksum(text.data(), text.size()));
}

DUMFR_ON_TEXT(WorkedExampleText);

// A stretch of equal bytes outside the 7-bit range of the literals before it changes the
// literal coding to base = that byte, so the stream decodes to what was packed.
TEST(WorkedExample, RunOutsideTheLiteralRangeGetsItsOwnBase) {
    Bytes data = Repeat("the packed stream\nof words ", 1024);  // 0x0A..0x77: width 7, base 0x0A
    data.insert(data.end(), 2100, 0xAA);
    Bytes tail = Repeat("more words\n", 1500);
    data.insert(data.end(), tail.begin(), tail.end());

    ReferenceResult ref = ReferencePackLevel(data, 8);
    DecodedStream r = ReferenceUnpack(ref.stream);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.data, data);
    ASSERT_FALSE(r.tokens.empty());
    EXPECT_EQ(Describe(r.tokens[0]), "width7/10");
    EXPECT_NE(Describe(r.tokens).find("width7/170"), std::string::npos) << Describe(r.tokens);

    Bytes product = ProductPack(data, 8);
    EXPECT_EQ(StreamDifference(ref.stream, product), "");
    std::vector<uint8_t> out(data.size());
    EXPECT_EQ(UnpackBufferChecked(product.data(), product.size(), out.data(), out.size()),
              data.size());
    EXPECT_EQ(out, data);
}

}  // namespace
}  // namespace dumfr::oracle
