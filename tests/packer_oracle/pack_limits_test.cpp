// Destination capacity and the memory operations of the window form, against the reference:
// a word that does not fit ends the packing with 0 and nothing is written past the capacity;
// blocks are obtained and released in their order and zero-filled again after obtaining.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <utility>

#include "packer/packer.h"
#include "reference_pack.h"
#include "sample_data.h"
#include "stream_difference.h"
#include "text_source.h"

namespace dumfr::oracle {
namespace {

ReferenceResult ReferenceWithCapacity(const Bytes& data, int level, size_t capacity) {
    ReferenceOptions options;
    options.window = ReferenceLevelWindow(level);
    options.capacity = capacity;
    return ReferencePack(data.data(), static_cast<uint32_t>(data.size()), options);
}

struct CapacityCase {
    const char* name;
    Bytes data;
    bool samples = false;  // read from the sample folder
};

std::vector<CapacityCase> CapacityCases() {
    return {
        {"OneByte", {0x41}},
        {"Text", SampleSlice("alice29.txt", 1000, 5000), true},
        {"Prose", ProseSlice("alice29.txt", 1000, 5000)},
        {"AbcTwentyTimes", Repeat("abc", 60)},
        {"Zeros", Bytes(5000, 0)},
        // Words dropped by a raw fallback reach further than the final stream.
        {"RawRuns", RandomWithCopies(22, 30000, 1000, 3000, 20000)},
        {"BarelyPays", RandomWithCopies(31, 12000, 400, 380, 3000)},
    };
}

void PrintTo(const CapacityCase& c, std::ostream* os) {
    *os << c.name;
}

class PackCapacity : public testing::TestWithParam<CapacityCase> {};

TEST_P(PackCapacity, WordsStopAtTheCapacity) {
    if (GetParam().samples) {
        DUMFR_SKIP_WITHOUT_SAMPLES();
    }
    const Bytes& data = GetParam().data;
    ReferenceResult full = ReferenceWithCapacity(data, 8, SIZE_MAX);
    ASSERT_NE(full.length, 0u);
    std::vector<size_t> capacities = {0, 1, 9, 10, 11, 13, 14};
    for (size_t c = full.length > 8 ? full.length - 8 : 0; c <= full.length + 8; ++c) {
        capacities.push_back(c);
    }
    for (size_t c = full.length; c <= full.peakStored + 4; c += 4)
        capacities.push_back(c);
    capacities.push_back(full.peakStored - 1);
    capacities.push_back(PackBound(static_cast<uint32_t>(data.size())));
    for (size_t capacity : capacities) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        ReferenceResult ref = ReferenceWithCapacity(data, 8, capacity);
        EXPECT_EQ(ref.length, full.peakStored <= capacity ? full.length : 0u);
        Bytes product = ProductPack(data, 8, capacity);
        EXPECT_EQ(StreamDifference(ref.stream, product), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Packer, PackCapacity, testing::ValuesIn(CapacityCases()),
                         [](const testing::TestParamInfo<CapacityCase>& info) {
                             return std::string(info.param.name);
                         });

// The packing ends at the word that does not fit: no report follows it, not even the one due
// at the end of that token (at capacity 626 below, a sixth report (1260, 626) would follow).
TEST(PackCapacity, NoReportAfterAWordDidNotFit) {
    using Calls = std::vector<std::pair<uint32_t, uint32_t>>;
    Bytes data = RandomWithCopies(0, 8000, 300, 400, 3000);
    for (size_t capacity = 600; capacity <= 1500; ++capacity) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        Calls ref, product;
        ReferenceOptions options;
        options.capacity = capacity;
        options.progress = [&](uint32_t s, uint32_t d) {
            ref.emplace_back(s, d);
            return 1;
        };
        ReferencePack(data.data(), static_cast<uint32_t>(data.size()), options);
        SetPackProgress([&](uint32_t s, uint32_t d) {
            product.emplace_back(s, d);
            return 1;
        });
        ProductPack(data, 8, capacity);
        SetPackProgress({});
        ASSERT_EQ(product, ref);
    }
}

// Records what the window form asks of its memory operations.
struct MemoryLog {
    std::vector<size_t> sizes;
    std::vector<void*> obtained;
    std::vector<void*> released;
    int failAt = -1;     // index of the allocation that gives null
    bool dirty = false;  // hand out blocks full of garbage
};

uint32_t PackWithLog(const Bytes& data, uint32_t window, MemoryLog& log, Bytes& out) {
    out.assign(PackBound(static_cast<uint32_t>(data.size())), 0);
    uint32_t n = PackWindow(
        data.data(), static_cast<uint32_t>(data.size()), out.data(), out.size(), window,
        [&](size_t size) -> void* {
            int index = static_cast<int>(log.sizes.size());
            log.sizes.push_back(size);
            if (index == log.failAt)
                return nullptr;
            void* block = std::malloc(size == 0 ? 1 : size);
            std::memset(block, log.dirty ? 0xA5 : 0, size);
            log.obtained.push_back(block);
            return block;
        },
        [&](void* block) {
            log.released.push_back(block);
            std::free(block);
            return 1;
        },
        {}, false);
    out.resize(n);
    return n;
}

class PackMemory : public OnText {};

TEST_P(PackMemory, BlocksInOrderAndReleasedInOrder) {
    Bytes data = Text("lcet10.txt", 3000, 9000);
    ReferenceOptions options;
    options.window = 0x1000;
    Bytes expected = ReferencePack(data.data(), static_cast<uint32_t>(data.size()), options).stream;

    MemoryLog log;
    Bytes out;
    ASSERT_NE(PackWithLog(data, 0x1000, log, out), 0u);
    EXPECT_EQ(StreamDifference(expected, out), "");
    ASSERT_EQ(log.obtained.size(), 3u);
    // Chain heads, node ring, in-use flags; released heads, flags, ring. (The block sizes are
    // the finder's own business: a faster finder keeps more per node.)
    RecordProperty("block sizes", std::to_string(log.sizes[0]) + " " +
                                      std::to_string(log.sizes[1]) + " " +
                                      std::to_string(log.sizes[2]));
    EXPECT_EQ(log.released,
              (std::vector<void*>{log.obtained[0], log.obtained[2], log.obtained[1]}));
}

TEST_P(PackMemory, BlocksAreZeroFilledAgain) {
    for (uint32_t window : {0x400u, 0x10000u}) {
        Bytes data = Text("plrabn12.txt", 70000, 20000);
        ReferenceOptions options;
        options.window = window;
        Bytes expected =
            ReferencePack(data.data(), static_cast<uint32_t>(data.size()), options).stream;
        MemoryLog log;
        log.dirty = true;
        Bytes out;
        PackWithLog(data, window, log, out);
        EXPECT_EQ(StreamDifference(expected, out), "") << window;
    }
}

TEST_P(PackMemory, FailedAllocationReleasesWhatWasObtained) {
    Bytes data = Text("alice29.txt", 0, 3000);
    for (int failAt = 0; failAt < 3; ++failAt) {
        SCOPED_TRACE("failing allocation " + std::to_string(failAt));
        MemoryLog log;
        log.failAt = failAt;
        Bytes out;
        EXPECT_EQ(PackWithLog(data, 0x10000, log, out), 0u);
        EXPECT_EQ(log.sizes.size(), static_cast<size_t>(failAt) + 1);
        EXPECT_EQ(log.obtained.size(), static_cast<size_t>(failAt));
        std::vector<void*> released = log.released;
        std::vector<void*> obtained = log.obtained;
        std::sort(released.begin(), released.end());
        std::sort(obtained.begin(), obtained.end());
        EXPECT_EQ(released, obtained);
    }
}

DUMFR_ON_TEXT(PackMemory);

}  // namespace
}  // namespace dumfr::oracle
