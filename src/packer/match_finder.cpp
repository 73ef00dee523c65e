#include "packer/match_finder.h"

#include <cstring>
#include <utility>

namespace dumfr::pack_detail {

namespace {

// Obtains a block and clears it again, whatever the allocator promised.
void* ObtainBlock(const PackAllocate& allocate, size_t size) {
    void* block = allocate(size);
    if (block != nullptr) {
        std::memset(block, 0, size);
    }
    return block;
}

}  // namespace

// ---- Reference finder -------------------------------------------------------------------

bool ReferenceFinder::Obtain(const PackAllocate& allocate, const uint8_t* source, uint32_t length,
                             uint32_t window) {
    source_ = source;
    length_ = length;
    nodeCount_ = window + 1;
    heads_ = static_cast<uint32_t*>(ObtainBlock(allocate, 65536 * sizeof(uint32_t)));
    if (heads_ != nullptr) {
        nodes_ = static_cast<Node*>(ObtainBlock(allocate, size_t(nodeCount_) * sizeof(Node)));
    }
    if (nodes_ != nullptr) {
        inUse_ = static_cast<uint8_t*>(ObtainBlock(allocate, nodeCount_));
    }
    return inUse_ != nullptr;
}

void ReferenceFinder::Release(const PackRelease& release) {
    if (heads_ != nullptr) {
        release(heads_);
    }
    if (inUse_ != nullptr) {
        release(inUse_);
    }
    if (nodes_ != nullptr) {
        release(nodes_);
    }
    heads_ = nullptr;
    inUse_ = nullptr;
    nodes_ = nullptr;
}

void ReferenceFinder::Insert(uint32_t q) {
    if (uint64_t(q) + 1 >= length_) {
        return;
    }
    uint32_t key = Key2(source_ + q);
    uint32_t h = heads_[key];
    uint32_t index = ringIndex_;
    inUse_[index] = 1;
    uint32_t next = index + 1 == nodeCount_ ? 0 : index + 1;
    if (inUse_[next]) {
        inUse_[next] = 0;
        Node& old = nodes_[next];
        if (h == next + 1) {
            h = 0;
        }
        if (heads_[old.headKey] == next + 1) {
            heads_[old.headKey] = 0;
        }
        if (old.newer != 0) {
            nodes_[old.newer - 1].older = 0;
        }
    }
    nodes_[index] = Node{q, 0, h, key};
    if (h != 0) {
        nodes_[h - 1].newer = index + 1;
    }
    heads_[key] = index + 1;
    ringIndex_ = next;
}

Candidate ReferenceFinder::Search(uint32_t p, uint32_t m, uint32_t lastOffset,
                                  uint32_t lowBits) const {
    Candidate best;
    uint32_t required = 2;
    const uint8_t* here = source_ + p;
    for (uint32_t node = heads_[Key2(here)]; node != 0; node = nodes_[node - 1].older) {
        uint32_t position = nodes_[node - 1].position;
        if (position >= p) {
            continue;
        }
        const uint8_t* there = source_ + position;
        if (there[required - 2] != here[required - 2] ||
            there[required - 1] != here[required - 1] || !SameBytes(there, here, required)) {
            continue;
        }
        uint32_t length = ExtendMatch(there, here, required, m);
        uint32_t offset = p - position;
        int64_t cost = CopyCost(offset, length, lastOffset, lowBits);
        int64_t value = 8 * int64_t(length) + 1;
        if (value > cost && value - cost > best.gain) {
            best = Candidate{offset, length, value - cost};
            if (offset == 1 && length > 64) {
                break;
            }
        }
        required = length;
    }
    return best;
}

// ---- Fast finder ------------------------------------------------------------------------

namespace {

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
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

// Keys shorter than 8 bytes: the key's bytes (little-endian) plus its length, multiplied.
inline uint64_t ShortKeyHash(uint64_t bytes, uint32_t n) {
    return (bytes + n) * kHashMul;
}

constexpr uint64_t KeyMask(uint32_t n) {
    return (uint64_t(1) << (8 * n)) - 1;
}

// Whether no node of the given length at an offset from `next` on can have a gain above
// `bestGain`, the repeat offset apart. Within each range of one length adjustment the cost
// grows with the offset, so the range's first offset bounds it.
inline bool EqualLengthCannotWin(uint32_t length, uint32_t next, uint32_t lowBits,
                                 int64_t bestGain) {
    struct Range {
        uint32_t start, end, adjust;
    };
    static constexpr Range kRanges[] = {{1, 0x80, 4},
                                        {0x80, 0x27F, 0},
                                        {0x27F, 0x37FF, 1},
                                        {0x37FF, 0x10000, 2},
                                        {0x10000, 0xFFFFFFFFu, 3}};
    int64_t value = 8 * int64_t(length) + 1;
    for (const Range& r : kRanges) {
        if (r.end <= next) {
            continue;
        }
        uint32_t start = r.start > next ? r.start : next;
        int64_t cost;
        if (start <= 127 && length <= 5) {
            cost = 9;
        } else if (length < r.adjust + 2) {
            continue;
        } else {
            cost = 10 + 2 * (SignificantBits((start >> lowBits) + 3) - 1) +
                   2 * (SignificantBits(length - r.adjust) - 1);
        }
        if (value - cost > bestGain) {
            return false;
        }
    }
    return true;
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
        // Longer keys: 8 bytes at a time, h = (h ^ word) * multiplier.
        h = 0;
        for (uint32_t i = 0; i < n; i += 8) {
            h = (h ^ Load64(at + i)) * kHashMul;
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
    size_t hashHeads = size_t(1) << hashBits_;
    heads_ = static_cast<uint32_t*>(
        ObtainBlock(allocate, (65536 + (kLevels - 1) * hashHeads) * sizeof(uint32_t)));
    if (heads_ != nullptr) {
        links_ = static_cast<Link*>(ObtainBlock(allocate, size_t(slots_) * sizeof(Link)));
    }
    if (links_ != nullptr) {
        longLinks_ = static_cast<Link*>(
            ObtainBlock(allocate, size_t(slots_) * sizeof(Link) * (kLevels - 1)));
    }
    if (longLinks_ == nullptr) {
        return false;
    }
    headOf_[0] = heads_;
    olderOf_[0] = links_;
    for (int level = 1; level < kLevels; ++level) {
        headOf_[level] = heads_ + 65536 + (level - 1) * hashHeads;
        olderOf_[level] = longLinks_ + size_t(level - 1) * slots_;
    }
    return true;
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
    links_ = nullptr;
    longLinks_ = nullptr;
}

template <typename Link>
void FastFinder<Link>::Insert(uint32_t q) {
    if (uint64_t(q) + 1 >= length_) {
        return;
    }
    const uint8_t* at = source_ + q;
    uint32_t slot = Slot(q);
    auto link = [&](int level, uint32_t hash) {
        uint32_t* head = headOf_[level] + hash;
        // An empty head (0) gives the distance q + 1, which leads back to link 0, the end.
        uint32_t distance = q + 1 - *head;
        olderOf_[level][slot] = distance > Link(~Link(0)) ? 0 : Link(distance);
        *head = q + 1;
    };
    static_assert(kKeyLength[kShortLevels] == 8 && kKeyLength[kShortLevels + 1] == 16 &&
                      kLevels == kShortLevels + 2,
                  "the fast path below knows the keys of 8 bytes and more");
    if (uint64_t(q) + 16 + kPrefetchAhead <= length_) {
        // Positions are inserted in order: ask for the heads of a later one early, so that
        // they are in the cache when its turn comes.
        const uint8_t* ahead = at + kPrefetchAhead;
        uint64_t a0 = Load64(ahead);
        int shift = 64 - hashBits_;
        __builtin_prefetch(headOf_[0] + (a0 & 0xFFFF), 1);
        [&]<size_t... I>(std::index_sequence<I...>) {
            (__builtin_prefetch(
                 headOf_[I + 1] +
                     (ShortKeyHash(a0 & KeyMask(kKeyLength[I + 1]), kKeyLength[I + 1]) >> shift),
                 1),
             ...);
        }
        (std::make_index_sequence<kShortLevels - 1>{});
        uint64_t a8 = a0 * kHashMul;
        __builtin_prefetch(headOf_[kShortLevels] + (a8 >> shift), 1);
        __builtin_prefetch(
            headOf_[kShortLevels + 1] + (((a8 ^ Load64(ahead + 8)) * kHashMul) >> shift), 1);
    }
    if (uint64_t(q) + 16 <= length_) {
        // All keys from two words; the same hashes as Hash() gives.
        uint64_t w0 = Load64(at);
        uint64_t w1 = Load64(at + 8);
        int shift = 64 - hashBits_;
        link(0, uint32_t(w0 & 0xFFFF));
        [&]<size_t... I>(std::index_sequence<I...>) {
            (link(I + 1,
                  uint32_t(ShortKeyHash(w0 & KeyMask(kKeyLength[I + 1]), kKeyLength[I + 1]) >>
                           shift)),
             ...);
        }
        (std::make_index_sequence<kShortLevels - 1>{});
        uint64_t h8 = w0 * kHashMul;
        link(kShortLevels, uint32_t(h8 >> shift));
        link(kShortLevels + 1, uint32_t(((h8 ^ w1) * kHashMul) >> shift));
    } else {
        link(0, Key2(at));
        for (int level = 1; level < kLevels; ++level) {
            if (uint64_t(q) + kKeyLength[level] > length_) {
                olderOf_[level][slot] = 0;
            } else {
                link(level, Hash(level, at));
            }
        }
    }
    inserted_ = q + 1;
}

template <typename Link>
Candidate FastFinder<Link>::Search(uint32_t p, uint32_t m, uint32_t lastOffset,
                                   uint32_t lowBits) const {
    Candidate best;
    uint32_t required = 2;
    uint32_t limit = ExtensionLimit(required, m);
    const uint8_t* here = source_ + p;
    const uint8_t* end = source_ + length_;
    // Links are position + 1; anything at or below `oldest` has left the window.
    uint32_t oldest = inserted_ > window_ ? inserted_ - window_ : 0;
    int level = 0;
    const Link* older = olderOf_[0];
    uint32_t link = headOf_[0][Key2(here)];
    while (link > oldest) {
        uint32_t position = link - 1;
        link = Older(older, position);
        if (position >= p) {
            continue;
        }
        const uint8_t* there = source_ + position;
        if (there[required - 1] != here[required - 1] ||
            there[required - 2] != here[required - 2]) {
            continue;
        }
        uint32_t length = CommonLength(there, here, limit, end);
        if (length < required) {
            continue;
        }
        uint32_t offset = p - position;
        int64_t value = 8 * int64_t(length) + 1;
        int64_t cost = CopyCost(offset, length, lastOffset, lowBits);
        if (value > cost && value - cost > best.gain) {
            best = Candidate{offset, length, value - cost};
            if (offset == 1 && length > 64) {
                break;
            }
        }
        bool grew = length != required;
        if (grew) {
            required = length;
            limit = ExtensionLimit(required, m);
        }
        if (limit == required) {
            // Every older qualifying node has this length: only a smaller cost could win.
            // Copy costs grow with the offset, apart from the repeat offset, the short form
            // and the smaller length part of a larger length adjustment.
            uint32_t next = offset + 1;
            uint32_t adjust = next <= 127 ? 4 : 3;
            adjust = adjust < required - 2 ? adjust : required - 2;
            int64_t bound = 10 + 2 * (SignificantBits((next >> lowBits) + 3) - 1) +
                            2 * (SignificantBits(required - adjust) - 1);
            if (next <= 127 && required <= 5) {
                bound = 9;
            }
            if (value - bound <= best.gain) {
                if (lastOffset > offset && lastOffset <= p && p - lastOffset + 1 > oldest) {
                    const uint8_t* repeat = here - lastOffset;
                    if (CommonLength(repeat, here, required) == required) {
                        int64_t repeatCost = CopyCost(lastOffset, required, lastOffset, lowBits);
                        if (value > repeatCost && value - repeatCost > best.gain) {
                            best = Candidate{lastOffset, required, value - repeatCost};
                        }
                    }
                }
                break;
            }
        } else if (required + 1 <= 8 && kLevelTables.ofKey[required + 1] >= 0 &&
                   EqualLengthCannotWin(required, offset + 1, lowBits, best.gain)) {
            // Later nodes of this same length can only win at the repeat offset. The next
            // longer node is the first one older than this on the chain of required + 1 bytes.
            int next = kLevelTables.ofKey[required + 1];
            const Link* nextOlder = olderOf_[next];
            uint32_t longer = headOf_[next][Hash(next, here)];
            uint32_t found = 0;  // position + 1
            while (longer > oldest) {
                uint32_t candidate = longer - 1;
                longer = Older(nextOlder, candidate);
                if (candidate >= position) {
                    continue;
                }
                const uint8_t* at = source_ + candidate;
                if (at[required] == here[required] &&
                    CommonLength(at, here, required + 1, end) == required + 1) {
                    found = candidate + 1;
                    break;
                }
            }
            if (lastOffset > offset && lastOffset <= p && p - lastOffset + 1 > oldest &&
                p - lastOffset + 1 > found &&
                CommonLength(here - lastOffset, here, required, end) == required) {
                int64_t repeatValue = 8 * int64_t(required) + 1;
                int64_t repeatCost = CopyCost(lastOffset, required, lastOffset, lowBits);
                if (repeatValue > repeatCost && repeatValue - repeatCost > best.gain) {
                    best = Candidate{lastOffset, required, repeatValue - repeatCost};
                }
            }
            level = next;
            older = nextOlder;
            link = found;
            continue;
        }
        if (grew) {
            int within = kLevelTables.within[required < kTableLength ? required : kTableLength - 1];
            if (within > level) {
                level = within;
                older = olderOf_[level];
                link = Older(older, position);
            }
        }
    }
    return best;
}

template class FastFinder<uint16_t>;
template class FastFinder<uint32_t>;

}  // namespace dumfr::pack_detail
