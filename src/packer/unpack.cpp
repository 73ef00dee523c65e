// Decoder of the packed stream.
//
// Layout: "JC", unpacked size (u32 LE), checksum (u32 LE, 0 = not verified), then 32-bit LE
// words whose bits are read from bit 31 down. Tokens:
//   1 v                      literal of literal-width bits, plus the literal base
//   01 gamma(2) gamma(L)     repeat match: L bytes from the last offset
//   01 gamma(h+3) low gamma(n)  normal match, offset h * 2^lowbits + low, length n + adjust
//   000 ooooooo ll           short match of l + 2 bytes at offset o (o != 0)
//   000 0000000 00           end of stream
//   000 0000000 ll wwww..    low-bit width := next l + 3 bits
//   001 0001                 one zero byte
//   001 vvvv                 one byte from offset v - 1 (v = 2..15)
//   001 0000 1 {256 bytes, more-bit}  raw blocks
//   001 0000 0 1 / 0 bbbbbbbb         literal width 8 base 0 / width 7 base b
// Gamma: value starts at 1; repeatedly one data bit then one continuation bit.
#include <cstring>

#include "packer/packer.h"

namespace dumfr {

namespace {

uint32_t LoadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Length added to the gamma-coded n of a normal match, by offset.
uint32_t LengthAdjust(uint64_t offset) {
    if (offset < 0x80) {
        return 4;
    }
    if (offset < 0x27F) {
        return 0;
    }
    if (offset < 0x37FF) {
        return 1;
    }
    if (offset < 0x10000) {
        return 2;
    }
    return 3;
}

// What the top 8 bits of the reader mean to a gamma value: the number of pairs up to and
// including the first one whose continuation bit is 0 (0 when all four go on), and their data
// bits.
struct GammaStep {
    uint8_t pairs;
    uint8_t data;
};

struct GammaTable {
    GammaStep step[256];
    constexpr GammaTable() : step() {
        for (int b = 0; b < 256; ++b) {
            uint8_t data = 0;
            uint8_t pairs = 0;
            for (int i = 0; i < 4; ++i) {
                int pair = (b >> (6 - 2 * i)) & 3;
                data = uint8_t(data << 1 | pair >> 1);
                if ((pair & 1) == 0) {
                    pairs = uint8_t(i + 1);
                    break;
                }
            }
            step[b] = GammaStep{pairs, data};
        }
    }
};

constexpr GammaTable kGammaSteps;

// Decodes the token stream after the header. Bits are kept left-aligned in a 64-bit buffer
// filled one 32-bit word at a time; only the word loads test the source length, and every
// byte written and every copy source is checked once per token. Gives the count produced, or
// -1 when the stream does not decode within the two buffers.
int64_t DecodeTokens(const uint8_t* source, size_t sourceLength, uint8_t* destination,
                     size_t capacity) {
    size_t in = kPackHeaderSize;
    uint64_t buffer = 0;  // unread bits from the top
    int count = 0;        // number of unread bits in buffer
    // Past the end of the source the reader loads zero words, which lead to an end token at
    // once. They are the last `phantom` bits of the buffer; using any of them is a failure.
    int phantom = 0;
    auto refill = [&]() {
        uint32_t word = 0;
        if (in <= sourceLength && sourceLength - in >= 4) {
            word = LoadLe32(source + in);
            in += 4;
        } else {
            phantom += 32;
        }
        buffer |= uint64_t(word) << (32 - count);
        count += 32;
    };
    // 1 <= n <= 32
    auto readBits = [&](int n) -> uint32_t {
        if (count < n) {
            refill();
        }
        uint32_t value = uint32_t(buffer >> (64 - n));
        buffer <<= n;
        count -= n;
        return value;
    };
    // Four (data, continuation) pairs at a time. Gives 0 for a value beyond 32 bits, which
    // no valid stream holds.
    auto readGamma = [&]() -> uint64_t {
        uint64_t value = 1;
        for (;;) {
            if (count < 8) {
                refill();
            }
            GammaStep step = kGammaSteps.step[buffer >> 56];
            int pairs = step.pairs == 0 ? 4 : step.pairs;
            buffer <<= 2 * pairs;
            count -= 2 * pairs;
            value = (value << pairs) | step.data;
            if (value > 0xFFFFFFFFu) {
                return 0;
            }
            if (step.pairs != 0) {
                return value;
            }
        }
    };

    size_t out = 0;
    uint64_t lastOffset = 1;
    uint32_t lowBits = 8;
    int literalWidth = 0;  // 0 until the first literal-width change
    uint32_t literalBase = 0;

    auto copy = [&](uint64_t offset, uint64_t length) -> bool {
        if (offset == 0 || offset > out || length > capacity - out) {
            return false;
        }
        uint8_t* to = destination + out;
        const uint8_t* from = to - offset;
        if (offset >= 8 && capacity - out >= length + 8) {
            // Whole 8-byte steps, each read at least 8 bytes behind where it writes; the
            // last step may write up to 7 bytes beyond the copy, inside the capacity.
            for (uint64_t i = 0; i < length; i += 8) {
                uint64_t chunk;
                std::memcpy(&chunk, from + i, 8);
                std::memcpy(to + i, &chunk, 8);
            }
        } else if (offset >= length) {
            std::memcpy(to, from, length);
        } else if (offset == 1) {
            std::memset(to, *from, length);
        } else {
            for (uint64_t i = 0; i < length; ++i) {
                to[i] = from[i];
            }
        }
        out += length;
        return true;
    };

    for (;;) {
        // 12 bits cover every prefix with its fixed fields. A stream ends with the 12-bit end
        // token, so loading only when fewer are at hand never reads past the last word.
        if (count < 12) {
            if (count < phantom) {
                return -1;
            }
            refill();
        }
        uint64_t top = buffer;
        if (top >> 63) {
            if (literalWidth == 0 || out >= capacity) {
                return -1;
            }
            uint32_t v = uint32_t(top >> (63 - literalWidth)) & ((1u << literalWidth) - 1);
            buffer <<= literalWidth + 1;
            count -= literalWidth + 1;
            destination[out++] = uint8_t(v + literalBase);
            continue;
        }
        if (top >> 62) {
            buffer <<= 2;
            count -= 2;
            uint64_t g = readGamma();
            if (g == 0) {
                return -1;
            }
            if (g == 2) {
                uint64_t length = readGamma();
                if (length == 0 || !copy(lastOffset, length)) {
                    return -1;
                }
                continue;
            }
            uint64_t offset = ((g - 3) << lowBits) | readBits(int(lowBits));
            uint64_t n = readGamma();
            if (n == 0 || !copy(offset, n + LengthAdjust(offset))) {
                return -1;
            }
            lastOffset = offset;
            continue;
        }
        if ((top >> 61) == 0) {
            // 000 ooooooo ll
            uint32_t offset = uint32_t(top >> 54) & 0x7F;
            uint32_t code = uint32_t(top >> 52) & 3;
            buffer <<= 12;
            count -= 12;
            if (offset != 0) {
                if (!copy(offset, code + 2)) {
                    return -1;
                }
                lastOffset = offset;
                continue;
            }
            if (code == 0) {
                break;
            }
            uint32_t width = readBits(int(code) + 3);
            if (width < 1 || width > 31) {
                return -1;
            }
            lowBits = width;
            continue;
        }
        // 001 vvvv
        uint32_t v = uint32_t(top >> 57) & 0xF;
        buffer <<= 7;
        count -= 7;
        if (v == 1) {
            if (out >= capacity) {
                return -1;
            }
            destination[out++] = 0;
            continue;
        }
        if (v >= 2) {
            if (v - 1 > out || out >= capacity) {
                return -1;
            }
            destination[out] = destination[out - (v - 1)];
            ++out;
            continue;
        }
        if (readBits(1)) {
            do {
                if (capacity - out < 256) {
                    return -1;
                }
                for (int i = 0; i < 256; ++i) {
                    destination[out++] = uint8_t(readBits(8));
                }
            } while (readBits(1));
            continue;
        }
        if (readBits(1)) {
            literalWidth = 8;
            literalBase = 0;
        } else {
            literalWidth = 7;
            literalBase = readBits(8);
        }
    }
    if (count < phantom) {
        return -1;
    }
    return int64_t(out);
}

}  // namespace

uint32_t UnpackBufferChecked(const uint8_t* source, size_t sourceLength, uint8_t* destination,
                             size_t capacity) {
    if (source == nullptr || (destination == nullptr && capacity != 0) ||
        sourceLength < kPackHeaderSize || source[0] != 'J' || source[1] != 'C') {
        return 0;
    }
    uint32_t size = LoadLe32(source + 2);
    uint32_t checksum = LoadLe32(source + 6);
    if (size > capacity) {
        return 0;
    }
    int64_t produced = DecodeTokens(source, sourceLength, destination, size);
    if (produced != int64_t(size)) {
        return 0;
    }
    if (checksum != 0 && PackChecksum(destination, size) != checksum) {
        return 0;
    }
    return size;
}

uint32_t UnpackBuffer(const uint8_t* source, uint8_t* destination) {
    if (source == nullptr || destination == nullptr || source[0] != 'J' || source[1] != 'C') {
        return 0;
    }
    uint32_t size = LoadLe32(source + 2);
    uint32_t checksum = LoadLe32(source + 6);
    // A stream we made carries no length; its end token stops the reader. The destination
    // is known to hold the header's size, so nothing is written beyond it.
    int64_t produced = DecodeTokens(source, SIZE_MAX, destination, size);
    if (produced < 0) {
        return 0;
    }
    if (checksum != 0 && PackChecksum(destination, size) != checksum) {
        return 0;
    }
    return uint32_t(produced);
}

}  // namespace dumfr
