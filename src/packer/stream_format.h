// The packed stream, written down once for the encoder, the decoder and the cost model.
//
// A stream is a 10-byte header followed by 32-bit words, each stored little-endian:
//
//   offset 0  "JC"                      magic
//   offset 2  u32 unpacked size         bytes the stream decodes to
//   offset 6  u32 checksum              of the unpacked data; 0 = not verified
//   offset 10 words                     the token bits, read from bit 31 of each word down
//
// The tokens are those of an LZ77 coder: literals, copies from the output already produced
// (byte by byte, so an offset below the length repeats the last `offset` bytes), a few short
// forms and stretches of raw bytes. Every field is read most significant bit first.
//
//   1 v                               literal: literal-width bits, plus the literal base
//   01 gamma(2) gamma(L)              repeat match: L bytes from the last offset
//   01 gamma(h + 3) low gamma(n)      normal match: offset h * 2^lowbits + low,
//                                     length n + the adjustment of the offset's class
//   000 ooooooo ll                    short match: l + 2 bytes from offset o (o != 0)
//   000 0000000 00                    end of stream
//   000 0000000 ll w...               low-bit width := the next l + 3 bits
//   001 0001                          one zero byte
//   001 vvvv                          one byte from offset v - 1 (v = 2..15)
//   001 0000 1 {256 x 8 bits, c}...   raw blocks; c = 1: another block follows
//   001 0000 0 1                      literal width 8, base 0
//   001 0000 0 0 bbbbbbbb             literal width 7, base b
//
// Lengths and the high part of offsets are interleaved Elias-gamma codes: the value starts at
// 1, then each data bit is followed by a continuation bit (1: more follow). So the smallest
// value is 2, and a value of b significant bits takes 2 * (b - 1) bits.
//
// A short or normal match sets the last offset (1 at the start); repeat matches, one-byte
// copies and raw blocks leave it. The first token of a stream sets the literal width.
#pragma once

#include <cstdint>

