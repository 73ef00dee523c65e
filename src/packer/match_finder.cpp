#include "packer/match_finder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dumfr::pack_detail {

namespace {

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The last byte equal to `value` among the `size` bytes from `from`, or nullptr: glibc's
// memrchr where there is one, else the same search 16 bytes at a time from the end.
inline const void* LastByte(const uint8_t* from, uint8_t value, size_t size) {
#if defined(__GLIBC__)
    return memrchr(from, value, size);
#else
    const uint8_t* p = from + size;
#if defined(__SSE2__)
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
#if defined(__SSE2__)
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

constexpr uint64_t kHashMul = 0x9E3779B97F4A7C15ull;
constexpr uint32_t kPrefetchAhead = 6;
constexpr uint32_t kShortChainWalk = 2;

// Keys shorter than 8 bytes: the key's bytes (little-endian) plus its length, multiplied.
inline uint64_t ShortKeyHash(uint64_t bytes, uint32_t n) {
    return (bytes + n) * kHashMul;
}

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
// cannot code it.
constexpr int64_t CostInClass(uint32_t start, uint32_t length, const stream_format::OffsetClass& c,
                              uint32_t lowBits) {
    if (stream_format::FitsShortMatch(start, length)) {
        return stream_format::kShortMatchCost;
    }
    if (length < c.adjust + stream_format::kMinGammaValue) {
        return stream_format::kRuledOut;
    }
    return stream_format::NormalMatchCost(start, length, c.adjust, lowBits);
}

// Whether no node of the given length at an offset from `next` on can have a gain above
// `bestGain`, the repeat offset apart. Within each offset class the cost grows with the
// offset, so the class's first offset (or `next`) bounds it.
inline bool EqualLengthCannotWinByClasses(uint32_t length, uint32_t next, uint32_t lowBits,
                                          int64_t bestGain) {
    using stream_format::kOffsetClassCount;
    using stream_format::kOffsetClasses;
    int64_t value = CopyValue(length);
    for (int i = 0; i < kOffsetClassCount; ++i) {
        const stream_format::OffsetClass& c = kOffsetClasses[i];
        if (i + 1 < kOffsetClassCount && kOffsetClasses[i + 1].first <= next) {
            continue;
        }
        int64_t cost = CostInClass(c.first > next ? c.first : next, length, c, lowBits);
        if (cost < stream_format::kRuledOut && value - cost > bestGain) {
            return false;
        }
    }
    return true;
}

// The offset class of an offset: the last whose first offset is not above it.
inline int OffsetClassOf(uint32_t offset) {
    using stream_format::kOffsetClasses;
    static_assert(stream_format::kOffsetClassCount == 5);
    return int(offset >= kOffsetClasses[1].first) + int(offset >= kOffsetClasses[2].first) +
           int(offset >= kOffsetClasses[3].first) + int(offset >= kOffsetClasses[4].first);
}

// For the low-bit widths the compressor uses and the shorter lengths, by table: per class,
// the most a node of the length saves in any later class (at that class's first offset), so
// that only the class of `next` is costed at `next` itself.
constexpr uint32_t kLaterClassLengths = 256;
constexpr int kLaterClassWidths = 3;
constexpr uint32_t kLaterClassLowBits = 8;
constexpr int16_t kNoLaterClass = -0x8000;
struct LaterClassTable {
    int16_t saved[kLaterClassWidths][kLaterClassLengths][stream_format::kOffsetClassCount];
};
constexpr LaterClassTable MakeLaterClassTable() {
    using stream_format::kOffsetClassCount;
    using stream_format::kOffsetClasses;
    LaterClassTable t{};
    for (int w = 0; w < kLaterClassWidths; ++w) {
        for (uint32_t length = 0; length < kLaterClassLengths; ++length) {
            int64_t most = kNoLaterClass;
            for (int j = kOffsetClassCount - 1; j >= 0; --j) {
                t.saved[w][length][j] = int16_t(most);
                const stream_format::OffsetClass& c = kOffsetClasses[j];
                int64_t cost = CostInClass(c.first, length, c, kLaterClassLowBits + uint32_t(w));
                if (cost >= stream_format::kRuledOut) {
                    continue;
                }
                int64_t saved = CopyValue(length) - cost;
                most = saved > most ? saved : most;
            }
        }
    }
    return t;
}
constexpr LaterClassTable kLaterClassTable = MakeLaterClassTable();

inline bool EqualLengthCannotWin(uint32_t length, uint32_t next, uint32_t lowBits,
                                 int64_t bestGain) {
    uint32_t w = lowBits - kLaterClassLowBits;
    if (w >= uint32_t(kLaterClassWidths) || length >= kLaterClassLengths) {
        return EqualLengthCannotWinByClasses(length, next, lowBits, bestGain);
    }
    int j = OffsetClassOf(next);
    if (kLaterClassTable.saved[w][length][j] > bestGain) {
        return false;
    }
    int64_t cost = CostInClass(next, length, stream_format::kOffsetClasses[j], lowBits);
    return cost >= stream_format::kRuledOut || CopyValue(length) - cost <= bestGain;
}

// The least cost an older node of this length can have, the repeat offset apart: the
// cheapest offset class at or beyond `next`, at `next` itself.
inline int64_t LeastCostFrom(uint32_t next, uint32_t length, uint32_t lowBits) {
    using stream_format::kOffsetClasses;
    if (stream_format::FitsShortMatch(next, length)) {
        return stream_format::kShortMatchCost;
    }
    uint32_t adjust =
        next < kOffsetClasses[1].first ? kOffsetClasses[0].adjust : kOffsetClasses[4].adjust;
    adjust = adjust < length - stream_format::kMinGammaValue
                 ? adjust
                 : length - stream_format::kMinGammaValue;
    return stream_format::NormalMatchCost(next, length, adjust, lowBits);
}

// The most a copy of `length` bytes can save at any offset but the repeat offset.
constexpr int64_t MostSavedAwayFromRepeat(uint32_t length, uint32_t lowBits) {
    using stream_format::kOffsetClasses;
    int64_t least = length <= stream_format::kShortMaxLength ? stream_format::kShortMatchCost
                                                              : stream_format::kRuledOut;
    for (const stream_format::OffsetClass& c : kOffsetClasses) {
        if (length >= c.adjust + stream_format::kMinGammaValue) {
            int64_t cost = stream_format::NormalMatchCost(c.first, length, c.adjust, lowBits);
            least = cost < least ? cost : least;
        }
    }
    return CopyValue(length) - least;
}

// The same by table for the low-bit widths the compressor uses and the shorter lengths.
constexpr uint32_t kSavedTableLengths = 512;
constexpr uint32_t kSavedTableLowBits = 8;
constexpr int kSavedTableWidths = 3;
struct SavedTable {
    int32_t saved[kSavedTableWidths][kSavedTableLengths];
};
constexpr SavedTable MakeSavedTable() {
    SavedTable t{};
    for (int w = 0; w < kSavedTableWidths; ++w) {
        for (uint32_t length = 0; length < kSavedTableLengths; ++length) {
            t.saved[w][length] = int32_t(length < 2 ? 0
                                                    : MostSavedAwayFromRepeat(
                                                          length, kSavedTableLowBits + w));
        }
    }
    return t;
}
constexpr SavedTable kSavedTable = MakeSavedTable();

inline int64_t MostSaved(uint32_t length, uint32_t lowBits) {
    uint32_t w = lowBits - kSavedTableLowBits;
    if (w < uint32_t(kSavedTableWidths) && length < kSavedTableLengths) {
        return kSavedTable.saved[w][length];
    }
    return MostSavedAwayFromRepeat(length, lowBits);
}

// The shortest length at which a copy away from the repeat offset can save more than
// `floor`. What it saves grows with every byte more, and never beyond 8 bits a byte less 8,
// so the search starts from the length that bound gives.
inline uint32_t ShortestAboveFloor(int64_t floor, uint32_t lowBits) {
    int64_t low = (floor + 8) / 8;
    uint32_t length = low > 2 ? uint32_t(low < 0x7FFFFFFF ? low : 0x7FFFFFFF) : 2;
    while (MostSaved(length, lowBits) <= floor) {
        ++length;
    }
    return length;
}

// The most any copy a search can find saves, whatever its offset: the longest length a walk
// reaches is m - 1 (ExtensionLimit stays below m; 2 when m is that small), and at every length
// the repeat offset is the cheapest copy, while what the cheapest copy saves grows with the
// length.
inline int64_t MostSavedBySearch(uint32_t m) {
    uint32_t longest = m > 3 ? m - 1 : 2;
    return CopyValue(longest) - stream_format::RepeatMatchCost(longest);
}

// What MostSavedBySearch relies on, at one length: no copy is cheaper than the repeat offset,
// and one byte more saves more.
constexpr bool RepeatIsCheapestAndSavingsGrow(uint32_t length) {
    using namespace stream_format;
    int64_t repeat = RepeatMatchCost(length);
    if (FitsShortMatch(1, length) && kShortMatchCost < repeat) {
        return false;
    }
    for (const OffsetClass& c : kOffsetClasses) {
        if (NormalMatchCost(0, length, c.adjust, 0) < repeat) {
            return false;
        }
    }
    return CopyValue(length) - repeat < CopyValue(length + 1) - RepeatMatchCost(length + 1);
}

// The same for every length a window of up to 64 KiB allows: the costs change only where a
// length, or a length less an adjustment, reaches a power of two, so the lengths up to 1024
// and those near each power of two beyond it stand for all.
constexpr bool RepeatIsCheapestAndSavingsGrow() {
    for (uint32_t length = 2; length <= 1024; ++length) {
        if (!RepeatIsCheapestAndSavingsGrow(length)) {
            return false;
        }
    }
    for (uint32_t power = 2048; power <= 0x10000; power *= 2) {
        for (uint32_t length = power - 8; length <= power + 8; ++length) {
            if (!RepeatIsCheapestAndSavingsGrow(length)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(RepeatIsCheapestAndSavingsGrow());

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

// Makes a copy of `length` bytes at `offset` the best when it saves more than the best so far.
inline void OfferCopy(Candidate& best, uint32_t offset, uint32_t length, uint32_t lastOffset,
                      uint32_t lowBits) {
    int64_t value = CopyValue(length);
    int64_t cost = CopyCost(offset, length, lastOffset, lowBits);
    if (value > cost && value - cost > best.gain) {
        best = Candidate{offset, length, value - cost};
    }
}

// A run at offset 1 longer than 64 bytes that saves anything ends a walk: nothing farther does
// better. That node comes first on the walk, so without a floor it is the best when it saves
// anything, and with one the walk ends there just the same.
inline bool EndsTheWalk(uint32_t offset, uint32_t length, uint32_t lastOffset, uint32_t lowBits) {
    return offset == 1 && length > 64 &&
           CopyValue(length) > CopyCost(offset, length, lastOffset, lowBits);
}

// The nearest offset from which a copy of `length` bytes can't be coded (its n would be below
// 2), unless it is the repeat offset; ~0 for none. The classes beyond the first need ever
// longer copies, and the first one's offsets take copies up to 5 bytes as short matches.
constexpr uint32_t FirstRuledOutOf(uint32_t length) {
    for (int i = 1; i < stream_format::kOffsetClassCount; ++i) {
        if (length < stream_format::kOffsetClasses[i].adjust + stream_format::kMinGammaValue) {
            return stream_format::kOffsetClasses[i].first;
        }
    }
    return ~0u;
}
struct RuledOutTable {
    uint32_t from[8];
};
constexpr RuledOutTable MakeRuledOutTable() {
    RuledOutTable t{};
    for (uint32_t length = 0; length < 8; ++length) {
        t.from[length] = FirstRuledOutOf(length);
    }
    return t;
}
constexpr RuledOutTable kRuledOut = MakeRuledOutTable();
static_assert(FirstRuledOutOf(7) == ~0u &&
                  stream_format::kOffsetClasses[1].first - 1 <= stream_format::kShortMaxOffset &&
                  stream_format::kOffsetClasses[0].adjust + stream_format::kMinGammaValue <=
                      stream_format::kShortMaxLength + 1,
              "longer copies are never ruled out, nor any in the first class");

inline uint32_t FirstRuledOut(uint32_t length) {
    return length < 8 ? kRuledOut.from[length] : ~0u;
}

}  // namespace

template <typename Link>
inline uint32_t FastFinder<Link>::Hash(int level, const uint8_t* at) const {
    uint32_t n = kKeyLength[level];
    uint64_t h;
    if (n < 8) {
        uint64_t v;
        if (uint64_t(at - source_) + 8 <= length_) {
            v = Load64(at) & ((uint64_t(1) << (8 * n)) - 1);
        } else {
            // Near the end: never read beyond the key.
            v = 0;
            for (uint32_t i = 0; i < n; ++i) {
                v |= uint64_t(at[i]) << (8 * i);
            }
        }
        h = ShortKeyHash(v, n);
    } else {
        // Longer keys: 8 bytes at a time (the last word cut to the key),
        // h = (h ^ word) * multiplier.
        h = 0;
        for (uint32_t i = 0; i < n; i += 8) {
            uint64_t word;
            if (i + 8 <= n || uint64_t(at - source_) + i + 8 <= length_) {
                word = Load64(at + i) & KeyMask(n - i);
            } else {
                // A last word cut to the key near the end: never read beyond the key.
                word = 0;
                for (uint32_t k = 0; k < n - i; ++k) {
                    word |= uint64_t(at[i + k]) << (8 * k);
                }
            }
            h = (h ^ word) * kHashMul;
        }
    }
    return uint32_t(h >> (64 - hashBits_));
}

template <typename Link>
bool FastFinder<Link>::Obtain(const PackAllocate& allocate, const uint8_t* source, uint32_t length,
                              uint32_t window) {
    source_ = source;
    length_ = length;
    window_ = window;
    slots_ = 1;
    while (slots_ < window) {
        slots_ <<= 1;
    }
    slotMask_ = slots_ - 1;
    inserted_ = 0;
    hashBits_ = 10;
    while (hashBits_ < 16 && (uint32_t(1) << hashBits_) < window) {
        ++hashBits_;
    }
    // Hash neighbours lengthen the walks on the longer chains. Small windows meet far fewer of
    // them with 4096 heads a level, still close to the processor, which pays for clearing them
    // once the source is at least twice as long.
    while (hashBits_ < 12 && (uint64_t(4) << hashBits_) <= length) {
        ++hashBits_;
    }
    size_t hashHeads = size_t(1) << hashBits_;
    // The links need no clearing: a slot's links are written when its position is inserted,
    // and read only after that. Of the heads only the entries of keys that occur are ever
    // read, so a short source clears just those instead of the whole tables.
    constexpr size_t kKeyWords = 2 * 65536;
    size_t headCount = kKeyWords + 65536 + (kLevels - 1) * hashHeads;
    // The index of run ends: a quarter entry per slot holds twice the run ends a window can
    // have.
    size_t runEndWords = 0;
    uint32_t runRing = slots_ / 4 > 64 ? slots_ / 4 : 64;
    if (slots_ <= 65536) {
        runEndWords = (size_t(kRunEndLists) << kRunEndHashBits) +
                      size_t(runRing) * (sizeof(RunEnd) / sizeof(uint32_t));
    }
    heads_ = static_cast<uint32_t*>(allocate((headCount + runEndWords) * sizeof(uint32_t)));
    if (heads_ != nullptr) {
        links_ = static_cast<Link*>(allocate(size_t(slots_) * sizeof(Link)));
    }
    if (links_ != nullptr) {
        longLinks_ = static_cast<Link*>(allocate(size_t(slots_) * sizeof(Link) * (kLevels - 1)));
    }
    if (longLinks_ == nullptr) {
        return false;
    }
    keys_ = heads_;
    hotSince_ = heads_ + kKeyWords;
    runEndHeads_ = nullptr;
    runEndRing_ = nullptr;
    runRingMask_ = 0;
    if (runEndWords != 0) {
        runEndHeads_ = heads_ + headCount;
        runEndRing_ =
            reinterpret_cast<RunEnd*>(runEndHeads_ + (size_t(kRunEndLists) << kRunEndHashBits));
        runRingMask_ = runRing - 1;
    }
    runEnds_ = 0;
    runsListedTo_ = 0;
    runEndHeadsClear_ = false;
    headOf_[0] = nullptr;
    olderOf_[0] = links_;
    hotStreak_ = 0;
    countKeys_ = choice_ == KeyCounting::kAlways ||
                 (choice_ == KeyCounting::kByData && MostlyNoise(source, length));
    keyShift_ = countKeys_ ? 1 : 0;
    for (int level = 1; level < kLevels; ++level) {
        headOf_[level] = heads_ + kKeyWords + 65536 + (level - 1) * hashHeads;
        olderOf_[level] = longLinks_ + size_t(level - 1) * slots_;
    }
    // The hashed heads are sized by the window, which is never larger than the source: clear
    // them whole; when keys are counted, only once the first key turns hot (no walk or
    // insertion goes onto the longer chains before), so that noise too short to have a hot key
    // never clears them. The 65536 entries of the 2-byte keys would cost a short source more
    // than the rest of its packing, so there only the entries of keys that occur are cleared
    // (a scattered store costs about as much as clearing eight bytes in a row). hotSince is
    // read only for a hot key, which has written it.
    if (uint64_t(length) * 8 < kKeyWords * sizeof(uint32_t)) {
        for (uint32_t q = 0; uint64_t(q) + 1 < length; ++q) {
            uint32_t* entry = Entry(Key2(source + q));
            entry[0] = 0;
            entry[keyShift_] = 0;
        }
    } else {
        // Without counting an entry is its head alone: the first half holds them all.
        std::memset(keys_, 0, (size_t(65536) << keyShift_) * sizeof(uint32_t));
    }
    longerHeadsClear_ = false;
    if (!countKeys_) {
        ClearLongerHeads();
    }
    return true;
}

template <typename Link>
__attribute__((noinline, cold)) void FastFinder<Link>::ClearLongerHeads() {
    std::memset(headOf_[1], 0, (kLevels - 1) * (size_t(1) << hashBits_) * sizeof(uint32_t));
    longerHeadsClear_ = true;
}

template <typename Link>
void FastFinder<Link>::Release(const PackRelease& release) {
    if (heads_ != nullptr) {
        release(heads_);
    }
    if (longLinks_ != nullptr) {
        release(longLinks_);
    }
    if (links_ != nullptr) {
        release(links_);
    }
    heads_ = nullptr;
    runEndHeads_ = nullptr;
    runEndRing_ = nullptr;
    keys_ = nullptr;
    hotSince_ = nullptr;
    links_ = nullptr;
    longLinks_ = nullptr;
}

// Positions are inserted one by one far more often than anything else is done: each way of
// counting keys has its own copy, which knows countKeys_ and has none of the other's branches.
template <typename Link>
void FastFinder<Link>::Insert(uint32_t q) {
    if (countKeys_) {
        InsertOne(q);
    } else {
        InsertOne(q);
    }
}

template <typename Link>
__attribute__((always_inline)) inline void FastFinder<Link>::InsertOne(uint32_t q) {
    if (uint64_t(q) + 1 >= length_) {
        return;
    }
    const uint8_t* at = source_ + q;
    uint32_t slot = Slot(q);
    if (countKeys_ && q >= window_) {
        Leave(Key2(at - window_), 1);
    }
    uint32_t key = Key2(at);
    uint32_t* entry = Entry(key);
    {
        // An empty head (0) gives the distance q + 1, which leads back to link 0, the end.
        uint32_t distance = q + 1 - entry[0];
        links_[slot] = distance > Link(~Link(0)) ? 0 : Link(distance);
        entry[0] = q + 1;
    }
    uint32_t state = kHot;
    if (countKeys_) {
        state = entry[1] + 1;
        if (state == kHotCount + 1) {
            state |= kHot;
            hotSince_[key] = q;
            if (!longerHeadsClear_) {
                ClearLongerHeads();
            }
        }
        entry[1] = state;
    }
    inserted_ = q + 1;
    static_assert(kKeyLength[kShortLevels] == 8 && kKeyLength[kShortLevels + 1] > 8 &&
                      kKeyLength[kShortLevels + 1] <= 16 && kLevels == kShortLevels + 2,
                  "the fast path below knows the keys of 8 bytes and more");
    int shift = 64 - hashBits_;
    constexpr uint64_t kLongTail = KeyMask(kKeyLength[kShortLevels + 1] - 8);
    if (uint64_t(q) + 16 + 2 * kPrefetchAhead <= length_) {
        // Positions are inserted in order: ask for the entries of a later one (and of the one
        // that leaves then) early, and for the longer heads of a nearer one whose key is hot,
        // so that they are in the cache when their turn comes.
        const uint8_t* ahead = at + kPrefetchAhead;
        if (countKeys_) {
            const uint8_t* far = at + 2 * kPrefetchAhead;
            __builtin_prefetch(Entry(Key2(far)), 1);
            if (q + 2 * kPrefetchAhead >= window_) {
                __builtin_prefetch(Entry(Key2(far - window_)), 1);
            }
        } else {
            __builtin_prefetch(Entry(Key2(ahead)), 1);
        }
        if (!countKeys_ || Entry(Key2(ahead))[1] >= kHot) {
            uint64_t a0 = Load64(ahead);
            [&]<size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
                (__builtin_prefetch(headOf_[I + 1] + (ShortKeyHash(a0 & KeyMask(kKeyLength[I + 1]),
                                                                   kKeyLength[I + 1]) >>
                                                      shift),
                                    1),
                 ...);
            }
            (std::make_index_sequence<kShortLevels - 1>{});
            uint64_t a8 = a0 * kHashMul;
            __builtin_prefetch(headOf_[kShortLevels] + (a8 >> shift), 1);
            uint64_t a16 = (a8 ^ (Load64(ahead + 8) & kLongTail)) * kHashMul;
            __builtin_prefetch(headOf_[kShortLevels + 1] + (a16 >> shift), 1);
        }
    }
    if (state < kHot) {
        hotStreak_ = 0;
        return;
    }
    if (countKeys_) {
        ++hotStreak_;
    }
    auto link = [&](int level, uint32_t hash) {
        uint32_t* head = headOf_[level] + hash;
        uint32_t distance = q + 1 - *head;
        olderOf_[level][slot] = distance > Link(~Link(0)) ? 0 : Link(distance);
        *head = q + 1;
    };
    if (uint64_t(q) + 16 <= length_) {
        // All keys from two words; the same hashes as Hash() gives.
        uint64_t w0 = Load64(at);
        uint64_t w1 = Load64(at + 8);
        [&]<size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
            (link(I + 1,
                  uint32_t(ShortKeyHash(w0 & KeyMask(kKeyLength[I + 1]), kKeyLength[I + 1]) >>
                           shift)),
             ...);
        }
        (std::make_index_sequence<kShortLevels - 1>{});
        uint64_t h8 = w0 * kHashMul;
        link(kShortLevels, uint32_t(h8 >> shift));
        link(kShortLevels + 1, uint32_t(((h8 ^ (w1 & kLongTail)) * kHashMul) >> shift));
    } else {
        for (int level = 1; level < kLevels; ++level) {
            if (uint64_t(q) + kKeyLength[level] > length_) {
                olderOf_[level][slot] = 0;
            } else {
                link(level, Hash(level, at));
            }
        }
    }
}

template <typename Link>
void FastFinder<Link>::LeaveRange(uint32_t from, uint32_t to, uint32_t period) {
    // Stretches of one byte leave with one count, and so do the positions of each key of a
    // stretch that repeats with the period (as the copy does that made the window's bytes).
    const uint8_t* src = source_;
    uint32_t y = from;
    uint32_t single = 0;  // positions to take one by one before looking for a period again
    while (y <= to) {
        if (single == 0 && period > 1 && to - y + 1 >= 4 * uint64_t(period)) {
            // Bytes from y + period on equal those a period before up to `same` of them: the
            // keys of y to y + period + same - 2 repeat with the period.
            uint32_t same = CommonLength(src + y, src + y + period, to + 2 - y - period);
            uint32_t n = period + same - 1;
            if (n >= 2 * period) {
                for (uint32_t i = 0; i < period; ++i) {
                    Leave(Key2(src + y + i), (n - i + period - 1) / period);
                }
                y += n;
                continue;
            }
            single = same + 1;  // no stretch long enough begins before the differing byte
        }
        const uint8_t* b = src + y;
        uint32_t n = 1;
        if (b[0] == b[1] && y < to) {
            n = CommonLength(b, b + 1, to - y + 1);
        }
        Leave(Key2(b), n);
        y += n;
        single = single > n ? single - n : 0;
    }
}

template <typename Link>
void FastFinder<Link>::InsertRange(uint32_t from, uint32_t to, uint32_t period) {
    uint64_t q = from;  // 64 bits: `to` may be the largest position
    // Positions lo to hi have their 16 key bytes, and those of the position `period` before,
    // inside the copy: see InsertPeriodic. Worth it only when the stretch is long; runs of
    // one byte are served below. The links on the longer chains may be copied only once the
    // two periods before went onto them whole; until then the positions go in one by one.
    uint64_t lo = from - 2 + uint64_t(period);
    lo = lo > from ? lo : from;
    // The last word of the two first: where the bytes before do not repeat (the usual case),
    // it tells them apart without the call.
    if (lo > from && from >= 2 * uint64_t(period) &&
        (period < 10 ||
         Load64(source_ + from - period - 10) == Load64(source_ + from - 10)) &&
        std::memcmp(source_ + from - 2 * period, source_ + from - period, period - 2) == 0) {
        // The bytes before the copy repeat with the period too (the copy before had the same
        // offset): the stretch begins at once.
        lo = from;
    }
    uint64_t hi = uint64_t(to) >= 16 ? uint64_t(to) - 16 : 0;
    if (period > 1 && uint64_t(to) >= 16 && to >= period) {
        // The bytes after the copy often go on with the period (the next copy takes them
        // over): the positions whose keys reach into them, up to `to`, belong to the stretch.
        uint64_t ahead = length_ - uint64_t(to) < 16 ? length_ - uint64_t(to) : 16;
        hi += CommonLength(source_ + to - period, source_ + to, uint32_t(ahead));
    }
    // With counted keys the stretch must hold more than two periods; without, the copy of a
    // long period (longer than a small window's half) is worth it as soon as the stretch
    // holds more than a few positions.
    auto longEnough = [&](uint64_t count) {
        return count > 2 * uint64_t(period) + 16 || (!countKeys_ && count > 16);
    };
    bool periodic = period > 1 && hi >= lo && longEnough(hi - lo + 1);
    while (q <= to) {
        if (periodic && q >= lo && q <= hi && longEnough(hi - q + 1) &&
            (!countKeys_ || hotStreak_ >= 2 * uint64_t(period))) {
            InsertPeriodic(uint32_t(q), uint32_t(hi), period);
            q = hi + 1;
            continue;
        }
        Insert(uint32_t(q));
        ++q;
        // Inside a run of one byte, 17 bytes long from q - 1 on, every key of q is that of
        // q - 1, inserted just before: each chain gets q in front of it at distance 1. So
        // when q - 1 went onto the longer chains (its key stays hot while the run lasts), the
        // whole stretch goes in at once: its links are 1, and the heads name its last
        // position.
        auto inRun = [&](uint64_t at) {
            const uint8_t* b = source_ + at;
            return at + 16 <= length_ && Load64(b - 1) == Load64(b) &&
                   Load64(b + 7) == Load64(b + 8);
        };
        if (q > to || (countKeys_ && hotStreak_ == 0) || !inRun(q) || (periodic && q <= lo)) {
            continue;
        }
        // The run goes on from q - 1 up to (not including) e; q to last have their 16 key
        // bytes inside it.
        const uint8_t* runStart = source_ + q - 1;
        uint64_t most = (to + 16 < length_ ? to + 16 : length_) - (q - 1);
        uint64_t e = q - 1 + 1 + CommonLength(runStart, runStart + 1, uint32_t(most - 1));
        uint64_t last = e - 16 < to ? e - 16 : to;
        const uint8_t* at = source_ + q;
        // The slots of q to last, possibly wrapping round the ring, each once.
        uint32_t count = last - q + 1 < slots_ ? uint32_t(last - q + 1) : slots_;
        uint32_t n = uint32_t(last - q + 1);
        uint32_t kept = 0;
        if (!countKeys_ && n < slots_ && q > slots_) {
            // A slot's links are those of the position a ring before, and they are 1 already
            // where that position lay inside a run too, 17 bytes of one value from the one
            // before it on (without counting every position is on every chain): the run
            // before goes on up to there.
            const uint8_t* old = source_ + q - slots_ - 1;
            uint32_t same = 1 + CommonLength(old, old + 1, n + 15);
            kept = same > 16 ? same - 16 : 0;
            kept = kept < n ? kept : n;
        } else if (!countKeys_ && n < slots_ && last > slots_) {
            // The same for the positions after the first ring, when the run began inside it
            // and the data began with one (a window below the ring's size ends its first copy
            // before the ring is full): their slots keep their links, the others are written.
            uint32_t after = uint32_t(last - slots_);
            uint32_t same = 1 + CommonLength(source_, source_ + 1, after + 15);
            if (same >= after + 16) {
                count -= after;
            }
        }
        uint32_t first = Slot(uint32_t(q + kept));
        count -= kept;
        uint32_t before = count < slots_ - first ? count : slots_ - first;
        for (int level = 0; level < kLevels; ++level) {
            uint32_t* head = level == 0 ? Entry(Key2(at)) : headOf_[level] + Hash(level, at);
            *head = uint32_t(last) + 1;
            Link* links = olderOf_[level];
            std::fill(links + first, links + first + before, Link(1));
            std::fill(links, links + (count - before), Link(1));
        }
        // The run's key counts its positions first, so that it cannot reach 0 when the ones
        // that leave are of the run byte too.
        if (countKeys_) {
            Entry(Key2(at))[1] += n;
            if (last >= window_) {
                uint64_t leaving = q > window_ ? q : window_;
                LeaveRange(uint32_t(leaving - window_), uint32_t(last - window_), 0);
            }
            hotStreak_ += n;
        }
        q = last + 1;
        inserted_ = uint32_t(q);
    }
}

// Positions lo to hi, where every byte from lo - period to hi + 15 equals the one `period`
// before it. Every key of such a position x is that of x - period, so the nearest older
// position on each chain lies at most `period` back, and which one it is depends only on which
// of the positions between share its hash: the same as for x - period, whose keys and those
// of the positions before it are shifted copies as well. So x takes the links of x - period.
// Each hash of the stretch is one of its last `period` positions', and those name the heads.
// That holds for the longer chains, which hold only some positions, when the two periods
// before lo went onto them whole (and so do all of lo to hi, whose keys stay hot).
template <typename Link>
void FastFinder<Link>::InsertPeriodic(uint32_t lo, uint32_t hi, uint32_t period) {
    // The links from lo - period on repeat with the period, so they are copied in blocks of
    // a whole number of periods that double up to a limit: a copy never reads what it writes.
    // A block is split where either end wraps round the ring. A period longer than half the
    // ring goes one by one.
    uint32_t most = slots_ / 2 < 4096 ? slots_ / 2 : 4096;
    // When the bytes before lo - period repeat with the period as well (the copy before this
    // one had the same offset), so do the links of as many positions before lo: the first
    // block may be as long as those, up to the limit, and a short stretch (as every copy of a
    // small window is) takes a few blocks instead of many. With counted keys only positions
    // that went onto the longer chains count.
    //
    // A period that divides the ring's size puts every position of the stretch into the slot
    // of one a whole number of periods before it: when the bytes repeat with the period from
    // a ring and a period before lo on, those slots hold the very links the copy would write.
    // In a small ring (small windows copy little at a time) another period comes near that:
    // the largest multiple of the period below the ring's size, when the bytes repeat for that
    // far, puts the position to copy from into the slot ringShift after the one written, which
    // in increasing order is still to be written; one copy of the whole stretch then serves.
    uint32_t first = period;
    bool inPlace = false;
    constexpr uint32_t kSmallRing = 8192;
    const uint32_t ringShift = slots_ % period;
    bool shifted = false;
    if (2 * period <= most && lo >= 2 * period) {
        bool wholeRing = ringShift == 0;
        bool nearRing = !wholeRing && slots_ <= kSmallRing;
        uint32_t reach = wholeRing || nearRing ? slots_ : most - period;
        reach = reach < lo - 2 * period ? reach : lo - 2 * period;
        if (countKeys_) {
            uint32_t hot = hotStreak_ - 2 * period;
            reach = reach < hot ? reach : hot;
        }
        const uint8_t* a = source_ + lo - period;  // bytes before a equal those before b
        const uint8_t* b = source_ + lo - 2 * period;
        // Counted in words back from a; where the data goes on repeating (the usual case)
        // one comparison of all of them says so.
        uint32_t same = reach / 8 * 8;
        if (std::memcmp(a - same, b - same, same) != 0) {
            same = 0;
            while (same + 8 <= reach && Load64(a - same - 8) == Load64(b - same - 8)) {
                same += 8;
            }
        }
        inPlace = wholeRing && same >= slots_;
        shifted = nearRing && uint64_t(same) + period >= slots_ - ringShift;
        same = same < most - period ? same : most - period;
        first = (same + period) / period * period;
    }
    for (int level = 0; level < kLevels && !inPlace; ++level) {
        Link* links = olderOf_[level];
        // The links of the n slots from x are those of the slots `distance` before them, in
        // pieces that end where the ring wraps.
        auto copyLinks = [&](uint32_t x, uint32_t n, uint32_t distance) {
            for (uint32_t done = 0; done < n;) {
                uint32_t to = Slot(x + done);
                uint32_t from = Slot(x + done - distance);
                uint32_t piece = n - done;
                piece = piece < slots_ - to ? piece : slots_ - to;
                piece = piece < slots_ - from ? piece : slots_ - from;
                std::memmove(links + to, links + from, size_t(piece) * sizeof(Link));
                done += piece;
            }
        };
        if (shifted) {
            copyLinks(lo, hi - lo + 1, slots_ - ringShift);
            continue;
        }
        uint32_t x = lo;
        uint32_t block = first;
        while (x <= hi) {
            uint32_t n = hi - x + 1 < block ? hi - x + 1 : block;
            if (uint64_t(block) + n <= slots_) {
                copyLinks(x, n, block);
            } else {
                // A period longer than half the ring: n is at most a period, so every link
                // read is in place before the block, and no slot the block writes is read
                // by it later; the pieces may overlap, which memmove allows.
                copyLinks(x, n, period);
            }
            x += n;
            if (block * 2 <= most) {
                block *= 2;
            }
        }
    }
    uint32_t newest = hi - lo + 1 > period ? hi + 1 - period : lo;
    // All keys of a position from two words, as Insert does: its 16 key bytes are inside the
    // source.
    int shift = 64 - hashBits_;
    constexpr uint64_t kLongTail = KeyMask(kKeyLength[kShortLevels + 1] - 8);
    for (uint32_t x = newest; x <= hi; ++x) {
        const uint8_t* at = source_ + x;
        Entry(Key2(at))[0] = x + 1;
        uint64_t w0 = Load64(at);
        uint64_t w1 = Load64(at + 8);
        [&]<size_t... I>(std::index_sequence<I...>) {
            ((headOf_[I + 1][ShortKeyHash(w0 & KeyMask(kKeyLength[I + 1]), kKeyLength[I + 1]) >>
                             shift] = x + 1),
             ...);
        }
        (std::make_index_sequence<kShortLevels - 1>{});
        uint64_t h8 = w0 * kHashMul;
        headOf_[kShortLevels][h8 >> shift] = x + 1;
        headOf_[kShortLevels + 1][((h8 ^ (w1 & kLongTail)) * kHashMul) >> shift] = x + 1;
    }
    // The keys of the stretch are those of its first period, hot and each with a live
    // position within the last period all the time: count them first, then the positions
    // that leave.
    if (countKeys_) {
        uint32_t n = hi - lo + 1;
        for (uint32_t i = 0; i < period && i < n; ++i) {
            Entry(Key2(source_ + lo + i))[1] += (n - i + period - 1) / period;
        }
        if (hi >= window_) {
            uint32_t leaving = lo > window_ ? lo : window_;
            LeaveRange(leaving - window_, hi - window_, period);
        }
        hotStreak_ += n;
    }
    inserted_ = hi + 1;
}

// The walk leaves nodes of the required length behind: the repeat offset, when it lies
// farther than `newerThanOffset` and nearer than the node the walk goes on with
// (`foundLink`, position + 1, 0 for none), may be cheaper than any of them.
template <typename Link>
inline void FastFinder<Link>::ProbeRepeat(Walk& w, uint32_t newerThanOffset,
                                          uint32_t foundLink) const {
    uint32_t repeat = w.lastOffset;
    if (repeat <= newerThanOffset || repeat > w.p) {
        return;
    }
    uint32_t repeatLink = w.p - repeat + 1;
    if (repeatLink <= w.oldest || repeatLink <= foundLink) {
        return;
    }
    if (SharesPrefix(w.here - repeat, w.here, w.required, source_ + length_)) {
        OfferCopy(w.best, repeat, w.required, w.lastOffset, w.lowBits);
    }
}

// The newest node older than `before` and not at or below `end` (a link) on the chain of
// `level` that shares required + 1 bytes with the query, as position + 1, or 0.
template <typename Link>
inline uint32_t FastFinder<Link>::FindLonger(const Walk& w, int level, uint32_t before,
                                             uint32_t end) const {
    const Link* older = olderOf_[level];
    uint32_t link = headOf_[level][Hash(level, w.here)];
    uint32_t want = w.required + 1;
    while (link > end) {
        uint32_t candidate = link - 1;
        link = Older(older, candidate);
        if (candidate >= before) {
            continue;
        }
        const uint8_t* at = source_ + candidate;
        if (at[w.required] == w.here[w.required] &&
            SharesPrefix(at, w.here, want, source_ + length_)) {
            return candidate + 1;
        }
    }
    return 0;
}

// The newest node older than `before` and not at or below `end` (a link) that shares `want`
// bytes with the query, as position + 1, or 0, where each of two chains lists every such node
// (a chain whose key lies `shift` bytes into the query lists the positions that far after
// their nodes). The two are walked in turns, and the first to meet such a node or its end
// decides: a chain that is long here (of a key that every line holds, or shared with a hash
// neighbour of such a key) costs no more than the shorter one.
template <typename Link>
inline uint32_t FastFinder<Link>::FindOnEither(const Walk& w, ChainCursor a, ChainCursor b,
                                               uint32_t before, uint32_t end, uint32_t want) const {
    const uint8_t* last = source_ + length_;
    uint32_t found = 0;
    auto step = [&](ChainCursor& c) __attribute__((always_inline)) {
        if (c.link <= end + c.shift) {
            return true;
        }
        uint32_t candidate = c.link - 1;
        c.link = Older(c.older, candidate);
        if (candidate >= before + c.shift) {
            return false;
        }
        candidate -= c.shift;
        const uint8_t* at = source_ + candidate;
        if (SharesPrefix(at, w.here, want, last)) {
            found = candidate + 1;
            return true;
        }
        return false;
    };
    while (!step(a) && !step(b)) {
    }
    return found;
}

// When no older node of the required length can beat the best, the walk jumps to the next
// longer node, found on the chain of one byte more where there is one. Gives whether it did.
// The longer chain knows only the nodes from hotSince on: when it has none, the walk goes on
// node by node from the first older one, which the jump passes by for the repeat offset.
template <typename Link>
__attribute__((always_inline)) inline bool FastFinder<Link>::SkipToLongerChain(
    Walk& w, uint32_t position, uint32_t offset) const {
    uint32_t longerKey = w.required + 1;
    if (position < w.hotFrom || longerKey > 8 || kLevelTables.ofKey[longerKey] < 0) {
        return SkipAlongShiftedKey(w, position, offset);
    }
    if (!EqualLengthCannotWin(w.required, offset + 1, w.lowBits, w.best.gain)) {
        return false;
    }
    int next = kLevelTables.ofKey[longerKey];
    // The nodes sharing the longer key are on the chain walked now as well, in the same order:
    // when that chain ends soon after this node (as on data that does not repeat), its next few
    // nodes tell the answer without a look at the longer chain.
    uint32_t found = 0;
    bool known = false;
    uint32_t chainEnd = w.oldest > w.hotFrom ? w.oldest : w.hotFrom;
    uint32_t link = Older(w.older, position);
    uint32_t walk = w.best.length == 0 ? kShortChainWalk : 0;
    for (uint32_t looked = 0; looked < walk; ++looked) {
        if (link <= (w.level == 0 ? w.oldest : chainEnd)) {
            known = true;
            break;
        }
        uint32_t candidate = link - 1;
        const uint8_t* at = source_ + candidate;
        if (at[w.required] == w.here[w.required] &&
            SharesPrefix(at, w.here, longerKey, source_ + length_)) {
            found = link;
            known = true;
            break;
        }
        link = Older(w.older, candidate);
    }
    if (!known) {
        found = FindLonger(w, next, position, chainEnd);
    }
    if (found == 0 && !(known && w.level == 0)) {
        found = TailLink(w);  // nothing on the longer chain: the older nodes tell
    }
    ProbeRepeat(w, offset, found);
    if (found > w.hotFrom) {
        w.level = next;
        w.older = olderOf_[next];
    } else {
        w.level = 0;
        w.older = olderOf_[0];
    }
    w.link = found;
    return true;
}

// The same jump where no key is L + 1 bytes long, when every position is on the longer chains
// (keys not counted) and the query does not start with a run: a node sharing L + 1 bytes with
// the query shares the K bytes from d = L + 1 - K on, for the longest key K not longer, so it
// lies d bytes before a position of the chain of that key at p + d, in the same order; and
// that key holds the byte where the nodes of length L differ from the query, so the chain is
// short where the walked one is long. The positions d bytes after the nodes older than this
// one must be inserted already, which those up to p are. Any smaller d serves as well, and on
// runs of a few values one whose key holds more changes of byte gives a far shorter chain
// (ShiftWithMostChanges); this node shares that key, so the chain goes on from its position d
// bytes on.
template <typename Link>
inline bool FastFinder<Link>::SkipAlongShiftedKey(Walk& w, uint32_t position,
                                                  uint32_t offset) const {
    uint32_t longerKey = w.required + 1;
    int level = kLevelTables.within[longerKey < kTableLength ? longerKey : kTableLength - 1];
    uint32_t shift = longerKey - kKeyLength[level];
    if (countKeys_ || w.run != 0 || uint64_t(position) + shift > inserted_ ||
        !EqualLengthCannotWin(w.required, offset + 1, w.lowBits, w.best.gain)) {
        return false;
    }
    const Link* older = olderOf_[level];
    ChainCursor shifted{older, 0, shift};
    if (level >= kShortLevels) {
        shifted.shift = ShiftWithMostChanges(w.here, kKeyLength[level], shift);
    }
    if (shifted.shift < shift) {
        // This node shares L bytes with the query, so the key that far into it is the query's
        // there: its chain goes on from this node's position that far on.
        shifted.link = Older(older, position + shifted.shift);
    } else {
        shifted.link = headOf_[level][Hash(level, w.here + shift)];
    }
    // The chain walked now lists those nodes too, from the next one on.
    uint32_t found = FindOnEither(w, ChainCursor{w.older, Older(w.older, position), 0}, shifted,
                                  position, w.oldest, longerKey);
    ProbeRepeat(w, offset, found);
    w.link = found;
    return true;
}

// Once L has reached a longer key, only nodes on that key's chain can qualify: the walk goes
// on there, from the node after this one.
template <typename Link>
inline void FastFinder<Link>::ClimbLevel(Walk& w, uint32_t position) const {
    int within = kLevelTables.within[w.required < kTableLength ? w.required : kTableLength - 1];
    if (within > w.level && position >= w.hotFrom) {
        w.level = within;
        w.older = olderOf_[within];
        w.link = Older(w.older, position);
    }
}

template <typename Link>
inline void FastFinder<Link>::StartRun(Walk& w) const {
    w.run = 0;
    w.runToLimit = false;
    w.runMode = false;
    w.runOnChain = false;
    w.runOnIndex = false;
    w.runList = 0;
    w.afterRunLength = 0;
    w.nextRun = 0;
    w.secondRun = 0;
    if (w.m <= kShortestRun || w.here[0] != w.here[1]) {
        return;
    }
    uint32_t k = 1 + CommonLength(w.here, w.here + 1, w.m - 1, source_ + length_);
    if (k < kShortestRun) {
        return;  // short runs are left to the chains
    }
    if (k >= w.m) {
        // Runs up to m are left to the length limit: a run at offset 1 ends the walk at once.
        // Where the byte before the query differs, the nodes inside older runs are passed.
        w.runToLimit = true;
        w.runByte = w.here[0];
        return;
    }
    w.run = k;
    w.runByte = w.here[0];
    w.afterRun = w.here[k];
    w.runLo = w.runHi = 0;
    w.runCapped = false;
}

// The number of run bytes from position on, exact up to k and at least k + 1 beyond.
// Positions come in decreasing order, so the stretch known to hold the run byte grows down.
template <typename Link>
inline uint32_t FastFinder<Link>::RunLength(Walk& w, uint32_t position) const {
    const uint8_t* src = source_;
    if (position >= w.runLo && position < w.runHi && (!w.runCapped || w.runHi - position > w.run)) {
        return w.runHi - position;
    }
    if (position < w.runLo && w.runLo - position <= 16 && w.runHi > w.runLo) {
        uint32_t q = position;
        while (q < w.runLo && src[q] == w.runByte) {
            ++q;
        }
        if (q == w.runLo) {
            w.runLo = position;
            return w.runHi - position;
        }
    }
    if (src[position] != w.runByte) {
        return 0;
    }
    // Bytes up to position + k are inside the source: position < p and here[k] exists.
    uint32_t n = 1 + CommonLength(src + position, src + position + 1, w.run, source_ + length_);
    w.runLo = position;
    w.runHi = position + n;
    w.runCapped = n > w.run;
    return n;
}

// The common length of the query and the node at position, at most the limit: the same as
// comparing byte by byte.
template <typename Link>
inline uint32_t FastFinder<Link>::LengthInRun(Walk& w, uint32_t position) const {
    uint32_t k = w.run;
    uint32_t there = RunLength(w, position);
    uint32_t length;
    if (there != k) {
        length = there < k ? there : k;
    } else if (w.limit <= k) {
        length = k;
    } else {
        length =
            k + CommonLength(source_ + position + k, w.here + k, w.limit - k, source_ + length_);
    }
    return length < w.limit ? length : w.limit;
}

// The newest live position before `before` whose run of the query's run byte is exactly k
// long and followed by the byte after the query's run, as position + 1, or 0.
template <typename Link>
inline uint32_t FastFinder<Link>::NextRunNode(const Walk& w, uint32_t before) const {
    uint32_t k = w.run;
    if (before <= w.oldest) {
        return 0;
    }
    // The byte after the run lies at e = position + k.
    uint64_t lowest = uint64_t(w.oldest) + k;
    uint64_t highest = uint64_t(before) - 1 + k;
    const uint8_t* src = source_;
    while (highest >= lowest) {
        const void* hit = LastByte(src + lowest, w.afterRun, size_t(highest - lowest + 1));
        if (hit == nullptr) {
            return 0;
        }
        uint32_t e = uint32_t(static_cast<const uint8_t*>(hit) - src);
        // Within a stretch of the byte after the run only its first byte can follow the run
        // byte, which differs from it: go to that first byte (or to the lowest place) at once.
        uint64_t spread = 0x0101010101010101ull * w.afterRun;
        while (e >= lowest + 8 && Load64(src + e - 8) == spread) {
            e -= 8;
        }
        while (e > lowest && src[e - 1] == w.afterRun) {
            --e;
        }
        if (src[e - 1] == w.runByte && std::memcmp(src + e - k, w.here, k) == 0) {
            return e - k + 1;
        }
        if (e == lowest) {
            return 0;
        }
        highest = e - 1;
    }
    return 0;
}

// A node inside a run of the query's run byte whose run is shorter than k is followed on
// every chain by the position before it, one byte longer, as long as the run goes back: each
// of those raises L by one and is offered at an offset one more, and nothing else happens on
// the way once L is 7 or more (a jump to a longer node lands on the position before it, there
// is no run mode below k, and the level only climbs). So they are offered here one after the
// other, and the walk goes on at the first node that is not of that kind. A hot key's nodes
// count only from hotSince on. Gives whether it passed any.
template <typename Link>
inline bool FastFinder<Link>::PassInsideRun(Walk& w, uint32_t position, uint32_t offset,
                                            uint32_t length) const {
    // A query's run that reaches m is longer than any node can match.
    uint32_t run = w.run != 0 ? w.run : w.m + 1;
    if (length < 7 || length + 1 >= run || uint64_t(length) + 5 >= w.m || length >= w.limit ||
        position == 0 || source_[position - 1] != w.runByte) {
        return false;
    }
    // The nodes position - 1 down to position - most, and the one after them, inside the
    // window and on the chain walked.
    uint32_t most = run - 1 - length;
    most = most < w.m - 5 - length ? most : w.m - 5 - length;
    uint32_t lowest = w.oldest > w.hotFrom + 1 || w.hotFrom == ~0u ? w.oldest : w.hotFrom + 1;
    if (position <= lowest) {
        return false;
    }
    most = most < position - lowest ? most : position - lowest;
    // The run byte from position - 1 back: a node qualifies only when the one after it is in
    // the run too.
    const uint8_t* src = source_;
    uint32_t back = 0;
    uint64_t spread = 0x0101010101010101ull * w.runByte;
    while (back + 8 <= most && Load64(src + position - back - 8) == spread) {
        back += 8;
    }
    while (back < most + 1 && back < position && src[position - 1 - back] == w.runByte) {
        ++back;
    }
    if (back < 2) {
        return false;
    }
    uint32_t passed = back - 1 < most ? back - 1 : most;
    // One byte and one offset more cost a copy of 8 bytes or more at most 4 bits more (2 for
    // the length, 2 for the offset's high part, never both from a change of offset class),
    // and save 8: so of these nodes only the last, and the repeat offset, can be the best, and
    // offering those two in order gives what offering every one does.
    uint32_t repeat = w.lastOffset;
    if (repeat > offset && repeat < offset + passed) {
        OfferCopy(w.best, repeat, length + (repeat - offset), w.lastOffset, w.lowBits);
    }
    OfferCopy(w.best, offset + passed, length + passed, w.lastOffset, w.lowBits);
    w.required = length + passed;
    w.limit = ExtensionLimit(w.required, w.m);
    if (w.hotFrom != ~0u) {
        int within =
            kLevelTables.within[w.required < kTableLength ? w.required : kTableLength - 1];
        if (within > w.level) {
            w.level = within;
            w.older = olderOf_[within];
        }
    }
    w.link = position - passed;
    return true;
}

// In run mode with L above k, from the node at position whose length is L: on along the chain
// of the longest key not longer than L - k + 1 at the last byte of its run, position + k - 1
// (which lies before p, since the byte after it differs from the run byte). Its older
// positions whose bytes equal the query's from the last byte of its run for L - k + 1 are all
// on that chain, newest first, as the run ends searched for backwards are; each stands for the
// node k - 1 bytes before it.
template <typename Link>
inline void FastFinder<Link>::FollowRunEnds(Walk& w, uint32_t position) const {
    if (countKeys_ || w.required <= w.run || (w.runOnIndex && w.runList != 0)) {
        return;
    }
    uint32_t beyond = w.required - w.run + 1;
    int level = kLevelTables.within[beyond < kTableLength ? beyond : kTableLength - 1];
    if (w.runOnChain && level <= w.level) {
        return;
    }
    // Only a key that holds the whole run of the byte after the run, and one byte more, lists
    // just the run ends whose next run is as long as the query's; a shorter one lists nearly
    // every run end, which the search backwards passes faster.
    if (w.afterRunLength == 0) {
        const uint8_t* after = w.here + w.run;
        uint32_t most = w.m - w.run < kTableLength ? w.m - w.run : kTableLength;
        uint32_t j = 1;
        while (j < most && after[j] == w.afterRun) {
            ++j;
        }
        w.afterRunLength = j;
    }
    if (kKeyLength[level] <= w.afterRunLength + 1) {
        return;
    }
    w.runOnChain = true;
    w.runOnIndex = false;
    w.level = level;
    w.older = olderOf_[level];
    w.link = Older(w.older, position + w.run - 1);
}

// The exact length of the run of the byte after the query's run, or ~0 when it reaches m.
template <typename Link>
inline uint32_t FastFinder<Link>::NextRunLength(Walk& w) const {
    if (w.nextRun == 0) {
        const uint8_t* after = w.here + w.run;
        uint32_t most = w.m - w.run;  // at least 1: k < m
        uint32_t j = 1 + CommonLength(after, after + 1, most - 1);
        w.nextRun = j < most ? j : ~0u;
    }
    return w.nextRun;
}

// The same for the run after that one, once the next run ends before m.
template <typename Link>
inline uint32_t FastFinder<Link>::SecondRunLength(Walk& w) const {
    if (w.secondRun == 0) {
        uint32_t covered = w.run + w.nextRun;
        const uint8_t* after = w.here + covered;
        uint32_t most = w.m - covered;  // at least 1
        uint32_t j = 1 + CommonLength(after, after + 1, most - 1);
        w.secondRun = j < most ? j : ~0u;
    }
    return w.secondRun;
}

template <typename Link>
inline uint64_t FastFinder<Link>::RunEndKey(uint32_t runByte, uint32_t next, uint32_t nextLength,
                                            uint32_t after) {
    return uint64_t(nextLength) << 24 | after << 16 | next << 8 | runByte;
}

// The head of a run end's key on list 0, or with the second run's length and the byte after it
// on list 1.
template <typename Link>
inline uint32_t FastFinder<Link>::RunEndHash(uint64_t key, uint32_t secondLength,
                                             uint32_t after, int list) {
    uint64_t h = key * kHashMul;
    if (list != 0) {
        h = (h ^ (uint64_t(secondLength) << 8 | after)) * kHashMul;
    }
    return (uint32_t(list) << kRunEndHashBits) + uint32_t(h >> (64 - kRunEndHashBits));
}

// Lists the run ends from where the index stopped (or the window's start) up to `upTo`. A run
// of kShortestRun bytes or more holds 4 bytes from a multiple of 4 within its last 8, so only
// those groups are looked at, and a run that reaches upTo is left for the next time: its end
// is not known yet. The run before an end is measured back to the oldest live position at
// most, as far as any node of a later walk can lie.
template <typename Link>
__attribute__((noinline)) void FastFinder<Link>::IndexRunEnds(uint32_t upTo,
                                                              uint32_t oldest) const {
    if (!runEndHeadsClear_) {
        std::memset(runEndHeads_, 0, sizeof(uint32_t) * (size_t(kRunEndLists) << kRunEndHashBits));
        runEndHeadsClear_ = true;
    }
    uint32_t from = runsListedTo_ > oldest + kShortestRun ? runsListedTo_ : oldest + kShortestRun;
    if (from >= upTo) {
        return;
    }
    runsListedTo_ = upTo;
    const uint8_t* src = source_;
    // The length of the run from `at` on, and whether a byte follows it.
    auto runFrom = [&](uint32_t at, uint32_t& length) {
        length = 1 + CommonLength(src + at, src + at + 1, length_ - at - 1);
        return uint64_t(at) + length < length_;
    };
    uint32_t i = (from - kShortestRun) & ~3u;
    while (i + 4 < upTo) {
        uint32_t group;
        std::memcpy(&group, src + i, 4);
        if (group != 0x01010101u * src[i]) {
            i += 4;
            continue;
        }
        uint8_t b = src[i];
        uint32_t end = i + 4 + CommonLength(src + i + 3, src + i + 4, upTo - (i + 4));
        if (end >= upTo) {
            break;
        }
        if (end >= from) {
            uint32_t start = i;
            uint64_t spread = 0x0101010101010101ull * b;
            while (start >= oldest + 8 && Load64(src + start - 8) == spread) {
                start -= 8;
            }
            while (start > oldest && src[start - 1] == b) {
                --start;
            }
            // The runs that follow, and the bytes after them: a run that reaches the end of
            // the source is followed by none, and no later query can match it that far.
            uint32_t next;
            if (end - start >= kShortestRun && runFrom(end, next)) {
                RunEnd& entry = runEndRing_[runEnds_ & runRingMask_];
                entry.end = end;
                entry.run = end - start;
                ++runEnds_;
                uint64_t key = RunEndKey(b, src[end], next, src[end + next]);
                uint32_t* head = runEndHeads_ + RunEndHash(key, 0, 0, 0);
                entry.older[0] = *head;
                *head = runEnds_;
                uint32_t second;
                entry.older[1] = 0;
                if (runFrom(end + next, second)) {
                    head = runEndHeads_ + RunEndHash(key, second, src[end + next + second], 1);
                    entry.older[1] = *head;
                    *head = runEnds_;
                }
            }
        }
        i = (end + 3) & ~3u;
    }
}

// In run mode, off the index (on a chain of run ends or not) or on its list of one next run:
// once L covers the query's run and the whole next run (or the next two) and one byte more,
// the walk goes on along that list of the index instead, from the node after this one; once L
// covers the runs exactly and no farther node of that length can win, it goes to the first
// longer node on the list, with the repeat offset on the way. Gives whether it did.
template <typename Link>
__attribute__((noinline)) bool FastFinder<Link>::FollowIndexedRuns(Walk& w, uint32_t position,
                                                                   uint32_t offset) const {
    uint32_t next = NextRunLength(w);
    if (next == ~0u) {
        return false;
    }
    uint32_t covered = w.run + next;
    if (w.required < covered || (w.runOnIndex && w.required <= covered)) {
        return false;
    }
    int list = 0;
    uint32_t second = 0;
    if (w.required >= covered + 1) {
        second = SecondRunLength(w);
        if (second != ~0u && w.required >= covered + second) {
            list = 1;
            covered += second;
        }
    }
    if (w.runOnIndex && list <= w.runList) {
        return false;
    }
    // A chain of run ends lists those whose next run is as long as the query's (its key holds
    // that run and a byte more): the list of two next runs serves better only where it holds
    // as many bytes from the last run byte on as that key.
    if (w.runOnChain && (list == 0 || covered - w.run + 2 < kKeyLength[w.level])) {
        return false;
    }
    bool longer = w.required > covered;
    if (!longer && (w.limit == w.required ||
                    !EqualLengthCannotWin(w.required, offset + 1, w.lowBits, w.best.gain))) {
        if (list == 0 || w.runOnIndex) {
            return false;
        }
        // The second run's list does not serve yet, the first one's does.
        list = 0;
        covered -= second;
        longer = true;
    }
    IndexRunEnds(w.p, w.oldest);
    uint64_t key = RunEndKey(w.runByte, w.afterRun, next, w.here[w.run + next]);
    uint32_t link = OlderRunEnd(
        runEndHeads_[RunEndHash(key, second, list != 0 ? w.here[covered] : 0, list)]);
    // Entries whose node is not older than this one's.
    while (link != 0 && runEndRing_[(link - 1) & runRingMask_].end >= position + w.run) {
        link = OlderRunEnd(runEndRing_[(link - 1) & runRingMask_].older[list]);
    }
    if (!longer) {
        uint32_t want = covered + 1;
        uint32_t found = 0;
        for (uint32_t at = link; at != 0;) {
            const RunEnd& entry = runEndRing_[(at - 1) & runRingMask_];
            if (entry.end < w.oldest + w.run) {
                break;
            }
            uint32_t node = entry.end - w.run;
            if (entry.run >= w.run &&
                SharesPrefix(source_ + node, w.here, want, source_ + length_)) {
                found = node + 1;
                link = at;
                break;
            }
            at = OlderRunEnd(entry.older[list]);
        }
        ProbeRepeat(w, offset, found);
        if (found == 0) {
            link = 0;
        }
    }
    w.runOnChain = false;
    w.runOnIndex = true;
    w.runList = list;
    w.link = link;
    return true;
}

// Whether the walk can go on from run end to run end: when L exceeds k, only nodes of that
// form qualify; when L equals k and no farther node of that length can win, only they and the
// repeat offset matter.
template <typename Link>
inline bool FastFinder<Link>::EnterRunMode(Walk& w, uint32_t position, uint32_t offset) const {
    if (w.required > w.run) {
        w.runMode = true;
        w.link = NextRunNode(w, position);
        FollowRunEnds(w, position);
        if (runEndRing_ != nullptr) {
            FollowIndexedRuns(w, position, offset);
        }
        return true;
    }
    if (w.required == w.run && w.limit != w.required &&
        EqualLengthCannotWin(w.required, offset + 1, w.lowBits, w.best.gain)) {
        uint32_t found = NextRunNode(w, position);
        ProbeRepeat(w, offset, found);
        w.runMode = true;
        w.link = found;
        return true;
    }
    return false;
}

// The walk of Search for a cold key when the query does not start with a run: along the
// 2-byte chain node by node, with the same early ends, and without the state the longer
// chains and runs need. The key's count is the number of its live positions, which are
// exactly the chain's nodes inside the window (at most kHotCount): the walk takes that many
// and never reads the link of the last one, the link that would show the chain's end.
template <typename Link>
__attribute__((always_inline)) inline Candidate FastFinder<Link>::WalkCold(
    uint32_t p, uint32_t m, uint32_t lastOffset, uint32_t lowBits, uint32_t link, uint32_t nodes,
    int64_t floor) const {
    Candidate best;
    best.gain = floor;
    if (nodes == 0) {
        return best;
    }
    const uint8_t* here = source_ + p;
    const uint8_t* end = source_ + length_;
    uint32_t required = 2;
    uint32_t limit = ExtensionLimit(required, m);
    do {
        uint32_t position = link - 1;
        if (--nodes > 0) {
            link = Older(links_, position);
        }
        if (position >= p) {
            continue;
        }
        // Every node of the chain shares the first two bytes.
        const uint8_t* there = source_ + position;
        if (required > 2 && (there[required - 1] != here[required - 1] ||
                             there[required - 2] != here[required - 2])) {
            continue;
        }
        uint32_t length = CommonLength(there, here, limit, end);
        if (length < required) {
            continue;
        }
        uint32_t offset = p - position;
        // Most nodes of data that rarely repeats are 2 bytes long and too far for a copy that
        // short: nothing to offer there.
        if (offset < FirstRuledOut(length) || offset == lastOffset) {
            OfferCopy(best, offset, length, lastOffset, lowBits);
            if (EndsTheWalk(offset, length, lastOffset, lowBits)) {
                break;
            }
        }
        if (length != required) {
            required = length;
            limit = ExtensionLimit(required, m);
        }
        if (limit == required &&
            CopyValue(required) - LeastCostFrom(offset + 1, required, lowBits) <= best.gain) {
            // As ProbeRepeat with no node to go on with.
            uint32_t oldest = inserted_ > window_ ? inserted_ - window_ : 0;
            uint32_t repeat = lastOffset;
            if (repeat > offset && repeat <= p && p - repeat + 1 > oldest &&
                SharesPrefix(here - repeat, here, required, end)) {
                OfferCopy(best, repeat, required, lastOffset, lowBits);
            }
            break;
        }
    } while (nodes > 0);
    return best;
}

template <typename Link>
Candidate FastFinder<Link>::SearchCold(uint32_t p, uint32_t m, uint32_t lastOffset,
                                       uint32_t lowBits, uint32_t link, uint32_t nodes,
                                       int64_t floor) const {
    return WalkCold(p, m, lastOffset, lowBits, link, nodes, floor);
}

template <typename Link>
__attribute__((always_inline)) inline Candidate FastFinder<Link>::InsertAndSearchOne(
    uint32_t q, uint32_t m, uint32_t lastOffset, uint32_t lowBits, int64_t floor) {
    if (!countKeys_ || q != inserted_ || uint64_t(q) + 1 >= length_) {
        Insert(q);
        return Search(q, m, lastOffset, lowBits, floor);
    }
    const uint8_t* here = source_ + q;
    const uint32_t* entry = Entry(Key2(here));
    uint32_t older = entry[0];
    InsertOne(q);
    // q is the newest node of its key, and the count counts it too.
    uint32_t state = entry[1];
    if (state < kHot && (m <= kShortestRun || here[0] != here[1])) {
        return WalkCold(q, m, lastOffset, lowBits, older, state - 1, floor);
    }
    return SearchChains(q, m, lastOffset, lowBits, floor);
}

template <typename Link>
Candidate FastFinder<Link>::InsertAndSearch(uint32_t q, uint32_t m, uint32_t lastOffset,
                                            uint32_t lowBits, int64_t floor) {
    return InsertAndSearchOne(q, m, lastOffset, lowBits, floor);
}

template <typename Link>
uint32_t FastFinder<Link>::InsertAndSearchUntilCopy(uint32_t from, uint32_t to, uint32_t m,
                                                    uint32_t lastOffset, uint32_t lowBits,
                                                    Candidate& found) {
    for (uint32_t q = from;; ++q) {
        uint32_t most = m < length_ - q ? m : length_ - q;
        found = InsertAndSearchOne(q, most, lastOffset, lowBits, 0);
        if (found.length != 0 || q == to) {
            return q;
        }
    }
}

// A floor rules out every copy that saves no more than it; away from the repeat offset that is
// every copy shorter than ShortestAboveFloor, so the walk can start with that required length
// on the chain of the longest key it covers. A node the plain walk passes meanwhile cannot
// change what it finds above the floor, with two exceptions that are kept: the repeat offset
// (so the start is never longer than its match when that saves more than the floor), and a
// length that reaches m - 4, which depends on the required length of the moment (the first
// node that reaches it starts the walk again without the floor; a run at offset 1 long enough
// to end the walk is such a node, and so is the repeat offset's when it is the first).
template <typename Link>
void FastFinder<Link>::StartAboveFloor(Walk& w) const {
    uint32_t start = ShortestAboveFloor(w.best.gain, w.lowBits);
    if (start <= 2 || uint64_t(start) + 4 >= w.m) {
        return;
    }
    uint32_t repeat = w.lastOffset;
    if (repeat <= w.p && w.p - repeat + 1 > w.oldest) {
        uint32_t common = CommonLength(w.here - repeat, w.here, start, source_ + length_);
        if (common >= 2 && common < start &&
            CopyValue(common) - stream_format::RepeatMatchCost(common) > w.best.gain) {
            start = common;
        }
        if (start <= 2) {
            return;
        }
    }
    w.required = start;
    w.limit = ExtensionLimit(start, w.m);
    w.unconfirmed = true;
    // Only a hot key's positions are on the longer chains, from hotSince on; the walk goes on
    // along the 2-byte chain from there.
    int level = kLevelTables.within[start < kTableLength ? start : kTableLength - 1];
    if (level > 0 && w.hotFrom != ~0u) {
        w.level = level;
        w.older = olderOf_[level];
        w.link = headOf_[level][Hash(level, w.here)];
        if (!countKeys_) {
            StartAtFirstAboveFloor(w);
        }
    }
}

// Until a node has the required length the walk passes over every other one, which on data
// whose lines share long beginnings are nearly all the key's: so the walk starts at the first
// node of that length, looked for on the chain walked now and on that of the key that ends
// with the required length (every position is on the longer chains when keys are not
// counted). The nodes too near for their positions that far on to be inserted come first, one
// by one.
template <typename Link>
inline void FastFinder<Link>::StartAtFirstAboveFloor(Walk& w) const {
    uint32_t shift = w.required - kKeyLength[w.level];
    if (shift == 0) {
        return;
    }
    uint32_t inserted = inserted_ > shift ? inserted_ - shift : 0;
    const uint8_t* end = source_ + length_;
    while (w.link > w.oldest && w.link > inserted) {
        uint32_t position = w.link - 1;
        if (position < w.p &&
            SharesPrefix(source_ + position, w.here, w.required, end)) {
            return;
        }
        w.link = Older(w.older, position);
    }
    if (w.link > w.oldest) {
        if (w.level >= kShortLevels) {
            shift = ShiftWithMostChanges(w.here, kKeyLength[w.level], shift);
        }
        const Link* older = olderOf_[w.level];
        uint32_t shiftedHead = headOf_[w.level][Hash(w.level, w.here + shift)];
        w.link = FindOnEither(w, ChainCursor{older, w.link, 0},
                              ChainCursor{older, shiftedHead, shift}, w.p, w.oldest, w.required);
    }
}

template <typename Link>
Candidate FastFinder<Link>::SearchChains(uint32_t p, uint32_t m, uint32_t lastOffset,
                                         uint32_t lowBits, int64_t floor) const {
    if (floor > 0 && floor >= MostSavedBySearch(m)) {
        // No copy can save more than the floor: so it is one byte after a copy that reached
        // the longest length, as the copies of periodic data and runs do.
        return Candidate{};
    }
    // Each field set one by one (the run's by StartRun below): a cleared block of this size
    // costs more than the stores.
    Walk w;
    w.best = Candidate{};
    w.runByte = 0;
    w.afterRun = 0;
    w.runLo = 0;
    w.runHi = 0;
    w.runCapped = false;
    w.unconfirmed = false;
    // Every shortcut of the walk passes over nodes only when they cannot beat the best gain so
    // far, so starting from the floor passes over more and still meets every node above it.
    w.best.gain = floor;
    w.p = p;
    w.m = m;
    w.lastOffset = lastOffset;
    w.lowBits = lowBits;
    w.here = source_ + p;
    w.oldest = inserted_ > window_ ? inserted_ - window_ : 0;
    w.required = 2;
    w.limit = ExtensionLimit(w.required, m);
    w.level = 0;
    w.older = olderOf_[0];
    uint32_t key = Key2(w.here);
    w.link = Entry(key)[0];
    w.hotFrom = !countKeys_ ? 0 : Entry(key)[1] >= kHot ? hotSince_[key] : ~0u;
    const uint8_t* end = source_ + length_;
    StartRun(w);
    if (floor > 0 && w.run == 0) {
        StartAboveFloor(w);
    }
    for (;;) {
        if (w.level != 0 && w.link <= w.hotFrom && !w.runMode) {
            // The longer chain has no more nodes of the key: on along the 2-byte chain.
            w.level = 0;
            w.older = olderOf_[0];
            w.link = TailLink(w);
        }
        uint32_t position;
        if (!w.runOnChain && !w.runOnIndex) {
            if (w.link <= w.oldest) {
                break;
            }
            position = w.link - 1;
            w.link = w.runMode ? NextRunNode(w, position) : Older(w.older, position);
            if (position >= p) {
                continue;
            }
        } else if (w.runOnIndex) {
            if (w.link == 0) {
                break;
            }
            const RunEnd& entry = runEndRing_[(w.link - 1) & runRingMask_];
            // An entry whose node has left the window ends the walk.
            if (entry.end < w.oldest + w.run) {
                break;
            }
            w.link = OlderRunEnd(entry.older[w.runList]);
            if (entry.run < w.run) {
                continue;
            }
            position = entry.end - w.run;
        } else {
            // On a chain: a run's last byte whose node has left the window ends the walk.
            if (w.link <= w.oldest + w.run - 1) {
                break;
            }
            uint32_t runLast = w.link - 1;
            w.link = Older(w.older, runLast);
            position = runLast - (w.run - 1);
        }
        // The bytes at L - 1 and L - 2 first: they tell most nodes apart.
        const uint8_t* there = source_ + position;
        if (there[w.required - 1] != w.here[w.required - 1] ||
            there[w.required - 2] != w.here[w.required - 2]) {
            continue;
        }
        uint32_t length =
            w.run != 0 ? LengthInRun(w, position) : CommonLength(there, w.here, w.limit, end);
        if (length < w.required) {
            continue;
        }
        if (w.unconfirmed) {
            // Up to here a walk without the floor may have had a shorter required length, and
            // only a length that reaches m - 4 depends on it.
            if (length + 4 >= m) {
                return Search(p, m, lastOffset, lowBits);
            }
            w.unconfirmed = false;
        }
        uint32_t offset = p - position;
        OfferCopy(w.best, offset, length, lastOffset, lowBits);
        if (EndsTheWalk(offset, length, lastOffset, lowBits)) {
            break;
        }
        bool grew = length != w.required;
        if (grew) {
            w.required = length;
            w.limit = ExtensionLimit(w.required, m);
        }
        if (w.limit == w.required) {
            // Every older qualifying node has this length: only a smaller cost could win.
            if (CopyValue(w.required) - LeastCostFrom(offset + 1, w.required, lowBits) <=
                w.best.gain) {
                ProbeRepeat(w, offset, 0);
                break;
            }
        } else if (w.runToLimit && PassInsideRun(w, position, offset, length)) {
            continue;
        } else if (!w.runMode && SkipToLongerChain(w, position, offset)) {
            continue;
        }
        if (w.run != 0 && !w.runMode && EnterRunMode(w, position, offset)) {
            continue;
        }
        if (!w.runMode) {
            if (grew) {
                ClimbLevel(w, position);
            }
        } else {
            if (grew) {
                FollowRunEnds(w, position);
            }
            if ((!w.runOnIndex || w.runList == 0) && runEndRing_ != nullptr) {
                FollowIndexedRuns(w, position, offset);
            }
        }
        if (w.run != 0 && !w.runMode) {
            PassInsideRun(w, position, offset, length);
        }
    }
    return w.best;
}

template class FastFinder<uint16_t>;
template class FastFinder<uint32_t>;

}  // namespace dumfr::pack_detail
