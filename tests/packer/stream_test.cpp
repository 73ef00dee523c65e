// The decoder on hand-made streams: every token form, and damaged streams.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "pack_support.h"
#include "stream_builder.h"

namespace dumfr::test {
namespace {

// The i / 256 term makes neighbouring blocks differ. With i * 7 alone the bytes would repeat every
// 256, and a copy from an offset wrong by 256 would go unnoticed.
Bytes Pattern(size_t n) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i] = uint8_t(i * 7 + i / 256);
    }
    return out;
}

// Works out what a match should produce, independently of the decoder. The source is read from the
// growing data, so a length above the offset repeats bytes: {1, 2} with offset 1 and length 3
// gives {1, 2, 2, 2, 2}.
Bytes CopyFrom(Bytes data, size_t offset, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        data.push_back(data[data.size() - offset]);
    }
    return data;
}

// expected also supplies the size and checksum of the header, so a wrong expectation fails the
// decode itself and not just the comparison.
struct DecodeCase {
    std::string name;
    std::function<StreamBuilder()> build;
    Bytes expected;
};

// Test names carry the case; print only that.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<DecodeCase> DecodeCases() {
    std::vector<DecodeCase> cases;
    // A normal match with n = 2 is as long as the shortest match at its offset.
    struct Reach {
        // The length is n plus an extra that depends on the offset: 4 up to 127, 0 from 128, 1
        // from 639, 2 from 14335 and 3 from 65536. The pairs below sit on both sides of each step.
        uint32_t offset, length;
    };
    for (Reach r : {Reach{127, 6}, Reach{128, 2}, Reach{638, 2}, Reach{639, 3}, Reach{14334, 3},
                    Reach{14335, 4}, Reach{65535, 4}, Reach{65536, 5}}) {
        // Raw takes whole blocks of 256, so the offset is rounded up: 639 needs 768 bytes of
        // history. 65536 is a multiple already, so that copy starts at the very first byte of the
        // output.
        size_t lead = (r.offset + 255) / 256 * 256;
        Bytes raw = Pattern(lead);
        cases.push_back(
            {"NormalAtOffset" + std::to_string(r.offset),
             [=] { return StreamBuilder().Width8().Raw(raw).Normal(r.offset, 2).End(); },
             CopyFrom(raw, r.offset, r.length)});
    }
    // At offset 1 the length is 6 + 4 = 10, which together with the literal makes 11 bytes.
    cases.push_back({"OffsetOneRepeatsTheLastByte",
                     [] { return StreamBuilder().Width8().Literal8('z').Normal(1, 6).End(); },
                     Bytes(11, 'z')});
    // Repeat carries its length without any extra, so one literal and a repeat of 4 give 5 bytes.
    cases.push_back({"RepeatBeforeAnyMatchUsesOffsetOne",
                     [] { return StreamBuilder().Width8().Literal8('q').Repeat(4).End(); },
                     Bytes(5, 'q')});
    cases.push_back({"ByteCopyKeepsTheLastOffset",
                     [] {
                         // After "abc" the short match appends "ab" and sets the last offset to 3.
                         // The byte copy appends "a" from two back. The repeat then yields "ab"
                         // from three back; had the byte copy changed the offset to 2, it would
                         // yield "ba".
                         return StreamBuilder()
                             .Width8()
                             .Literal8('a')
                             .Literal8('b')
                             .Literal8('c')
                             .Short(3, 2)
                             .ByteCopy(2)
                             .Repeat(2)
                             .End();
                     },
                     Bytes{'a', 'b', 'c', 'a', 'b', 'a', 'a', 'b'}});
    // The match is longer than its offset, so it reads bytes it has just written: 0, 5 grows by 0,
    // 5, 0, 5, 0.
    cases.push_back({"ZeroByteAndShortMatch",
                     [] { return StreamBuilder().Width8().Zero().Literal8(5).Short(2, 5).End(); },
                     Bytes{0, 5, 0, 5, 0, 5, 0}});
    // The first literal is 0x40 + 1 = 0x41. If the base survived the change to width 8, the second
    // would come out as 0x81.
    cases.push_back(
        {"WidthEightClearsTheBase",
         [] { return StreamBuilder().Width7(0x40).Literal7(1).Width8().Literal8(0x41).End(); },
         Bytes{0x41, 0x41}});
    // 0xF0 + 0x20 is 0x110, of which one byte keeps 0x10.
    cases.push_back({"LiteralBaseWrapsAround",
                     [] { return StreamBuilder().Width7(0xF0).Literal7(0x20).End(); },
                     Bytes{0x10}});
    {
        // The raw bytes must come out without 0x40 added, and the literal 2 after them must still
        // become 0x42.
        Bytes raw = Pattern(256);
        Bytes expected = raw;
        expected.push_back(0x42);
        cases.push_back({"RawBlocksIgnoreAndKeepTheBase",
                         [=] { return StreamBuilder().Width7(0x40).Raw(raw).Literal7(2).End(); },
                         expected});
    }
    {
        Bytes raw = Pattern(512);
        cases.push_back({"LowBitWidthOfFiveAndSixBits",
                         [=] {
                             // Code 2 stores the width in five bits and code 3 in six. Both
                             // offsets fit entirely in the low bits, so the high part is 0 and a
                             // decoder still using 8 low bits would lose its place in the stream.
                             return StreamBuilder()
                                 .Width8()
                                 .Raw(raw)
                                 .LowBits(2, 12)
                                 .Normal(300, 2, 12)
                                 .LowBits(3, 9)
                                 .Normal(400, 3, 9)
                                 .End();
                         },
                         CopyFrom(CopyFrom(raw, 300, 2), 400, 3)});
    }
    return cases;
}

