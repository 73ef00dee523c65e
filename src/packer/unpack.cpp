// Decoder of the packed stream; the layout is told in stream_format.h.
#include <cstring>
#include <new>
#include <vector>

#include "packer/packer.h"
#include "packer/stream_format.h"

namespace dumfr {

namespace {

uint32_t LoadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

namespace sf = stream_format;
static_assert(kPackHeaderSize == sf::kHeaderSize);
using sf::LengthAdjust;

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
// byte written and every copy source is checked once per token. Gives the count produced,
// kDamaged when the stream does not decode within the source, or kFull when it would write
// beyond the capacity (up to there the stream was sound). Without kWrite nothing is written
// and destination is not used: the same checks tell what the stream would produce.
constexpr int64_t kDamaged = -1;
constexpr int64_t kFull = -2;

constexpr size_t kFirstGrowingCapacity = size_t(1) << 16;

template <bool kWrite = true>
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
    uint64_t lastOffset = sf::kInitialLastOffset;
    uint32_t lowBits = sf::kInitialLowBits;
    int literalWidth = 0;  // 0 until the first literal-width change
    uint32_t literalBase = 0;

    // Gives 0 when done, else kDamaged or kFull.
    auto copy = [&](uint64_t offset, uint64_t length) -> int64_t {
        if (offset == 0 || offset > out) {
            return kDamaged;
        }
        if (length > capacity - out) {
            return kFull;
        }
        if constexpr (!kWrite) {
            out += length;
            return 0;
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
        return 0;
    };

    for (;;) {
        // 12 bits cover every prefix with its fixed fields. A stream ends with the 12-bit end
        // token, so loading only when fewer are at hand never reads past the last word.
        if (count < sf::kShortTokenBits) {
            if (count < phantom) {
                return kDamaged;
            }
            refill();
        }
        uint64_t top = buffer;
        if ((top >> (64 - sf::kLiteralPrefix.count)) == sf::kLiteralPrefix.value) {
            if (literalWidth == 0) {
                return kDamaged;
            }
            if (out >= capacity) {
                return kFull;
            }
            uint32_t v = uint32_t(top >> (64 - sf::kLiteralPrefix.count - literalWidth)) &
                         ((1u << literalWidth) - 1);
            buffer <<= sf::kLiteralPrefix.count + literalWidth;
            count -= sf::kLiteralPrefix.count + literalWidth;
            if constexpr (kWrite) {
                destination[out] = uint8_t(v + literalBase);
            }
            ++out;
            continue;
        }
        if ((top >> (64 - sf::kMatchPrefix.count)) == sf::kMatchPrefix.value) {
            buffer <<= sf::kMatchPrefix.count;
            count -= sf::kMatchPrefix.count;
            uint64_t g = readGamma();
            if (g == 0) {
                return kDamaged;
            }
            if (g == sf::kRepeatGamma) {
                uint64_t length = readGamma();
                if (length == 0) {
                    return kDamaged;
                }
                if (int64_t failed = copy(lastOffset, length)) {
                    return failed;
                }
                continue;
            }
            uint64_t offset = ((g - sf::kHighPartBias) << lowBits) | readBits(int(lowBits));
            uint64_t n = readGamma();
            if (n == 0) {
                return kDamaged;
            }
            if (int64_t failed = copy(offset, n + LengthAdjust(offset))) {
                return failed;
            }
            lastOffset = offset;
            continue;
        }
        if ((top >> (64 - sf::kShortPrefix.count)) == sf::kShortPrefix.value) {
            constexpr int kOffsetShift = 64 - sf::kShortPrefix.count - sf::kShortOffsetBits;
            constexpr int kCodeShift = kOffsetShift - sf::kShortLengthBits;
            uint32_t offset = uint32_t(top >> kOffsetShift) & sf::kShortMaxOffset;
            uint32_t code = uint32_t(top >> kCodeShift) & ((1u << sf::kShortLengthBits) - 1);
            buffer <<= sf::kShortTokenBits;
            count -= sf::kShortTokenBits;
            if (offset != 0) {
                if (int64_t failed = copy(offset, code + sf::kShortMinLength)) {
                    return failed;
                }
                lastOffset = offset;
                continue;
            }
            if (code == sf::kEndCode) {
                break;
            }
            uint32_t width = readBits(int(code) + sf::kLowBitsWidthBase);
            if (width < 1 || width > 31) {
                return kDamaged;
            }
            lowBits = width;
            continue;
        }
        // Four-bit token.
        constexpr int kNibbleShift = 64 - sf::kNibbleTokenBits;
        uint32_t v = uint32_t(top >> kNibbleShift) & ((1u << sf::kNibbleBits) - 1);
        buffer <<= sf::kNibbleTokenBits;
        count -= sf::kNibbleTokenBits;
        if (v == sf::kNibbleZeroByte) {
            if (out >= capacity) {
                return kFull;
            }
            if constexpr (kWrite) {
                destination[out] = 0;
            }
            ++out;
            continue;
        }
        if (v != sf::kNibbleEscape) {
            if (v - 1 > out) {
                return kDamaged;
            }
            if (out >= capacity) {
                return kFull;
            }
            if constexpr (kWrite) {
                destination[out] = destination[out - (v - 1)];
            }
            ++out;
            continue;
        }
        if (readBits(1) == sf::kEscapeRaw.value) {
            do {
                if (capacity - out < sf::kRawBlockSize) {
                    return kFull;
                }
                for (uint32_t i = 0; i < sf::kRawBlockSize; ++i) {
                    uint8_t byte = uint8_t(readBits(sf::kRawByteBits));
                    if constexpr (kWrite) {
                        destination[out] = byte;
                    }
                    ++out;
                }
            } while (readBits(1) == sf::kRawBlockFollows.value);
            continue;
        }
        if (readBits(1) == sf::kLiteralWidth8.value) {
            literalWidth = 8;
            literalBase = 0;
        } else {
            literalWidth = 7;
            literalBase = readBits(sf::kLiteralBaseBits);
        }
    }
    if (count < phantom) {
        return kDamaged;
    }
    return int64_t(out);
}

}  // namespace

uint32_t UnpackBufferChecked(const uint8_t* source, size_t sourceLength, uint8_t* destination,
                             size_t capacity) {
    if (source == nullptr || (destination == nullptr && capacity != 0) ||
        sourceLength < kPackHeaderSize || source[0] != sf::kMagic[0] ||
        source[1] != sf::kMagic[1]) {
        return 0;
    }
    uint32_t size = LoadLe32(source + sf::kSizeOffset);
    uint32_t checksum = LoadLe32(source + sf::kChecksumOffset);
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

int64_t UnpackedCount(const uint8_t* source, size_t sourceLength, size_t most) {
    if (source == nullptr || sourceLength < kPackHeaderSize || source[0] != sf::kMagic[0] ||
        source[1] != sf::kMagic[1]) {
        return -1;
    }
    const int64_t produced = DecodeTokens<false>(source, sourceLength, nullptr, most);
    return produced >= 0 ? produced : -1;
}

UnpackStatus UnpackBufferGrowing(const uint8_t* source, size_t sourceLength,
                                 const UnpackReserve& reserve, uint32_t& size) {
    size = 0;
    if (source == nullptr || sourceLength < kPackHeaderSize || source[0] != sf::kMagic[0] ||
        source[1] != sf::kMagic[1]) {
        return UnpackStatus::Damaged;
    }
    uint32_t claimed = LoadLe32(source + sf::kSizeOffset);
    uint32_t checksum = LoadLe32(source + sf::kChecksumOffset);
    // Most streams fit at once: few data pack to less than an eighth.
    size_t capacity = (sourceLength - kPackHeaderSize) * 8;
    capacity = capacity < kFirstGrowingCapacity ? kFirstGrowingCapacity : capacity;
    for (;;) {
        capacity = capacity < claimed ? capacity : claimed;
        uint8_t* destination = reserve(capacity == 0 ? 1 : capacity);
        if (destination == nullptr) {
            return UnpackStatus::OutOfMemory;
        }
        int64_t produced = DecodeTokens(source, sourceLength, destination, capacity);
        if (produced == kFull && capacity < claimed) {
            // The stream fills the first buffer: it is gone through once without output, which
            // costs no memory and little time, and only a stream that really produces the
            // header's size gets a buffer of that size.
            if (DecodeTokens<false>(source, sourceLength, nullptr, claimed) != int64_t(claimed)) {
                return UnpackStatus::Damaged;
            }
            capacity = claimed;
            continue;
        }
        if (produced != int64_t(claimed) ||
            (checksum != 0 && PackChecksum(destination, claimed) != checksum)) {
            return UnpackStatus::Damaged;
        }
        size = claimed;
        return UnpackStatus::Unpacked;
    }
}

UnpackStatus UnpackToVector(const uint8_t* source, size_t sourceLength,
                            std::vector<uint8_t>& data) {
    auto reserve = [&data](size_t n) -> uint8_t* {
        // The last buffer's contents are not needed: release it before taking the next.
        data.clear();
        data.shrink_to_fit();
        try {
            data.resize(n);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        return data.data();
    };
    uint32_t size = 0;
    UnpackStatus status = UnpackBufferGrowing(source, sourceLength, reserve, size);
    data.resize(status == UnpackStatus::Unpacked ? size : 0);
    return status;
}

}  // namespace dumfr
