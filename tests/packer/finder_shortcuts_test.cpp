// Every shortcut of the fast match finder on its own, with the others off, and without any; and
// all but each of them: the stream is the plain walk's each time, with keys counted and
// without.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "pack_support.h"
#include "packer/compressor.h"
#include "reference_finder.h"

namespace dumfr::test {
namespace {

using pack_detail::FastFinder16;
using pack_detail::FastFinder32;

struct ShortcutSet {
    const char* name;
    uint32_t shortcuts;
};

const ShortcutSet kSets[] = {
    {"none", 0},
    {"SkipToLonger", pack_detail::kSkipToLonger},
    {"ShiftedKey", pack_detail::kShiftedKey},
    {"FloorStart", pack_detail::kFloorStart},
    {"FloorStart+FloorFirstNode", pack_detail::kFloorStart | pack_detail::kFloorFirstNode},
    {"RunWalk", pack_detail::kRunWalk},
    {"RunWalk+RunInsides", pack_detail::kRunWalk | pack_detail::kRunInsides},
    {"RunWalk+RunEndChains", pack_detail::kRunWalk | pack_detail::kRunEndChains},
    {"RunWalk+RunIndex", pack_detail::kRunWalk | pack_detail::kRunIndex},
    {"PeriodicInsertion", pack_detail::kPeriodicInsertion},
    {"RunInsertion", pack_detail::kRunInsertion},
};

struct ShortcutCase {
    std::string name;
    Bytes data;
    std::vector<uint32_t> windows;
};

void PrintTo(const ShortcutCase& c, std::ostream* os) {
    *os << c.name;
}

// Lines that share long beginnings and differ late, with a few ids that recur: the required
// length passes the longest key, and floors set by the copies before come often.
Bytes SimilarLines(size_t size, uint64_t seed) {
    Random rng(seed);
    const char* paths[] = {"/api/v1/items/", "/api/v1/itemsets/", "/static/img/"};
    std::string text;
    while (text.size() < size) {
        text += "2027-01-05 10:0" + std::to_string(rng.Below(10)) + ":1" +
                std::to_string(rng.Below(10)) + " GET " + paths[rng.Below(3)] +
                std::to_string(10000 + rng.Below(rng.Below(2) == 0 ? 30 : 90000)) +
                " status=" + (rng.Below(8) == 0 ? "404" : "200") + "\n";
    }
    return Bytes(text.begin(), text.end());
}

// Runs of one byte of many lengths with one or two other bytes between them, and runs of two
// values taking turns, so that run ends recur with the same next runs.
Bytes RunsOfManyLengths(size_t size, uint64_t seed) {
    Random rng(seed);
    Bytes d;
    while (d.size() < size) {
        if (rng.Below(3) == 0) {
            for (uint32_t turn = 0; turn < 4; ++turn) {
                d.insert(d.end(), 6 + rng.Below(3) * 7, turn % 2 == 0 ? 'a' : 'b');
            }
        } else {
            d.insert(d.end(), 1 + rng.Below(150), 'b');
        }
        for (uint32_t n = 1 + rng.Below(2); n > 0; --n) {
            d.push_back(uint8_t('c' + rng.Below(3)));
        }
    }
    return d;
}

std::vector<ShortcutCase> Cases() {
    return {
        {"Text", TextData(60000, 1), {4096, 0x10000}},
        {"SimilarLines", SimilarLines(50000, 2), {1024, 0x10000}},
        {"Runs", RunsOfManyLengths(8000, 3), {1024}},
        {"RunData", RunData(8000, 4), {1024}},
        {"Periods",
         Joined({PeriodicData(6000, 37, 5), PeriodicData(6000, 3, 6), PeriodicData(6000, 700, 7),
                 TextData(3000, 8)}),
         {1024, 0x10000}},
        {"Mixed", MixedData(40000, 9), {1024, 0x10000}},
        // Noise first, so that keys are counted by the look of the data, then text whose keys
        // turn hot.
        {"NoiseThenText", Joined({RandomData(20000, 10), TextData(20000, 11)}), {4096, 0x10000}},
        // Beyond 64 KiB the finder keeps 32-bit links.
        {"WideWindow",
         Joined({TextData(90000, 12), RandomData(2000, 13), TextData(90000, 12)}),
         {0x30000}},
    };
}

template <class Finder>
uint32_t PackWithShortcuts(const Bytes& data, Bytes& out, uint32_t window,
                           typename Finder::KeyCounting counting, uint32_t shortcuts) {
    return pack_detail::PackWithPrepared<Finder>(data.data(), uint32_t(data.size()), out.data(),
                                                 out.size(), window, HeapAllocate(), HeapRelease(),
                                                 {}, false, [&](Finder& f) {
                                                     f.SetKeyCounting(counting);
                                                     f.SetShortcuts(shortcuts);
                                                 });
}

class FinderShortcuts : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(FinderShortcuts, EachAloneGivesThePlainWalksStream) {
    const Bytes& data = GetParam().data;
    for (uint32_t window : GetParam().windows) {
        Bytes reference(PackBound(uint32_t(data.size())));
        reference.resize(PackWindowReference(data.data(), uint32_t(data.size()), reference.data(),
                                             reference.size(), window, HeapAllocate(),
                                             HeapRelease(), {}, false));
        ASSERT_FALSE(reference.empty());
        for (bool counted : {true, false}) {
            for (const ShortcutSet& set : kSets) {
                for (bool allBut : {false, true}) {
                    SCOPED_TRACE("window " + std::to_string(window) + (counted ? ", " : ", not ") +
                                 "counting keys, shortcuts " + (allBut ? "all but " : "") +
                                 set.name);
                    uint32_t shortcuts =
                        allBut ? pack_detail::kAllShortcuts & ~set.shortcuts : set.shortcuts;
                    Bytes out(PackBound(uint32_t(data.size())));
                    uint32_t n;
                    if (window <= 0x10000) {
                        using K = FastFinder16::KeyCounting;
                        n = PackWithShortcuts<FastFinder16>(
                            data, out, window, counted ? K::kAlways : K::kNever, shortcuts);
                    } else {
                        using K = FastFinder32::KeyCounting;
                        n = PackWithShortcuts<FastFinder32>(
                            data, out, window, counted ? K::kAlways : K::kNever, shortcuts);
                    }
                    out.resize(n);
                    ASSERT_TRUE(out == reference);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Data, FinderShortcuts, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dumfr::test
