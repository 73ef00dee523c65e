// The compressor's cost model: what a copy costs and saves by the estimate that defines the
// streams, and the bounds the match finder draws from it to pass over nodes that cannot win,
// by formula and, for the lengths and low-bit widths met most, by table. Pure functions of
// their arguments, for the encoder only (the decoder needs none of it).
#pragma once

#include <cstdint>

#include "packer/stream_format.h"

namespace dumfr::pack_detail {

using stream_format::FitsShortMatch;
using stream_format::GammaBits;
using stream_format::LengthAdjust;

struct Candidate {
    uint32_t offset = 0;
    uint32_t length = 0;  // 0: no candidate
    int64_t gain = 0;
};

// The estimate of what a copy costs, in bits, which decides between candidates.
// It is not the exact size of the token (a repeat match is counted 5 bits short, the fixed 10
// of a normal match ignores the low-bit width), but the streams are defined by it. A cost of
// kRuledOut or more means the copy cannot be coded: its n would be below 2.
inline constexpr int64_t kRuledOut = 0xFFFFF;
inline constexpr int64_t kShortMatchCost = 9;
inline constexpr int64_t kNormalMatchFixedCost = 10;

constexpr int64_t RepeatMatchCost(uint32_t length) {
    return GammaBits(length) - 1;
}

constexpr int64_t NormalMatchCost(uint32_t offset, uint32_t length, uint32_t adjust,
                                  uint32_t lowBits) {
    int64_t lengthPart =
        length >= adjust + stream_format::kMinGammaValue ? GammaBits(length - adjust) : kRuledOut;
    return kNormalMatchFixedCost + GammaBits((offset >> lowBits) + stream_format::kHighPartBias) +
           lengthPart;
}

constexpr int64_t CopyCost(uint32_t offset, uint32_t length, uint32_t lastOffset,
                           uint32_t lowBits) {
    if (offset == lastOffset) {
        return RepeatMatchCost(length);
    }
    if (FitsShortMatch(offset, length)) {
        return kShortMatchCost;
    }
    return NormalMatchCost(offset, length, LengthAdjust(offset), lowBits);
}

// What coding `length` bytes as one copy saves against nothing, by the same estimate.
constexpr int64_t CopyValue(uint32_t length) {
    return 8 * int64_t(length) + 1;
}

// What a copy of `length` bytes from offset `start` of class c costs, or kRuledOut when c
// cannot code it.
constexpr int64_t CostInClass(uint32_t start, uint32_t length, const stream_format::OffsetClass& c,
                              uint32_t lowBits) {
    if (stream_format::FitsShortMatch(start, length)) {
        return kShortMatchCost;
    }
    if (length < c.adjust + stream_format::kMinGammaValue) {
        return kRuledOut;
    }
    return NormalMatchCost(start, length, c.adjust, lowBits);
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
        if (cost < kRuledOut && value - cost > bestGain) {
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
                if (cost >= kRuledOut) {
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
    return cost >= kRuledOut || CopyValue(length) - cost <= bestGain;
}

// The least cost an older node of this length can have, the repeat offset apart: the
// cheapest offset class at or beyond `next`, at `next` itself.
inline int64_t LeastCostFrom(uint32_t next, uint32_t length, uint32_t lowBits) {
    using stream_format::kOffsetClasses;
    if (stream_format::FitsShortMatch(next, length)) {
        return kShortMatchCost;
    }
    uint32_t adjust =
        next < kOffsetClasses[1].first ? kOffsetClasses[0].adjust : kOffsetClasses[4].adjust;
    adjust = adjust < length - stream_format::kMinGammaValue
                 ? adjust
                 : length - stream_format::kMinGammaValue;
    return NormalMatchCost(next, length, adjust, lowBits);
}

// The most a copy of `length` bytes can save at any offset but the repeat offset.
constexpr int64_t MostSavedAwayFromRepeat(uint32_t length, uint32_t lowBits) {
    using stream_format::kOffsetClasses;
    int64_t least = length <= stream_format::kShortMaxLength ? kShortMatchCost : kRuledOut;
    for (const stream_format::OffsetClass& c : kOffsetClasses) {
        if (length >= c.adjust + stream_format::kMinGammaValue) {
            int64_t cost = NormalMatchCost(c.first, length, c.adjust, lowBits);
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
            t.saved[w][length] =
                int32_t(length < 2 ? 0 : MostSavedAwayFromRepeat(length, kSavedTableLowBits + w));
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
    return CopyValue(longest) - RepeatMatchCost(longest);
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
constexpr RuledOutTable kRuledOutFrom = MakeRuledOutTable();
static_assert(FirstRuledOutOf(7) == ~0u &&
                  stream_format::kOffsetClasses[1].first - 1 <= stream_format::kShortMaxOffset &&
                  stream_format::kOffsetClasses[0].adjust + stream_format::kMinGammaValue <=
                      stream_format::kShortMaxLength + 1,
              "longer copies are never ruled out, nor any in the first class");

inline uint32_t FirstRuledOut(uint32_t length) {
    return length < 8 ? kRuledOutFrom.from[length] : ~0u;
}
}  // namespace dumfr::pack_detail