class DecodeForms : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeForms, TheCheckedDecoderGivesTheData) {
    const DecodeCase& c = GetParam();
    // The header is made from the expected bytes, so a nonzero result also means that the checksum
    // agreed, unless it is 0, which turns the check off.
    Bytes stream = c.build().Finish(c.expected);
    Bytes out(c.expected.size());
    EXPECT_EQ(UnpackBufferChecked(stream.data(), stream.size(), out.data(), out.size()),
              c.expected.size());
    EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Tokens, DecodeForms, ::testing::ValuesIn(DecodeCases()),
                         [](const auto& info) { return info.param.name; });

TEST(Decode, ChecksumFieldZeroSkipsVerification) {
    Bytes stream = StreamBuilder()
                       .Width8()
                       .Literal8(1)
                       .Literal8(2)
                       .Literal8(3)
                       .Literal8(4)
                       .Literal8(5)
                       .End()
                       .Finish(5, 0);
    Bytes out(5);
    EXPECT_EQ(UnpackBufferChecked(stream.data(), stream.size(), out.data(), out.size()), 5u);
}

TEST(Decode, ChecksumMismatchGivesZeroButKeepsTheBytes) {
    Bytes data = {1, 2, 3, 4, 5, 6, 7};
    Bytes stream = StreamBuilder()
                       .Width8()
                       .Literal8(1)
                       .Literal8(2)
                       .Literal8(3)
                       .Literal8(4)
                       .Literal8(5)
                       .Literal8(6)
                       .Literal8(7)
                       .End()
                       .Finish(data);
    Bytes out(7);
    ASSERT_EQ(UnpackBufferChecked(stream.data(), stream.size(), out.data(), out.size()), 7u);
    // Byte 6 is the lowest byte of the checksum field, after two bytes of magic and four of size.
    // The tokens stay intact.
    stream[6] ^= 1;
    // Clearing the output proves that the bytes compared below come from the second decode and are
    // not left from the first.
    out.assign(7, 0);
    EXPECT_EQ(UnpackBufferChecked(stream.data(), stream.size(), out.data(), out.size()), 0u);
    EXPECT_EQ(out, data);
}

TEST(Decode, NullArgumentsAndWrongMagicGiveZero) {
    Bytes data = TextData(2000, 1);
    Bytes stream = Pack(data, 8);
    Bytes out(data.size(), 0xEE);
    EXPECT_EQ(UnpackBufferChecked(nullptr, 0, out.data(), out.size()), 0u);
    // Nine bytes are one short of the header, so no size can be read.
    EXPECT_EQ(PackedUnpackedSize(stream.data(), 9), 0u);
    EXPECT_EQ(PackedUnpackedSize(stream.data(), stream.size()), data.size());
    stream[1] = 'D';
    EXPECT_EQ(UnpackBufferChecked(stream.data(), stream.size(), out.data(), out.size()), 0u);
    // The fill value must survive: a wrong magic is refused before anything is written.
    EXPECT_EQ(out, Bytes(data.size(), 0xEE));
    EXPECT_EQ(PackedUnpackedSize(stream.data(), stream.size()), 0u);
}

