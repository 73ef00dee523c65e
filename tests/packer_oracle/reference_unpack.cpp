/*
 * Decodes a packed stream token by token, noting for each token the output position where it
 * began. ReferenceUnpack reads the header itself, then takes bits from a BitReader. The first bits
 * choose the token: 1 is a literal, 01 a repeat or normal match, 001 a single byte, raw blocks or
 * a literal width, and 000 a short match, a new low-bit width or the end. The last offset, the
 * low-bit width and the literal width and base carry over between tokens. A failed check throws
 * Damaged, which ends decoding but leaves the tokens met so far in the result.
 */
#include "reference_unpack.h"

#include "reference_pack.h"

namespace dumfr::oracle {
namespace {

// Thrown by BitReader and by ReferenceUnpack, and caught in the latter, so callers see a failed
// check as ok == false with a message, not as an exception.
struct Damaged {
    std::string why;
};

class BitReader {
  public:
    BitReader(const uint8_t* stream, size_t length) : stream_(stream), length_(length) {}

    // The lowest set bit of reg_ is a marker, not data. When the shift leaves zero, the bit just
    // taken was that marker, so out is replaced by the top bit of the next little-endian word, and
    // a new marker goes in below its other 31 bits.
    uint32_t Bit() {
        uint32_t out = reg_ >> 31;
        reg_ <<= 1;
        if (reg_ != 0)
            return out;
        if (at_ + 4 > length_)
            throw Damaged{"read past the end of the stream"};
        uint32_t word = uint32_t{stream_[at_]} | uint32_t{stream_[at_ + 1]} << 8 |
                        uint32_t{stream_[at_ + 2]} << 16 | uint32_t{stream_[at_ + 3]} << 24;
        at_ += 4;
        out = word >> 31;
        reg_ = (word << 1) | 1;
        return out;
    }

    uint32_t Bits(uint32_t count) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < count; ++i)
            v = (v << 1) | Bit();
        return v;
    }

    // Data bits and continue bits alternate below an implied leading 1: bits 0 0 give 2, 1 0 give
    // 3, and 0 1 1 0 give 5. The result is therefore at least 2.
    uint32_t Gamma() {
        uint32_t v = 1;
        do {
            // Another doubling would push the top bit out of the 32-bit value.
            if (v >> 31)
                throw Damaged{"gamma value too long"};
            v = 2 * v + Bit();
        } while (Bit());
        return v;
    }

    // Bits of the current word not yet read, all of which must be zero after the end token.
    bool RestIsZero() const { return (reg_ & (reg_ - 1)) == 0; }
    size_t Position() const { return at_; }

  private:
    const uint8_t* stream_;
    size_t length_;
    size_t at_ = 10;
    // Holds the marker alone, so the first Bit() loads the word right after the 10-byte header.
    uint32_t reg_ = 0x80000000u;
};

}  // namespace

std::string Describe(const Token& t) {
    switch (t.kind) {
        case TokenKind::LiteralWidth:
            return t.value == 8 ? "width8" : "width7/" + std::to_string(t.base);
        case TokenKind::Literal:
            return "lit" + std::to_string(t.value);
        case TokenKind::ZeroByte:
            return "zero";
        case TokenKind::NearCopy:
            return "near" + std::to_string(t.offset);
        case TokenKind::ShortMatch:
            return "short" + std::to_string(t.offset) + "x" + std::to_string(t.length);
        case TokenKind::RepeatMatch:
            return "repeat" + std::to_string(t.offset) + "x" + std::to_string(t.length);
        case TokenKind::NormalMatch:
            return "match" + std::to_string(t.offset) + "x" + std::to_string(t.length);
        case TokenKind::LowWidth:
            return "low" + std::to_string(t.value);
        case TokenKind::RawBlock:
            return "raw";
        case TokenKind::End:
            return "end";
    }
    return "?";
}

std::string Describe(const std::vector<Token>& tokens) {
    std::string s;
    for (const Token& t : tokens) {
        if (!s.empty())
            s += ' ';
        s += Describe(t);
    }
    return s;
}

