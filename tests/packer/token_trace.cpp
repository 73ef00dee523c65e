/*
 * Rebuilds the bytes of a packed stream together with the token sequence that produced them.
 * TraceStream takes prefix bits and fields from BitSource, keeps the state that later tokens
 * depend on (last offset, low-bit width, literal width and base), and records each token with the
 * same helpers that build expected sequences. A failed read is remembered in BitSource and ends
 * the main loop, so a trace can become ok only at an end token.
 */
#include "token_trace.h"

#include <sstream>

namespace dumfr::test {

namespace {

// Holds a reference to the stream, which must outlive it. Once failed_ is set it stays set.
class BitSource {
  public:
    explicit BitSource(const std::vector<uint8_t>& stream) : stream_(stream) {}

    // Bit i of the stream counts from the top bit of the first word.
    uint32_t Bit() {
        size_t word = next_ / 32;
        size_t byteAt = 10 + word * 4;
        // Bits are only served from whole 4-byte words after the 10-byte header. Past the end each
        // read gives 0 and next_ stays put, so callers must look at failed() to tell padding from
        // data.
        if (byteAt + 4 > stream_.size()) {
            failed_ = true;
            return 0;
        }
        uint32_t w = uint32_t(stream_[byteAt]) | uint32_t(stream_[byteAt + 1]) << 8 |
                     uint32_t(stream_[byteAt + 2]) << 16 | uint32_t(stream_[byteAt + 3]) << 24;
        uint32_t bit = (w >> (31 - next_ % 32)) & 1;
        ++next_;
        return bit;
    }
    uint32_t Bits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            v = v << 1 | Bit();
        }
        return v;
    }
    // Starts from an implied 1, then alternates a value bit with a continue flag, so the smallest
    // result is 2. Bits 1 1 0 0 give 3, continue, 6, stop. The 64-bit accumulator makes growth
    // past 32 bits visible.
    uint32_t Gamma() {
        uint64_t v = 1;
        do {
            v = v << 1 | Bit();
            if (v > 0xFFFFFFFFu) {
                failed_ = true;
                return 2;
            }
        } while (Bit() && !failed_);
        return uint32_t(v);
    }
    bool failed() const { return failed_; }

  private:
    const std::vector<uint8_t>& stream_;
    size_t next_ = 0;
    bool failed_ = false;
};

// Added to the coded length of a normal match. As a gamma value is at least 2, the shortest match
// is 6 bytes up to offset 127, 2 up to 638, 3 up to 14334, 4 up to 65535 and 5 beyond.
uint32_t Adjust(uint32_t offset) {
    return offset <= 127 ? 4 : offset <= 638 ? 0 : offset <= 14334 ? 1 : offset <= 65535 ? 2 : 3;
}

}  // namespace

