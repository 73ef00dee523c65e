/*
 * Computes the checksum the compressor puts into the stream header, and reads the unpacked size
 * back out of one.
 */
#include "packer/packer.h"
#include "packer/stream_format.h"

namespace dumfr {

namespace {

uint32_t LoadWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Adds the word, then XORs with the word rotated left by one, plus 1: Mix(0, 1) gives 1 ^ 3 = 2.
uint32_t Mix(uint32_t acc, uint32_t w) {
    acc += w;
    return acc ^ (((w << 1) | (w >> 31)) + 1);
}

}  // namespace

uint32_t PackChecksum(const uint8_t* data, size_t n) {
    // Without this, the tail load at n - 4 would start before the data.
    if (n < 4) {
        return 0;
    }
    uint32_t acc = 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        acc = Mix(acc, LoadWord(data + i));
    }
    // A tail of 1 to 3 bytes is covered by one last word that overlaps the one before.
    if (i < n) {
        acc = Mix(acc, LoadWord(data + n - 4));
    }
    return acc;
}

uint32_t PackedUnpackedSize(const uint8_t* source, size_t sourceLength) {
    // The length test comes first, so the header bytes exist before they are read.
    if (source == nullptr || sourceLength < kPackHeaderSize ||
        source[0] != stream_format::kMagic[0] || source[1] != stream_format::kMagic[1]) {
        return 0;
    }
    return LoadWord(source + stream_format::kSizeOffset);
}

}  // namespace dumfr
