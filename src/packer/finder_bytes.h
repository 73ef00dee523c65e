// The byte comparisons of the match finder: loads, common prefixes and the looks at the data
// that choose between its ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "packer/simd.h"

namespace dumfr::pack_detail {

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The 2-byte key at p.
inline uint32_t Key2(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

// The last byte equal to `value` among the `size` bytes from `from`, or nullptr: glibc's
// memrchr where there is one, else the same search 16 bytes at a time from the end.
inline const void* LastByte(const uint8_t* from, uint8_t value, size_t size) {
#if defined(__GLIBC__)
    return memrchr(from, value, size);
#else
    const uint8_t* p = from + size;
#if DUMFR_PACKER_SSE2
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    while (p - from >= 16) {
        p -= 16;
        const int mask = _mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), wanted));
        if (mask != 0) {
            return p + (31 - __builtin_clz(static_cast<unsigned>(mask)));
        }
    }
#endif
    while (p > from) {
        if (*--p == value) {
            return p;
        }
    }
    return nullptr;
#endif
}

// Length of the common prefix of a and b, at most limit. b lies after a, and when 8 bytes
// from b are inside the source (b + 8 <= end) a short limit is served by one word.
inline uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t limit,
                             const uint8_t* end = nullptr) {
    if (limit < 8 && end != nullptr && end - b >= 8) {
        uint64_t x = Load64(a) ^ Load64(b);
        uint32_t n = x == 0 ? 8 : uint32_t(__builtin_ctzll(x)) / 8;
        return n < limit ? n : limit;
    }
    uint32_t n = 0;
    // Most nodes differ within their first word; longer matches go on 16 bytes at a time
    // where the processor compares that many at once, else 8.
    if (limit >= 8) {
        uint64_t x = Load64(a) ^ Load64(b);
        if (x != 0) {
            return uint32_t(__builtin_ctzll(x)) / 8;
        }
        n = 8;
    }
#if DUMFR_PACKER_SSE2
    while (n + 16 <= limit) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + n));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n));
        uint32_t differ = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) ^ 0xFFFFu;
        if (differ != 0) {
            return n + uint32_t(__builtin_ctz(differ));
        }
        n += 16;
    }
#endif
    while (n + 8 <= limit) {
        uint64_t x = Load64(a + n) ^ Load64(b + n);
        if (x != 0) {
            return n + uint32_t(__builtin_ctzll(x)) / 8;
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n]) {
        ++n;
    }
    return n;
}

// Whether a and b share their first `want` bytes (CommonLength(a, b, want, end) == want),
// with the same bounds. A node that fails mostly fails in its first or its last word: on a
// chain of a key the first bytes are equal and the last differ, on the chain of a key farther
// into the query it is the other way round; so those two words are compared first, without a
// branch between them, and the middle only when both agree.
inline bool SharesPrefix(const uint8_t* a, const uint8_t* b, uint32_t want, const uint8_t* end) {
    if (want < 8) {
        return CommonLength(a, b, want, end) == want;
    }
    uint64_t x = (Load64(a) ^ Load64(b)) | (Load64(a + want - 8) ^ Load64(b + want - 8));
    if (x != 0) {
        return false;
    }
    return want <= 16 || CommonLength(a + 8, b + 8, want - 16) == want - 16;
}

// The length extension reaches from `required` when nothing differs: 4-byte groups while
// below m - 4. A node's length is then min(common prefix, this).
inline uint32_t ExtensionLimit(uint32_t required, uint32_t m) {
    if (m < 4 || required >= m - 4) {
        return required;
    }
    return required + (m - 4 - required + 3) / 4 * 4;
}

// Keys of up to 8 bytes as a little-endian word: the mask of the first n bytes.
constexpr uint64_t KeyMask(uint32_t n) {
    return n >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * n)) - 1;
}

// How many of the bytes 1 .. n - 1 of the n bytes at `at` (n is 8 or 12) differ from the byte
// before them; reads the byte after the n too.
inline uint32_t ChangesWithin(const uint8_t* at, uint32_t n) {
    // One bit a byte that differs, added up by a multiplication into the top byte.
    auto count = [](uint64_t x) {
        x |= x >> 4;
        x |= x >> 2;
        x |= x >> 1;
        return uint32_t(((x & 0x0101010101010101ull) * 0x0101010101010101ull) >> 56);
    };
    uint64_t x = (Load64(at) ^ Load64(at + 1)) & (n >= 9 ? ~uint64_t(0) : KeyMask(n - 1));
    uint32_t changes = count(x);
    if (n > 9) {
        uint32_t y;
        uint32_t z;
        std::memcpy(&y, at + 8, 4);
        std::memcpy(&z, at + 9, 4);
        changes += count((y ^ z) & ((uint64_t(1) << (8 * (n - 9))) - 1));
    }
    return changes;
}

// The chains of keys of n bytes at every distance d from 0 to `shift` into the query list the
// nodes that share shift + n bytes with it (each d bytes before a position), in the same order.
// On data of runs of a few values those keys that hold more changes of byte (whole runs of an
// exact length) are far rarer: of runs of 6 to 16 bytes taking turns, a key across two runs
// recurs at nearly every end of a run of its first byte, one that holds a whole run at about one
// in eleven of them.
// Gives the nearest d below `shift` whose key holds the most changes when the key at `shift`
// holds few, else `shift`. Reads the byte after shift + n.
inline uint32_t ShiftWithMostChanges(const uint8_t* here, uint32_t n, uint32_t shift) {
    constexpr uint32_t kFewChanges = 3;
    constexpr uint32_t kShiftsLooked = 48;
    uint32_t most = ChangesWithin(here + shift, n);
    if (most > kFewChanges) {
        return shift;
    }
    uint32_t chosen = shift;
    uint32_t lowest = shift > kShiftsLooked ? shift - kShiftsLooked : 0;
    // One byte nearer, the key gains the change at its first byte and loses the one after its
    // last.
    uint32_t changes = most;
    for (uint32_t d = shift; d-- > lowest;) {
        changes += uint32_t(here[d] != here[d + 1]);
        changes -= uint32_t(here[d + n - 1] != here[d + n]);
        if (changes > most) {
            most = changes;
            chosen = d;
        }
    }
    return chosen;
}

// What a copy of `length` bytes from offset `start` of class c costs, or kRuledOut when c

// Whether most of up to 16 stretches of 256 bytes spread over the source hold more than 128
// distinct bytes, as noise and packed data do (about 160) and text and code do not (30 to
// 120). Sources below 1 KiB are taken as not.
inline bool MostlyNoise(const uint8_t* source, uint32_t length) {
    constexpr uint32_t kStretch = 256;
    if (length < 1024) {
        return false;
    }
    uint32_t count = length / kStretch < 16 ? length / kStretch : 16;
    uint32_t noisy = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* at = source + uint64_t(length - kStretch) * i / (count - 1);
        uint64_t seen[4] = {};
        for (uint32_t k = 0; k < kStretch; ++k) {
            seen[at[k] >> 6] |= uint64_t(1) << (at[k] & 63);
        }
        int distinct = __builtin_popcountll(seen[0]) + __builtin_popcountll(seen[1]) +
                       __builtin_popcountll(seen[2]) + __builtin_popcountll(seen[3]);
        noisy += distinct > 128 ? 1 : 0;
    }
    return noisy * 2 >= count;
}

}  // namespace dumfr::pack_detail
