// Hand-written streams for the corner cases of the token set, decoded by the reference
// decoder and by the product's two decoders: all three must give the same bytes.
#include <gtest/gtest.h>

#include <ostream>

#include "packer/packer.h"
#include "reference_pack.h"
#include "reference_unpack.h"
#include "sample_data.h"
#include "text_source.h"

namespace dumfr::oracle {
namespace {

// A stream from a text of '0' and '1' (other characters are ignored), padded with zero bits.
Bytes StreamFromBits(const std::string& bits, uint32_t size, uint32_t checksum = 0) {
    Bytes s = {'J', 'C'};
    for (uint32_t v : {size, checksum}) {
        for (int i = 0; i < 4; ++i)
            s.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    uint32_t word = 0;
    int used = 0;
    auto flush = [&] {
        for (int i = 0; i < 4; ++i)
            s.push_back(static_cast<uint8_t>(word >> (8 * i)));
        word = 0;
        used = 0;
    };
    for (char c : bits) {
        if (c != '0' && c != '1')
            continue;
        word |= uint32_t(c - '0') << (31 - used);
        if (++used == 32)
            flush();
    }
    if (used != 0)
        flush();
    return s;
}

std::string Gamma(uint32_t v) {
    std::string s;
    int top = 31;
    while (!(v >> top))
        --top;
    for (int i = top - 1; i >= 0; --i) {
        s += (v >> i) & 1 ? '1' : '0';
        s += i > 0 ? '1' : '0';
    }
    return s;
}

std::string Field(uint32_t v, int bits) {
    std::string s;
    for (int i = bits - 1; i >= 0; --i)
        s += (v >> i) & 1 ? '1' : '0';
    return s;
}

const std::string kWidth8 = "0010000 0 1 ";
const std::string kEnd = " 000 0000000 00";

std::string Literal8(uint8_t c) {
    return "1" + Field(c, 8) + " ";
}

// A normal match with low-bit width 8.
std::string Normal(uint32_t offset, uint32_t n) {
    return "01 " + Gamma((offset >> 8) + 3) + " " + Field(offset & 0xFF, 8) + " " + Gamma(n) + " ";
}

// Distinct bytes 1..k as literals, so that any copy shows where it read from.
std::string Ramp(uint32_t k) {
    std::string s;
    for (uint32_t i = 1; i <= k; ++i)
        s += Literal8(static_cast<uint8_t>(i * 7 + 1));
    return s;
}

Bytes RampBytes(uint32_t k) {
    Bytes b;
    for (uint32_t i = 1; i <= k; ++i)
        b.push_back(static_cast<uint8_t>(i * 7 + 1));
    return b;
}

Bytes CopyOut(Bytes b, uint32_t offset, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        b.push_back(b[b.size() - offset]);
    return b;
}

struct DecodeCase {
    const char* name;
    std::string bits;
    Bytes expected;
};

std::vector<DecodeCase> DecodeCases() {
    std::vector<DecodeCase> v;
    // Shortest normal matches per offset class.
    v.push_back({"NormalAt127", kWidth8 + Ramp(127) + Normal(127, 2) + kEnd,
                 CopyOut(RampBytes(127), 127, 6)});
    v.push_back({"NormalAt128", kWidth8 + Ramp(128) + Normal(128, 2) + kEnd,
                 CopyOut(RampBytes(128), 128, 2)});
    v.push_back({"NormalAt639", kWidth8 + Ramp(639) + Normal(639, 2) + kEnd,
                 CopyOut(RampBytes(639), 639, 3)});
    v.push_back({"NormalAt14335", kWidth8 + Ramp(14335) + Normal(14335, 2) + kEnd,
                 CopyOut(RampBytes(14335), 14335, 4)});
    {
        // 65536 bytes: one literal, a repeat of it, then a copy from the very first byte.
        Bytes b = {0x5A};
        b = CopyOut(b, 1, 65535);
        b.push_back(0x33);
        v.push_back({"NormalAt65536",
                     kWidth8 + Literal8(0x5A) + "01 00 " + Gamma(65535) + Literal8(0x33) +
                         Normal(65536, 2) + kEnd,
                     CopyOut(b, 65536, 5)});
    }
    v.push_back({"OffsetOneLengthTen", kWidth8 + Ramp(3) + Normal(1, 6) + kEnd,
                 CopyOut(RampBytes(3), 1, 10)});
    v.push_back({"RepeatBeforeAnyMatch", kWidth8 + Ramp(2) + "01 00 " + Gamma(4) + kEnd,
                 CopyOut(RampBytes(2), 1, 4)});
    // The one-byte copy from offset 4 leaves the last offset at 2.
    v.push_back({"OneByteCopyKeepsLastOffset",
                 kWidth8 + Ramp(6) + "000 0000010 00 001 0101 01 00 " + Gamma(3) + kEnd,
                 CopyOut(CopyOut(CopyOut(RampBytes(6), 2, 2), 4, 1), 2, 3)});
    v.push_back({"ZeroByte", kWidth8 + Ramp(1) + "001 0001" + kEnd, {8, 0}});
    // Width 7 with base 0xF0 wraps; a change to width 8 drops the base.
    v.push_back({"Width7BaseWraps",
                 "0010000 0 0 11110000 1 0000101 1 0010000 0010000 0 1 " + Literal8(0x10) + kEnd,
                 {0xF5, 0x00, 0x10}});
    {
        // A raw block ignores the base and leaves width and base as they were.
        std::string raw;
        Bytes expected = {0x82};
        for (int i = 0; i < 256; ++i) {
            raw += Field(static_cast<uint8_t>(255 - i), 8);
            expected.push_back(static_cast<uint8_t>(255 - i));
        }
        expected.push_back(0x81);
        v.push_back({"RawBlockIgnoresBase",
                     "0010000 0 0 10000000 1 0000010 001 0000 1 " + raw + " 0 1 0000001" + kEnd,
                     expected});
        std::string two = "0010000 0 1 001 0000 1 " + raw + " 1 " + raw + " 0" + kEnd;
        Bytes twoExpected(expected.begin() + 1, expected.end() - 1);
        twoExpected.insert(twoExpected.end(), expected.begin() + 1, expected.end() - 1);
        v.push_back({"RawRunOfTwoBlocks", two, twoExpected});
    }
    // Low-bit width changes read 4, 5 or 6 bits, here each time to width 9.
    {
        Bytes b = CopyOut(RampBytes(600), 513, 3);
        std::string lowWidth9 = "000 0000000 01 1001 ";
        std::string match513At9 =
            "01 " + Gamma((513 >> 9) + 3) + " " + Field(513 & 0x1FF, 9) + " " + Gamma(3) + " ";
        v.push_back({"LowWidthFourBits", kWidth8 + Ramp(600) + lowWidth9 + match513At9 + kEnd, b});
        v.push_back({"LowWidthFiveBits",
                     kWidth8 + Ramp(600) + "000 0000000 10 01001 " + match513At9 + kEnd, b});
        v.push_back({"LowWidthSixBits",
                     kWidth8 + Ramp(600) + "000 0000000 11 001001 " + match513At9 + kEnd, b});
    }
    return v;
}

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class DecoderAgreement : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecoderAgreement, AllDecodersGiveTheSameBytes) {
    const DecodeCase& c = GetParam();
    auto size = static_cast<uint32_t>(c.expected.size());
    for (bool withChecksum : {false, true}) {
        SCOPED_TRACE(withChecksum ? "with checksum" : "without checksum");
        uint32_t sum = withChecksum ? ReferenceChecksum(c.expected.data(), size) : 0;
        Bytes stream = StreamFromBits(c.bits, size, sum);
        DecodedStream ref = ReferenceUnpack(stream);
        ASSERT_TRUE(ref.ok) << ref.error;
        EXPECT_EQ(ref.data, c.expected);
        Bytes checked(size);
        EXPECT_EQ(UnpackBufferChecked(stream.data(), stream.size(), checked.data(), size), size);
        EXPECT_EQ(checked, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Packer, DecoderAgreement, testing::ValuesIn(DecodeCases()),
                         [](const testing::TestParamInfo<DecodeCase>& info) {
                             return std::string(info.param.name);
                         });

class DecoderAgreementText : public OnText {};

// A checksum field of 0 is not verified; any other must match.
TEST_P(DecoderAgreementText, ChecksumFieldZeroIsNotVerified) {
    Bytes data = Text("alice29.txt", 0, 2000);
    Bytes stream = ReferencePackLevel(data, 8).stream;
    ASSERT_FALSE(stream.empty());
    Bytes out(data.size());
    Bytes unverified = stream;
    std::fill(unverified.begin() + 6, unverified.begin() + 10, 0);
    EXPECT_EQ(UnpackBufferChecked(unverified.data(), unverified.size(), out.data(), out.size()),
              data.size());
    Bytes wrong = stream;
    wrong[6] ^= 1;
    EXPECT_EQ(UnpackBufferChecked(wrong.data(), wrong.size(), out.data(), out.size()), 0u);
    EXPECT_FALSE(ReferenceUnpack(wrong).ok);
}

DUMFR_ON_TEXT(DecoderAgreementText);

}  // namespace
}  // namespace dumfr::oracle