struct DamageCase {
    std::string name;
    Bytes stream;
    size_t capacity;
};

// Test names carry the case; print only that.
void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

// Each stream is meant to have one defect. The sizes are chosen so that a case about a bad copy
// would otherwise produce just the number of bytes its header names.
std::vector<DamageCase> DamageCases() {
    std::vector<DamageCase> cases;
    // The checksum field is 0, which turns verification off, so a refusal has to come from the
    // tokens or the sizes. The size doubles as the capacity given to the checked decoder.
    auto add = [&](std::string name, const StreamBuilder& b, uint32_t size) {
        cases.push_back({std::move(name), b.Finish(size, 0), size});
    };
    add("LiteralBeforeWidth", StreamBuilder().Literal8('a').End(), 1);
    // One byte exists and the copy starts two back. The header names 3 bytes, the literal and a
    // match of 2, so the size is not what is wrong.
    add("CopyBeforeTheStart", StreamBuilder().Width8().Literal8('a').Short(2, 2).End(), 3);
    add("NormalCopyBeforeTheStart", StreamBuilder().Width8().Literal8('a').Normal(300, 2).End(), 3);
    // The last offset starts as 1, yet there is no byte at all to repeat.
    add("RepeatBeforeTheStart", StreamBuilder().Width8().Repeat(3).End(), 3);
    add("ByteCopyBeforeTheStart", StreamBuilder().Width8().ByteCopy(1).End(), 1);
    // The tokens make 1 + 9 = 10 bytes where header and capacity allow 5.
    add("MoreBytesThanTheHeader", StreamBuilder().Width8().Literal8('a').Repeat(9).End(), 5);
    add("FewerBytesThanTheHeader", StreamBuilder().Width8().Literal8('a').End(), 2);
    add("LowBitWidthZero", StreamBuilder().Width8().LowBits(1, 0).End(), 0);
    // Six bits are needed to write 32, hence code 3; the five bits of code 2 end at 31.
    add("LowBitWidthThirtyTwo", StreamBuilder().Width8().LowBits(3, 32).End(), 0);
    // The 64 one bits are 32 pairs of a value bit and a "more follows" bit. With the implied top
    // bit the number has already 33 bits before it can end.
    add("GammaBeyondThirtyTwoBits",
        StreamBuilder()
            .Width8()
            .Literal8(1)
            .Bits(0b01, 2)
            .Bits(0xFFFFFFFF, 32)
            .Bits(0xFFFFFFFF, 32)
            .End(),
        1);
    // Exactly one word of tokens, so the stream ends without an end token.
    add("NoEndToken", StreamBuilder().Width7(0x40).Literal7(1).Zero(), 2);
    // The raw block is one byte longer than the output, so the limit has to hold inside a block
    // too.
    add("RawBlockPastTheCapacity", StreamBuilder().Width8().Raw(Pattern(256)).End(), 255);
    // The header names more than the capacity.
    cases.push_back(
        {"SizeAboveCapacity", StreamBuilder().Width8().Literal8('a').End().Finish(1, 0), 0});
    return cases;
}

class DamagedStreams : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedStreams, CheckedDecoderGivesZeroAndStaysInside) {
    const DamageCase& c = GetParam();
    // The 64 extra bytes are a guard zone the decoder is not told about. Bytes below the capacity
    // may change, as decoding can fail after some output.
    Bytes out(c.capacity + 64, 0xEE);
    EXPECT_EQ(UnpackBufferChecked(c.stream.data(), c.stream.size(), out.data(), c.capacity), 0u);
    for (size_t i = c.capacity; i < out.size(); ++i) {
        ASSERT_EQ(out[i], 0xEE) << i;
    }
}