// Every early return leaves ok false but keeps the tokens and output gathered so far. The eight
// header bytes after "JC" are not compared with the output.
Trace TraceStream(const std::vector<uint8_t>& stream) {
    Trace trace;
    if (stream.size() < 10 || stream[0] != 'J' || stream[1] != 'C') {
        return trace;
    }
    BitSource in(stream);
    // A repeat match may come before any other match; it then copies from the previous byte.
    uint32_t lastOffset = 1;
    uint32_t lowBits = 8;
    // Width 0 means no literal range has been set yet, which makes a literal malformed.
    int width = 0;
    uint32_t base = 0;
    std::vector<uint8_t>& out = trace.output;
    auto copy = [&](uint32_t offset, uint32_t length) {
        if (offset == 0 || offset > out.size() || length > (1u << 28)) {
            return false;
        }
        // One byte at a time, because source and destination may overlap: offset 1 with length 10
        // repeats the last byte ten times.
        for (uint32_t i = 0; i < length; ++i) {
            out.push_back(out[out.size() - offset]);
        }
        return true;
    };
    while (!in.failed()) {
        if (in.Bit()) {
            if (width == 0) {
                return trace;
            }
            // The sum wraps to 8 bits: base 0xF0 plus code 0x10 gives byte 0x00.
            uint8_t byte = uint8_t(in.Bits(width) + base);
            out.push_back(byte);
            trace.tokens.push_back(LiteralToken(byte));
        } else if (in.Bit()) {
            uint32_t g = in.Gamma();
            // Gamma value 2 marks a repeat, whose length takes no adjustment. From 3 up, g - 3 is
            // the high part of the offset: with 9 low bits, g = 4 and low bits 1 give 1 << 9 | 1 =
            // 513.
            if (g == 2) {
                uint32_t length = in.Gamma();
                if (!copy(lastOffset, length)) {
                    return trace;
                }
                trace.tokens.push_back(RepeatToken(lastOffset, length));
            } else {
                uint64_t offset = uint64_t(g - 3) << lowBits | in.Bits(int(lowBits));
                if (offset > 0xFFFFFFFFu) {
                    return trace;
                }
                uint32_t length = in.Gamma() + Adjust(uint32_t(offset));
                if (!copy(uint32_t(offset), length)) {
                    return trace;
                }
                lastOffset = uint32_t(offset);
                trace.tokens.push_back(NormalToken(lastOffset, length));
            }
        } else if (in.Bit() == 0) {
            uint32_t offset = in.Bits(7);
            uint32_t code = in.Bits(2);
            // Offsets 1 to 127 are short matches of 2 to 5 bytes. Offset 0 cannot be a match, so
            // its code selects the end (0) or a new low-bit width held in 4, 5 or 6 bits (1 to 3).
            if (offset != 0) {
                if (!copy(offset, code + 2)) {
                    return trace;
                }
                lastOffset = offset;
                trace.tokens.push_back(ShortToken(offset, code + 2));
            } else if (code == 0) {
                trace.tokens.push_back(EndToken());
                // The end token is all zero bits, just what reads past the end return, so a cut
                // stream can seem to end here.
                trace.ok = !in.failed();
                return trace;
            } else {
                lowBits = in.Bits(int(code) + 3);
                if (lowBits == 0 || lowBits > 31) {
                    return trace;
                }
                trace.tokens.push_back(LowBitsToken(lowBits));
            }
        } else {
            // 1 is a zero byte, 2 to 15 copy one byte from offset 1 to 14, and 0 leads to further
            // escapes. None of these changes lastOffset.
            uint32_t v = in.Bits(4);
            if (v == 1) {
                out.push_back(0);
                trace.tokens.push_back(ZeroToken());
            } else if (v >= 2) {
                if (!copy(v - 1, 1)) {
                    return trace;
                }
                trace.tokens.push_back(ByteCopyToken(v - 1));
            } else if (in.Bit()) {
                uint32_t blocks = 0;
                // A flag bit after each 256-byte block tells whether another follows. Raw bytes
                // ignore the literal width and base and leave both unchanged.
                do {
                    for (int i = 0; i < 256; ++i) {
                        out.push_back(uint8_t(in.Bits(8)));
                    }
                    ++blocks;
                } while (in.Bit() && !in.failed());
                trace.tokens.push_back(RawRunToken(blocks));
            } else if (in.Bit()) {
                width = 8;
                base = 0;
                trace.tokens.push_back(LiteralRangeToken(8, 0));
            } else {
                width = 7;
                base = in.Bits(8);
                trace.tokens.push_back(LiteralRangeToken(7, base));
            }
        }
    }
    // Reached only after a failed read, so ok is still false.
    return trace;
}

std::string Describe(const std::vector<Token>& tokens) {
    std::ostringstream s;
    for (const Token& t : tokens) {
        switch (t.kind) {
            case TokenKind::LiteralRange:
                s << "literal-range w" << t.value << " b" << t.offset;
                break;
            case TokenKind::Literal:
                s << "literal " << t.value;
                break;
            case TokenKind::ZeroByte:
                s << "zero";
                break;
            case TokenKind::ByteCopy:
                s << "byte-copy o" << t.offset;
                break;
            case TokenKind::ShortMatch:
                s << "short o" << t.offset << " l" << t.length;
                break;
            case TokenKind::RepeatMatch:
                s << "repeat o" << t.offset << " l" << t.length;
                break;
            case TokenKind::NormalMatch:
                s << "normal o" << t.offset << " l" << t.length;
                break;
            case TokenKind::LowBits:
                s << "low-bits " << t.value;
                break;
            case TokenKind::RawRun:
                s << "raw x" << t.length;
                break;
            case TokenKind::End:
                s << "end";
                break;
        }
        s << "\n";
    }
    return s.str();
}

// Fields a kind does not use stay 0 in all these helpers, since Token equality compares every
// field.
Token LiteralRangeToken(uint32_t width, uint32_t base) {
    return Token{TokenKind::LiteralRange, base, 0, width};
}
Token LiteralToken(uint8_t byte) {
    return Token{TokenKind::Literal, 0, 0, byte};
}
Token ZeroToken() {
    return Token{TokenKind::ZeroByte};
}
Token ByteCopyToken(uint32_t offset) {
    return Token{TokenKind::ByteCopy, offset};
}
Token ShortToken(uint32_t offset, uint32_t length) {
    return Token{TokenKind::ShortMatch, offset, length};
}
Token RepeatToken(uint32_t offset, uint32_t length) {
    return Token{TokenKind::RepeatMatch, offset, length};
}
Token NormalToken(uint32_t offset, uint32_t length) {
    return Token{TokenKind::NormalMatch, offset, length};
}
Token LowBitsToken(uint32_t width) {
    return Token{TokenKind::LowBits, 0, 0, width};
}
// The block count goes into length, not value; it counts blocks, not bytes.
Token RawRunToken(uint32_t blocks) {
    return Token{TokenKind::RawRun, 0, blocks};
}
Token EndToken() {
    return Token{TokenKind::End};
}

}  // namespace dumfr::test