DecodedStream ReferenceUnpack(const uint8_t* stream, size_t length) {
    DecodedStream d;
    try {
        if (length < 10 || stream[0] != 'J' || stream[1] != 'C')
            throw Damaged{"no header"};
        auto field = [&](size_t at) {
            return uint32_t{stream[at]} | uint32_t{stream[at + 1]} << 8 |
                   uint32_t{stream[at + 2]} << 16 | uint32_t{stream[at + 3]} << 24;
        };
        d.unpackedSize = field(2);
        d.checksumField = field(6);
        if ((length - 10) % 4 != 0)
            throw Damaged{"length not 10 plus whole words"};

        BitReader in(stream, length);
        auto& out = d.data;
        out.reserve(d.unpackedSize);
        uint32_t lastOffset = 1;
        uint32_t lowWidth = 8;
        int literalWidth = 0;
        uint32_t literalBase = 0;
        // Goes byte by byte because count may exceed offset: a copy of 4998 bytes at offset 1
        // spreads the one byte before it. Both checks come before the first write.
        auto copy = [&](uint32_t offset, uint32_t count) {
            if (offset == 0 || offset > out.size())
                throw Damaged{"copy from before the start"};
            if (out.size() + count > d.unpackedSize)
                throw Damaged{"more bytes than the size"};
            for (uint32_t i = 0; i < count; ++i)
                out.push_back(out[out.size() - offset]);
        };
        // Output size before the current token. emit runs after the token's bytes are written, so
        // it cannot take the position from out itself.
        uint32_t start = 0;
        auto emit = [&](Token t) {
            t.position = start;
            d.tokens.push_back(t);
        };
        auto put = [&](uint8_t byte) {
            if (out.size() + 1 > d.unpackedSize)
                throw Damaged{"more bytes than the size"};
            out.push_back(byte);
        };

        for (;;) {
            start = static_cast<uint32_t>(out.size());
            if (in.Bit()) {
                if (literalWidth == 0)
                    throw Damaged{"literal before a literal width"};
                uint32_t v = in.Bits(literalWidth);
                // With width 7 and base 97, a stored 1 gives 98, the letter b.
                put(static_cast<uint8_t>(v + literalBase));
                emit({TokenKind::Literal, 0, 1, out.back()});
            } else if (in.Bit()) {
                uint32_t g = in.Gamma();
                // Gamma never gives less than 2, so 2 is free to mean the last offset again, and
                // the high part of a new offset is stored plus 3. The length of a repeat gets no
                // adjustment.
                if (g == 2) {
                    uint32_t n = in.Gamma();
                    copy(lastOffset, n);
                    emit({TokenKind::RepeatMatch, lastOffset, n});
                } else {
                    uint32_t high = g - 3;
                    // With 8 low bits, offset 300 has high part 1 and low part 44, so g is 4. The
                    // 64-bit shift finds high parts that would not fit a 32-bit offset.
                    if (lowWidth < 32 && (uint64_t{high} << lowWidth) >> 32)
                        throw Damaged{"offset too large"};
                    uint32_t offset = (high << lowWidth) | in.Bits(lowWidth);
                    uint32_t n = in.Gamma() + LengthAdjustment(offset);
                    copy(offset, n);
                    lastOffset = offset;
                    emit({TokenKind::NormalMatch, offset, n});
                }
            } else if (in.Bit()) {
                uint32_t v = in.Bits(4);
                if (v == 1) {
                    put(0);
                    emit({TokenKind::ZeroByte, 0, 1});
                } else if (v >= 2) {
                    // A one-byte copy leaves lastOffset alone, unlike short and normal matches.
                    copy(v - 1, 1);
                    emit({TokenKind::NearCopy, v - 1, 1});
                } else if (in.Bit()) {
                    // A bit after each block tells whether another follows. start moves along so
                    // that each block is listed at its own position.
                    do {
                        start = static_cast<uint32_t>(out.size());
                        for (int i = 0; i < 256; ++i)
                            put(static_cast<uint8_t>(in.Bits(8)));
                        emit({TokenKind::RawBlock, 0, 256});
                    } while (in.Bit());
                } else if (in.Bit()) {
                    literalWidth = 8;
                    literalBase = 0;
                    emit({TokenKind::LiteralWidth, 0, 0, 8, 0});
                } else {
                    literalWidth = 7;
                    literalBase = in.Bits(8);
                    emit({TokenKind::LiteralWidth, 0, 0, 7, literalBase});
                }
            } else {
                uint32_t o = in.Bits(7);
                uint32_t l = in.Bits(2);
                // Offset 0 cannot be a copy, so it serves as an escape: length bits of 0 end the
                // stream, and 1 to 3 announce a new low-bit width held in 4 to 6 bits. Six bits
                // reach 63, hence the range check below.
                if (o != 0) {
                    copy(o, l + 2);
                    lastOffset = o;
                    emit({TokenKind::ShortMatch, o, l + 2});
                } else if (l == 0) {
                    emit({TokenKind::End});
                    break;
                } else {
                    lowWidth = in.Bits(l + 3);
                    if (lowWidth == 0 || lowWidth > 31)
                        throw Damaged{"low-bit width out of range"};
                    emit({TokenKind::LowWidth, 0, 0, lowWidth});
                }
            }
        }
        if (!in.RestIsZero())
            throw Damaged{"bits after the end token are not zero"};
        d.bytesRead = in.Position();
        if (d.bytesRead != length)
            throw Damaged{"words after the end token"};
        if (out.size() != d.unpackedSize)
            throw Damaged{"fewer bytes than the size"};
        uint32_t sum = ReferenceChecksum(out.data(), out.size());
        // A field of 0 counts as no checksum, so nothing is compared then.
        if (d.checksumField != 0 && d.checksumField != sum)
            throw Damaged{"checksum mismatch"};
        d.ok = true;
    } catch (const Damaged& e) {
        d.error = e.why;
    }
    return d;
}

// The stored code is at least 2, so the shortest normal match is 6 bytes up to offset 127, 2 up to
// 638, 3 up to 14334, 4 up to 65535 and 5 beyond.
uint32_t LengthAdjustment(uint32_t offset) {
    if (offset <= 0x7F)
        return 4;
    if (offset <= 0x27E)
        return 0;
    if (offset <= 0x37FE)
        return 1;
    if (offset <= 0xFFFF)
        return 2;
    return 3;
}

}  // namespace dumfr::oracle