TEST_P(DamagedStreams, GrowingDecoderRefusesThem) {
    const DamageCase& c = GetParam();
    // The growing decoder takes no capacity from the caller, so a stream whose only defect is a
    // capacity smaller than its size is no damage to it.
    if (PackedUnpackedSize(c.stream.data(), c.stream.size()) != c.capacity) {
        GTEST_SKIP() << "damaged only for a capacity below the header's size";
    }
    // The vector starts with contents to show that a failed decode empties it.
    Bytes out{1, 2, 3};
    EXPECT_EQ(UnpackToVector(c.stream.data(), c.stream.size(), out), UnpackStatus::Damaged);
    EXPECT_TRUE(out.empty());
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedStreams, ::testing::ValuesIn(DamageCases()),
                         [](const auto& info) { return info.param.name; });

TEST(Decode, EveryTruncationIsDetected) {
    // Two inputs give streams with many tokens, and the single byte gives a very short one, where
    // most cuts fall inside the header.
    for (const Bytes& data : {TextData(3000, 2), MixedData(6000, 3), Bytes{0x41}}) {
        Bytes stream = Pack(data, 8);
        ASSERT_FALSE(stream.empty());
        Bytes out(data.size());
        ASSERT_EQ(UnpackBufferChecked(stream.data(), stream.size(), out.data(), out.size()),
                  data.size());
        // The cuts begin with an empty stream and end one byte short of the whole, so they fall in
        // the header, between words and inside a word.
        for (size_t cut = 0; cut < stream.size(); ++cut) {
            // A copy, so that the sanitizer sees any read past the cut.
            Bytes head(stream.begin(), stream.begin() + long(cut));
            ASSERT_EQ(UnpackBufferChecked(head.data(), head.size(), out.data(), out.size()), 0u)
                << cut;
        }
    }
}

TEST(Decode, TooSmallCapacityIsDetected) {
    Bytes data = TextData(3000, 4);
    Bytes stream = Pack(data, 8);
    // The stream is intact and the output lacks a single byte, so the size in the header alone has
    // to cause the refusal.
    Bytes out(data.size() - 1);
    EXPECT_EQ(UnpackBufferChecked(stream.data(), stream.size(), out.data(), out.size()), 0u);
}

// A reserve that hands out buffers and remembers the largest one asked for.
struct CountingReserve {
    // Holds the latest buffer handed out. Each successful request overwrites it completely, so
    // output from an earlier buffer is lost and the decoder has to supply all of it again.
    Bytes buffer;
    size_t largest = 0;
    int calls = 0;
    size_t failFrom = SIZE_MAX;  // requests of this size and more fail

    UnpackReserve Function() {
        // The function refers to this object, which must outlive it.
        return [this](size_t n) -> uint8_t* {
            ++calls;
            // Recorded before the failure test, so refused requests count as well.
            largest = n > largest ? n : largest;
            if (n >= failFrom) {
                return nullptr;
            }
            buffer.assign(n, 0xEE);
            return buffer.data();
        };
    }
};

struct ClaimCase {
    std::string name;
    Bytes stream;
    size_t mostMemory;  // the largest buffer the decode may ask for
};

void PrintTo(const ClaimCase& c, std::ostream* os) {
    *os << c.name;
}

// Streams whose headers claim far more than their tokens produce.
std::vector<ClaimCase> ClaimCases() {
    // The limits follow the real output. One byte fits the first buffer of 64 KiB, while 1 + 2^20
    // bytes go just past 1 MiB and are allowed 2 MiB. The stream without an end token has 9 + 9 +
    // 44 = 62 bits, so its padding is two zero bits, too few to pass for an end token.
    return {
        // 14 bytes: literal width 8, one literal, the end token; the header claims 4 GiB.
        {"FourteenBytesClaimFourGiB",
         StreamBuilder().Width8().Literal8('A').End().Finish(0xFFFFFFFFu, 0), 1u << 16},
        {"FourteenBytesClaimFourGiBWithChecksum",
         StreamBuilder().Width8().Literal8('A').End().Finish(0xFFFFFFFFu, 0x12345678u), 1u << 16},
        // A megabyte of real output from a few bytes, then no end token.
        {"RepeatOfAMegabyteWithoutEnd",
         StreamBuilder().Width8().Literal8('A').Repeat(1u << 20).Finish(0xFFFFFFFFu, 0), 1u << 21},
        {"RepeatOfAMegabyteThenEnd",
         StreamBuilder().Width8().Literal8('A').Repeat(1u << 20).End().Finish(0xFFFFFFFFu, 0),
         1u << 21},
    };
}

