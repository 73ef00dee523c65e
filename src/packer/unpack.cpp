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

// Decodes the token stream after the header. Every read of a source word, every byte written
// and every copy source is bounds-checked; the bit register itself needs no counter. Gives
// the count produced, or -1 when the stream does not decode within the two buffers.
int64_t DecodeTokens(const uint8_t* source, size_t sourceLength, uint8_t* destination,
                     size_t capacity) {
    size_t in = kPackHeaderSize;
    bool overrun = false;
    // Past the end of the source the reader yields zero bits: they lead to an end token at
    // once, and the overrun flag turns that end into a failure.
    uint32_t bits = 0x80000000u;
    auto readBit = [&]() -> uint32_t {
        uint32_t bit = bits >> 31;
        bits <<= 1;
        if (bits == 0) {
            uint32_t word = 0;
            if (in <= sourceLength && sourceLength - in >= 4) {
                word = LoadLe32(source + in);
                in += 4;
            } else {
                overrun = true;
            }
            bit = word >> 31;
            bits = (word << 1) | 1;
        }
        return bit;
    };
    auto readBits = [&](int count) -> uint32_t {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            value = (value << 1) | readBit();
        }
        return value;
    };
    // Gives 0 for a value beyond 32 bits, which no valid stream holds.
    auto readGamma = [&]() -> uint64_t {
        uint64_t value = 1;
        do {
            value = (value << 1) | readBit();
            if (value > 0xFFFFFFFFu) {
                return 0;
            }
        } while (readBit());
        return value;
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
        if (offset >= length) {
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
        if (overrun) {
            return -1;
        }
        if (readBit()) {
            if (literalWidth == 0 || out >= capacity) {
                return -1;
            }
            destination[out++] = uint8_t(readBits(literalWidth) + literalBase);
            continue;
        }
        if (readBit()) {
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
        if (readBit() == 0) {
            uint32_t offset = readBits(7);
            uint32_t code = readBits(2);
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
        uint32_t v = readBits(4);
        if (v == 1) {
            if (out >= capacity) {
                return -1;
            }
            destination[out++] = 0;
            continue;
        }
        if (v >= 2) {
            if (!copy(v - 1, 1)) {
                return -1;
            }
            continue;
        }
        if (readBit()) {
            do {
                if (capacity - out < 256) {
                    return -1;
                }
                for (int i = 0; i < 256; ++i) {
                    destination[out++] = uint8_t(readBits(8));
                }
            } while (readBit());
            continue;
        }
        if (readBit()) {
            literalWidth = 8;
            literalBase = 0;
        } else {
            literalWidth = 7;
            literalBase = readBits(8);
        }
    }
    if (overrun) {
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
