// The chains of the match finder, for the parts that insert and walk.
//
// The chains are kept by position: a position's node is its ring slot (position modulo the
// smallest power of two not below W; the W live positions never share one), so a link to a
// position that has left the window is recognised as the chain's end without being unlinked.
// Besides the 2-byte chains there are chains over hashed keys of 3, 4, 5, 6, 8 and 12 bytes.
// Once L reaches such a key length only nodes sharing that many first bytes can qualify, and
// the longer chain lists exactly those (plus hash neighbours, which fail the qualification) in
// the same order, so the walk moves over to it.
//
// Most 2-byte keys of data that rarely repeats have few live positions, and walking those one
// by one costs less than keeping six more chains for them. So the longer chains may hold only
// the positions of hot keys: each key counts its live positions, and becomes hot when the count
// exceeds kHotCount (at position hotSince) and stays hot until the count is 0 again. Every
// position of a hot key from hotSince on is on the longer chains; its older live positions,
// at most kHotCount, are reached from hotSince along the 2-byte chain, and the walk goes on
// there node by node once the longer chain has no more nodes at or after hotSince. A walk on a
// cold key stays on the 2-byte chain.
//
// Counting costs every insertion and search a little, and on data that mostly repeats nearly
// every key is hot anyway. So the finder looks at a few stretches of the source first and
// counts only when most of them look like noise (many distinct bytes); otherwise every key
// counts as hot from its first position, with no counting at all. Both give the same
// candidates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "packer/finder_bytes.h"
#include "packer/match_finder.h"

namespace dumfr::pack_detail {

inline constexpr uint64_t kHashMul = 0x9E3779B97F4A7C15ull;

// The hash of a key of n bytes (2 <= n <= 16) whose first 8 bytes are word0 and the next
// word1, the bytes beyond the key ignored; its top bits name the head. Keys shorter than 8
// bytes: the key's bytes (little-endian) plus its length, multiplied. Longer keys: 8 bytes at
// a time, the last word cut to the key, h = (h ^ word) * multiplier.
constexpr uint64_t KeyHash(uint32_t n, uint64_t word0, uint64_t word1) {
    if (n < 8) {
        return ((word0 & KeyMask(n)) + n) * kHashMul;
    }
    uint64_t h = word0 * kHashMul;
    return n > 8 ? (h ^ (word1 & KeyMask(n - 8))) * kHashMul : h;
}

template <typename Link>
template <class F>
__attribute__((always_inline)) inline void FastFinder<Link>::EachLevelHash(uint64_t word0,
                                                                           uint64_t word1,
                                                                           F&& f) const {
    const int shift = 64 - hashBits_;
    [&]<size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
        (f(int(I + 1), uint32_t(KeyHash(kKeyLength[I + 1], word0, word1) >> shift)), ...);
    }
    (std::make_index_sequence<kLevels - 1>{});
}

// Out of line: its callers are the rarer ways (near the end of the source, the jumps of the
// walk), which the common ones should not carry.
template <typename Link>
__attribute__((noinline)) uint32_t FastFinder<Link>::Hash(int level, const uint8_t* at) const {
    static_assert(kKeyLength[kLevels - 1] <= 16, "a key lies within two words");
    const uint32_t n = kKeyLength[level];
    // Near the end only the key's bytes are read.
    auto part = [](const uint8_t* from, uint32_t count) {
        uint64_t v = 0;
        for (uint32_t i = 0; i < count; ++i) {
            v |= uint64_t(from[i]) << (8 * i);
        }
        return v;
    };
    const uint64_t room = uint64_t(length_) - uint64_t(at - source_);
    uint64_t word0 = room >= 8 ? Load64(at) : part(at, n);
    uint64_t word1 = n <= 8 ? 0 : room >= 16 ? Load64(at + 8) : part(at + 8, n - 8);
    return uint32_t(KeyHash(n, word0, word1) >> (64 - hashBits_));
}

inline constexpr uint32_t kPrefetchAhead = 6;

// Positions are inserted one by one far more often than anything else is done: each way of
// counting keys has its own copy, which has none of the other's branches.
template <typename Link>
template <bool kCounted>
__attribute__((always_inline)) inline void FastFinder<Link>::InsertOne(uint32_t q) {
    if (uint64_t(q) + 1 >= length_) {
        return;
    }
    const uint8_t* at = source_ + q;
    uint32_t slot = Slot(q);
    if (kCounted && q >= window_) {
        Leave(Key2(at - window_), 1);
    }
    uint32_t key = Key2(at);
    uint32_t* entry = Entry<kCounted>(key);
    {
        // An empty head (0) gives the distance q + 1, which leads back to link 0, the end.
        uint32_t distance = q + 1 - entry[0];
        links_[slot] = distance > Link(~Link(0)) ? 0 : Link(distance);
        entry[0] = q + 1;
    }
    uint32_t state = kHot;
    if (kCounted) {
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
    if (uint64_t(q) + 16 + 2 * kPrefetchAhead <= length_) {
        // Positions are inserted in order: ask for the entries of a later one (and of the one
        // that leaves then) early, and for the longer heads of a nearer one whose key is hot,
        // so that they are in the cache when their turn comes.
        const uint8_t* ahead = at + kPrefetchAhead;
        if (kCounted) {
            const uint8_t* far = at + 2 * kPrefetchAhead;
            __builtin_prefetch(Entry<kCounted>(Key2(far)), 1);
            if (q + 2 * kPrefetchAhead >= window_) {
                __builtin_prefetch(Entry<kCounted>(Key2(far - window_)), 1);
            }
        } else {
            __builtin_prefetch(Entry<kCounted>(Key2(ahead)), 1);
        }
        if (!kCounted || Entry<kCounted>(Key2(ahead))[1] >= kHot) {
            EachLevelHash(
                Load64(ahead),
                Load64(ahead + 8), [&](int level, uint32_t hash) __attribute__((always_inline)) {
                    __builtin_prefetch(headOf_[level] + hash, 1);
                });
        }
    }
    if (state < kHot) {
        hotStreak_ = 0;
        return;
    }
    if (kCounted) {
        ++hotStreak_;
    }
    auto link = [&](int level, uint32_t hash) __attribute__((always_inline)) {
        uint32_t* head = headOf_[level] + hash;
        uint32_t distance = q + 1 - *head;
        olderOf_[level][slot] = distance > Link(~Link(0)) ? 0 : Link(distance);
        *head = q + 1;
    };
    if (uint64_t(q) + 16 <= length_) {
        EachLevelHash(Load64(at), Load64(at + 8), link);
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

}  // namespace dumfr::pack_detail