class ClaimedSizes : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(ClaimedSizes, AreRefusedWithMemoryInProportionToTheOutput) {
    const ClaimCase& c = GetParam();
    CountingReserve reserve;
    // Starts at a nonzero value so that the 0 checked below must have been written by the call.
    uint32_t size = 7;
    EXPECT_EQ(UnpackBufferGrowing(c.stream.data(), c.stream.size(), reserve.Function(), size),
              UnpackStatus::Damaged);
    EXPECT_EQ(size, 0u);
    EXPECT_LE(reserve.largest, c.mostMemory);
    // At least one buffer must be requested: the claim is refused by decoding the tokens, not by
    // rejecting a large number in the header.
    EXPECT_GE(reserve.calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Decode, ClaimedSizes, ::testing::ValuesIn(ClaimCases()),
                         [](const auto& info) { return info.param.name; });

struct GrowCase {
    std::string name;
    Bytes data;
    int level;
};

void PrintTo(const GrowCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<GrowCase> GrowCases() {
    return {
        {"OneByte", Bytes{0x41}, 9},
        {"Text", TextData(50000, 11), 9},
        {"TextLevel0", TextData(200000, 12), 0},
        // Packs to a few hundred bytes: the buffer doubles many times.
        {"Zeros", Bytes(3u << 20, 0), 9},
        {"Runs", RunData(700000, 13), 5},
        {"Mixed", MixedData(400000, 14), 8},
        // Exactly the first buffer's size, and one byte more.
        {"FirstCapacity", Bytes(1u << 16, 'x'), 9},
        {"FirstCapacityAndOne", Bytes((1u << 16) + 1, 'x'), 9},
    };
}

class GrowingDecode : public ::testing::TestWithParam<GrowCase> {};

// Decodes the stream twice, once into a vector and once through a counting reserve, because the
// second way also shows how much memory was asked for.
TEST_P(GrowingDecode, GivesTheDataBack) {
    const GrowCase& c = GetParam();
    Bytes stream = Pack(c.data, c.level);
    ASSERT_FALSE(stream.empty());
    Bytes out;
    ASSERT_EQ(UnpackToVector(stream.data(), stream.size(), out), UnpackStatus::Unpacked);
    EXPECT_EQ(out, c.data);

    CountingReserve reserve;
    uint32_t size = 0;
    ASSERT_EQ(UnpackBufferGrowing(stream.data(), stream.size(), reserve.Function(), size),
              UnpackStatus::Unpacked);
    EXPECT_EQ(size, c.data.size());
    // Growth must stop at the size in the header. For 65537 bytes the largest request is 65537,
    // not twice the first buffer, which would be 131072.
    EXPECT_EQ(reserve.largest, c.data.size());
    reserve.buffer.resize(size);
    EXPECT_EQ(reserve.buffer, c.data);
}

INSTANTIATE_TEST_SUITE_P(Decode, GrowingDecode, ::testing::ValuesIn(GrowCases()),
                         [](const auto& info) { return info.param.name; });

TEST(Decode, GrowingDecoderReportsMemoryThatRanOut) {
    Bytes data(1u << 20, 0);
    Bytes stream = Pack(data, 9);
    ASSERT_FALSE(stream.empty());
    CountingReserve reserve;
    // Requests below 256 KiB still succeed, so the decoder gets started on the 1 MiB of output and
    // runs out while growing. The stream itself is valid, which is why the status must differ from
    // Damaged.
    reserve.failFrom = 1u << 18;
    uint32_t size = 0;
    EXPECT_EQ(UnpackBufferGrowing(stream.data(), stream.size(), reserve.Function(), size),
              UnpackStatus::OutOfMemory);
    EXPECT_EQ(size, 0u);
}

TEST(Decode, GrowingDecoderRefusesWhatIsNoStream) {
    Bytes out;
    // The three are an empty stream, one with the right magic that ends inside the header, and one
    // long enough for a header but without the magic.
    for (const Bytes& stream : {Bytes{}, Bytes{'J', 'C', 1, 0, 0, 0}, Bytes(14, 0)}) {
        EXPECT_EQ(UnpackToVector(stream.data(), stream.size(), out), UnpackStatus::Damaged);
    }
    EXPECT_EQ(UnpackToVector(nullptr, 14, out), UnpackStatus::Damaged);
}

}  // namespace
}  // namespace dumfr::test