namespace dumfr::stream_format {

inline constexpr uint8_t kMagic[2] = {'J', 'C'};
inline constexpr int kSizeOffset = 2;
inline constexpr int kChecksumOffset = 6;
inline constexpr int kHeaderSize = 10;
inline constexpr int kWordBits = 32;

// A run of bits as the stream holds it: `count` bits, the last of them in bit 0 of `value`.
struct Bits {
    uint32_t value;
    int count;
};

constexpr Bits operator+(Bits high, Bits low) {
    return Bits{high.value << low.count | low.value, high.count + low.count};
}

// Prefixes of the four token families.
inline constexpr Bits kLiteralPrefix{0b1, 1};
inline constexpr Bits kMatchPrefix{0b01, 2};
inline constexpr Bits kShortPrefix{0b000, 3};
inline constexpr Bits kNibblePrefix{0b001, 3};

// Short match (prefix 000): offset and length code.
inline constexpr int kShortOffsetBits = 7;
inline constexpr int kShortLengthBits = 2;
inline constexpr uint32_t kShortMaxOffset = (1u << kShortOffsetBits) - 1;  // 127
inline constexpr uint32_t kShortMinLength = 2;
inline constexpr uint32_t kShortMaxLength = kShortMinLength + (1u << kShortLengthBits) - 1;
inline constexpr int kShortTokenBits = kShortPrefix.count + kShortOffsetBits + kShortLengthBits;
// Offset 0 gives the control tokens: end of stream, or a low-bit width change whose new
// width follows in (length code + 3) bits. The compressor writes only code 1, a 4-bit width.
inline constexpr uint32_t kEndCode = 0;
inline constexpr int kLowBitsWidthBase = 3;
inline constexpr uint32_t kLowBitsCodeWritten = 1;
inline constexpr int kLowBitsWritten = int(kLowBitsCodeWritten) + kLowBitsWidthBase;

constexpr Bits ShortMatch(uint32_t offset, uint32_t length) {
    return kShortPrefix + Bits{offset, kShortOffsetBits} +
           Bits{length - kShortMinLength, kShortLengthBits};
}
inline constexpr Bits kEndToken = ShortMatch(0, kShortMinLength + kEndCode);
inline constexpr Bits kLowBitsChange = ShortMatch(0, kShortMinLength + kLowBitsCodeWritten);

// Four-bit token (prefix 001).
inline constexpr int kNibbleBits = 4;
inline constexpr int kNibbleTokenBits = kNibblePrefix.count + kNibbleBits;
inline constexpr uint32_t kNibbleEscape = 0;
inline constexpr uint32_t kNibbleZeroByte = 1;
inline constexpr uint32_t kNearMaxDistance = 14;  // one-byte copies: value = distance + 1
inline constexpr Bits kZeroByteToken = kNibblePrefix + Bits{kNibbleZeroByte, kNibbleBits};

constexpr Bits NearByteToken(uint32_t distance) {
    return kNibblePrefix + Bits{distance + 1, kNibbleBits};
}

// After the escape, one bit chooses raw blocks (1) or a literal-width change (0).
inline constexpr Bits kEscape = kNibblePrefix + Bits{kNibbleEscape, kNibbleBits};
inline constexpr Bits kEscapeRaw{1, 1};
inline constexpr Bits kEscapeLiteralWidth{0, 1};
inline constexpr Bits kRawRunStart = kEscape + kEscapeRaw;
inline constexpr Bits kLiteralWidthChange = kEscape + kEscapeLiteralWidth;
inline constexpr Bits kRawBlockFollows{1, 1};
inline constexpr Bits kRawRunEnd{0, 1};
inline constexpr uint32_t kRawBlockSize = 256;
inline constexpr int kRawByteBits = 8;
// After the literal-width change: 1 for width 8 and base 0, or 0 and an 8-bit base for width 7.
inline constexpr Bits kLiteralWidth8{1, 1};
inline constexpr Bits kLiteralWidth7{0, 1};
inline constexpr int kLiteralBaseBits = 8;

// Matches (prefix 01): the first gamma value is 2 for a repeat match, else high part + 3.
inline constexpr uint32_t kRepeatGamma = 2;
inline constexpr uint32_t kHighPartBias = 3;
inline constexpr Bits kRepeatMatchStart = kMatchPrefix + Bits{0b00, 2};  // prefix, gamma(2)

// Decoder state at the start of a stream.
inline constexpr uint32_t kInitialLastOffset = 1;
inline constexpr uint32_t kInitialLowBits = 8;

// Offset classes of a normal match: the gamma-coded n is the length less the class's
// adjustment, and n is at least 2. So the shortest normal match is 6 bytes below 0x80, 2 below
// 0x27F, 3 below 0x37FF, 4 below 0x10000 and 5 beyond.
struct OffsetClass {
    uint32_t first;  // smallest offset of the class
    uint32_t adjust;
};
inline constexpr OffsetClass kOffsetClasses[] = {
    {1, 4}, {0x80, 0}, {0x27F, 1}, {0x37FF, 2}, {0x10000, 3}};
inline constexpr int kOffsetClassCount = 5;
inline constexpr uint32_t kMinGammaValue = 2;

constexpr uint32_t LengthAdjust(uint64_t offset) {
    // Counted rather than branched: the offsets of one search fall into every class.
    uint32_t far = uint32_t(offset >= kOffsetClasses[2].first) +
                   uint32_t(offset >= kOffsetClasses[3].first) +
                   uint32_t(offset >= kOffsetClasses[4].first);
    return offset < kOffsetClasses[1].first ? kOffsetClasses[0].adjust : far;
}

// Number of significant bits, at least 1.
constexpr int SignificantBits(uint64_t x) {
    return x == 0 ? 1 : 64 - __builtin_clzll(x);
}

// Bits of the Elias-gamma code of a value >= 2.
constexpr int GammaBits(uint64_t value) {
    return 2 * (SignificantBits(value) - 1);
}

// Whether a copy can be a short match.
constexpr bool FitsShortMatch(uint32_t offset, uint32_t length) {
    return offset <= kShortMaxOffset && length <= kShortMaxLength;
}

}  // namespace dumfr::stream_format
