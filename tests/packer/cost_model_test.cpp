// The bounds the match finder passes nodes by, against the costs of every offset: a bound that
// is too low or too high at one offset would pass over a node that wins, and change a stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "packer/cost_model.h"

namespace dumfr::pack_detail {
namespace {

// Offsets beyond the last class's first, so that every class is met.
constexpr uint32_t kLastOffset = 0x10400;

// The lengths where the costs change (small ones, around the powers of two and the tables'
// ends) and the low-bit widths the compressor uses, with some beyond the tables.
const std::vector<uint32_t>& Lengths() {
    static const std::vector<uint32_t> lengths = [] {
        std::vector<uint32_t> v;
        for (uint32_t n = 2; n <= 40; ++n) {
            v.push_back(n);
        }
        for (uint32_t n : {63u, 64u, 65u, 127u, 128u, 129u, 255u, 256u, 257u, 511u, 512u, 513u,
                           1023u, 1024u, 1025u, 4000u, 65535u}) {
            v.push_back(n);
        }
        return v;
    }();
    return lengths;
}
const uint32_t kLowBits[] = {8, 9, 10, 11, 12};

// What a copy of `length` bytes saves at each offset from 1 to kLastOffset, by the cost that
// defines the streams (never the repeat offset: lastOffset 0 is no offset).
std::vector<int64_t> SavedAt(uint32_t length, uint32_t lowBits) {
    std::vector<int64_t> saved(kLastOffset + 1, INT64_MIN);
    for (uint32_t offset = 1; offset <= kLastOffset; ++offset) {
        int64_t cost = CopyCost(offset, length, 0, lowBits);
        if (cost < kRuledOut) {
            saved[offset] = CopyValue(length) - cost;
        }
    }
    return saved;
}

// The most saved at `next` or beyond, per next.
std::vector<int64_t> MostSavedFrom(const std::vector<int64_t>& saved) {
    std::vector<int64_t> most(saved.size() + 1, INT64_MIN);
    for (size_t i = saved.size(); i-- > 1;) {
        most[i] = std::max(most[i + 1], saved[i]);
    }
    return most;
}

struct Width {
    uint32_t length;
    uint32_t lowBits;
    std::vector<int64_t> saved;
    std::vector<int64_t> mostFrom;
};

const std::vector<Width>& Widths() {
    static const std::vector<Width> widths = [] {
        std::vector<Width> v;
        for (uint32_t length : Lengths()) {
            for (uint32_t lowBits : kLowBits) {
                Width w{length, lowBits, SavedAt(length, lowBits), {}};
                w.mostFrom = MostSavedFrom(w.saved);
                v.push_back(std::move(w));
            }
        }
        return v;
    }();
    return widths;
}

std::string Where(const Width& w, uint32_t next) {
    return "length " + std::to_string(w.length) + ", low bits " + std::to_string(w.lowBits) +
           ", from offset " + std::to_string(next);
}

// No node of a length farther than `next` can beat a gain exactly when none saves more.
TEST(CostBounds, EqualLengthCannotWinExactlyWhenNoFartherOffsetSavesMore) {
    for (const Width& w : Widths()) {
        for (uint32_t next = 1; next < kLastOffset; ++next) {
            int64_t most = w.mostFrom[next];
            if (most == INT64_MIN) {
                ASSERT_TRUE(EqualLengthCannotWin(w.length, next, w.lowBits, -1)) << Where(w, next);
                continue;
            }
            ASSERT_TRUE(EqualLengthCannotWin(w.length, next, w.lowBits, most)) << Where(w, next);
            ASSERT_FALSE(EqualLengthCannotWin(w.length, next, w.lowBits, most - 1))
                << Where(w, next);
        }
    }
}

// The least cost from `next` on is a bound: never above the cost at any farther offset, so
// that the walk does not end while a node could still win.
TEST(CostBounds, LeastCostFromIsNeverAboveAFartherOffsetsCost) {
    for (const Width& w : Widths()) {
        for (uint32_t next = 1; next < kLastOffset; ++next) {
            if (w.mostFrom[next] != INT64_MIN) {
                ASSERT_GE(CopyValue(w.length) - LeastCostFrom(next, w.length, w.lowBits),
                          w.mostFrom[next])
                    << Where(w, next);
            }
        }
    }
}

// What a length saves at most away from the repeat offset, by table and beyond it.
TEST(CostBounds, MostSavedIsTheMostAnyOffsetSaves) {
    for (const Width& w : Widths()) {
        ASSERT_EQ(MostSaved(w.length, w.lowBits), w.mostFrom[1]) << Where(w, 1);
    }
}

// The shortest length that can save more than a floor, away from the repeat offset.
TEST(CostBounds, ShortestAboveFloorIsTheFirstLengthThatSavesMore) {
    for (uint32_t lowBits : kLowBits) {
        std::vector<int64_t> most;  // per length from 2
        for (uint32_t length = 2; length <= 200; ++length) {
            most.push_back(MostSavedFrom(SavedAt(length, lowBits))[1]);
        }
        for (int64_t floor = 0; floor < most.back(); ++floor) {
            uint32_t expected = 2;
            while (most[expected - 2] <= floor) {
                ++expected;
            }
            ASSERT_EQ(ShortestAboveFloor(floor, lowBits), expected)
                << "floor " << floor << ", low bits " << lowBits;
        }
    }
}

// No copy a search with longest length m can find saves more than MostSavedBySearch(m), at
// any offset, the repeat offset included; and one that saves that much exists.
TEST(CostBounds, MostSavedBySearchBoundsEveryCopy) {
    for (uint32_t m = 4; m <= 2000; ++m) {
        int64_t most = INT64_MIN;
        for (uint32_t length = 2; length <= std::max(m - 1, 2u); ++length) {
            most = std::max(most, CopyValue(length) - RepeatMatchCost(length));
        }
        ASSERT_EQ(MostSavedBySearch(m), most) << "m " << m;
    }
}

// From FirstRuledOut(length) on, and only there, a copy that short cannot be coded.
TEST(CostBounds, FirstRuledOutIsWhereCopiesCannotBeCoded) {
    for (uint32_t length = 2; length <= 12; ++length) {
        for (uint32_t lowBits : kLowBits) {
            for (uint32_t offset = 1; offset <= kLastOffset; ++offset) {
                ASSERT_EQ(offset >= FirstRuledOut(length),
                          CopyCost(offset, length, 0, lowBits) >= kRuledOut)
                    << "length " << length << ", offset " << offset;
            }
        }
    }
}

// A copy at the repeat offset costs what the repeat token's length costs, wherever it is.
TEST(CopyCosts, RepeatOffsetCostsItsLengthOnly) {
    for (uint32_t length : Lengths()) {
        for (uint32_t offset : {1u, 100u, 0x27Fu, 0x10000u}) {
            EXPECT_EQ(CopyCost(offset, length, offset, 8), RepeatMatchCost(length));
        }
    }
}

}  // namespace
}  // namespace dumfr::pack_detail
