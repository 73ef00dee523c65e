// Packed streams written by hand, token by token, for tests of the decoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "packer/packer.h"

namespace dumfr::test {

// Writes tokens bit by bit, top bit of each word first.
class StreamBuilder {
  public:
    // Takes the lowest count bits of value, highest of them first; count may be 0 to 32.
    StreamBuilder& Bits(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            bits_.push_back((value >> i) & 1);
        }
        return *this;
    }
    // The top bit is implied. Each lower bit is followed by 1 if more come and 0 after the last,
    // so 5 (binary 101) becomes 01 10. The value must be at least 2: 1 would write nothing, and 0
    // has no top bit to find.
    StreamBuilder& Gamma(uint32_t value) {
        int top = 31;
        while (!((value >> top) & 1)) {
            --top;
        }
        for (int i = top - 1; i >= 0; --i) {
            Bits((value >> i) & 1, 1).Bits(i > 0 ? 1 : 0, 1);
        }
        return *this;
    }
    StreamBuilder& Width8() { return Bits(0b001000001, 9); }
    StreamBuilder& Width7(uint8_t base) { return Bits(0b00100000, 8).Bits(0, 1).Bits(base, 8); }
    StreamBuilder& Literal8(uint8_t b) { return Bits(1, 1).Bits(b, 8); }
    StreamBuilder& Literal7(uint8_t v) { return Bits(1, 1).Bits(v, 7); }
    // Offsets run from 1 to 127 and lengths from 2 to 5. Offset 0 is taken: the same ten zero bits
    // open LowBits and End.
    StreamBuilder& Short(uint32_t offset, uint32_t length) {
        return Bits(0, 3).Bits(offset, 7).Bits(length - 2, 2);
    }
    StreamBuilder& Repeat(uint32_t length) { return Bits(0b01, 2).Gamma(2).Gamma(length); }
    // Adding 3 leaves the gamma value 2 free to mark Repeat. lowBits has to match the width last
    // set by LowBits. Offset 300 with 8 bits gives gamma 4 and low bits 44.
    StreamBuilder& Normal(uint32_t offset, uint32_t n, uint32_t lowBits = 8) {
        return Bits(0b01, 2)
            .Gamma((offset >> lowBits) + 3)
            .Bits(offset & ((1u << lowBits) - 1), int(lowBits))
            .Gamma(n);
    }
    // Offsets 1 to 14 become 2 to 15, as 1 is the Zero token and 0 opens the width and raw tokens.
    StreamBuilder& ByteCopy(uint32_t offset) { return Bits(0b001, 3).Bits(offset + 1, 4); }
    StreamBuilder& Zero() { return Bits(0b0010001, 7); }
    StreamBuilder& LowBits(uint32_t code, uint32_t width) {
        return Bits(0, 10).Bits(code, 2).Bits(width, int(code) + 3);
    }
    // Raw blocks of the bytes given (a multiple of 256).
    StreamBuilder& Raw(const std::vector<uint8_t>& bytes) {
        Bits(0b00100001, 8);
        for (size_t i = 0; i < bytes.size(); ++i) {
            Bits(bytes[i], 8);
            if (i % 256 == 255) {
                Bits(i + 1 < bytes.size() ? 1 : 0, 1);
            }
        }
        return *this;
    }
    StreamBuilder& End() { return Bits(0, 12); }

    // Header with the given size and checksum, then the words.
    std::vector<uint8_t> Finish(uint32_t size, uint32_t checksum) const {
        // Words are filled from the top bit but stored low byte first. Zero bits pad the last
        // word, and 12 or more of them would read as an end token.
        std::vector<uint8_t> out = {'J', 'C'};
        for (uint32_t v : {size, checksum}) {
            for (int i = 0; i < 4; ++i) {
                out.push_back(uint8_t(v >> (8 * i)));
            }
        }
        for (size_t w = 0; w < bits_.size(); w += 32) {
            uint32_t word = 0;
            for (size_t i = 0; i < 32; ++i) {
                word = word << 1 | (w + i < bits_.size() ? bits_[w + i] : 0);
            }
            for (int i = 0; i < 4; ++i) {
                out.push_back(uint8_t(word >> (8 * i)));
            }
        }
        return out;
    }
    // Header naming the expected data with its checksum.
    std::vector<uint8_t> Finish(const std::vector<uint8_t>& expected) const {
        return Finish(uint32_t(expected.size()), PackChecksum(expected.data(), expected.size()));
    }

  private:
    std::vector<int> bits_;
};

}  // namespace dumfr::test
