// Progress reports, stopping, memory operations and the destination capacity.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "pack_support.h"
#include "reference_finder.h"
#include "token_trace.h"

namespace dumfr::test {
namespace {

struct ProgressCall {
    uint32_t source;
    uint32_t destination;
};

class PackProgressTest : public ::testing::Test {
  protected:
    void TearDown() override { SetPackProgress({}); }
};

TEST_F(PackProgressTest, ReportsEveryNinetySixTokensAndOnceAtTheEnd) {
    for (const Bytes& data : {TextData(30000, 1), Bytes{0x41}, MixedData(50000, 2)}) {
        std::vector<ProgressCall> calls;
        SetPackProgress([&](uint32_t s, uint32_t d) {
            calls.push_back({s, d});
            return 1;
        });
        Bytes packed = Pack(data, 8);
        ASSERT_FALSE(packed.empty());
        Trace trace = TraceStream(packed);
        ASSERT_TRUE(trace.ok);
        // Tokens of the step loop: all but the first range change, byte 0 and the end, less
        // later range changes, width changes and raw runs. Tokens a raw run replaced were
        // counted too, so only the lower bound holds when raw runs occur.
        size_t coded = 0;
        bool raw = false;
        for (const Token& t : trace.tokens) {
            raw |= t.kind == TokenKind::RawRun;
            coded += t.kind != TokenKind::LiteralRange && t.kind != TokenKind::LowBits &&
                     t.kind != TokenKind::RawRun && t.kind != TokenKind::End;
        }
        coded -= 1;
        ASSERT_FALSE(calls.empty());
        if (!raw) {
            EXPECT_EQ(calls.size(), coded / 96 + 1);
        }
        EXPECT_EQ(calls.back().source, data.size());
        // Before the end token: the final report counts no bits still pending.
        EXPECT_LE(calls.back().destination, packed.size());
        EXPECT_EQ((calls.back().destination - 10) % 4, 0u);
        for (size_t i = 1; i < calls.size(); ++i) {
            EXPECT_LE(calls[i - 1].source, calls[i].source);
        }
    }
}

TEST_F(PackProgressTest, StopGivesZero) {
    Bytes data = TextData(30000, 3);
    int calls = 0;
    SetPackProgress([&](uint32_t, uint32_t) { return ++calls == 2 ? 0 : 1; });
    EXPECT_TRUE(Pack(data, 8).empty());
    EXPECT_EQ(calls, 2);
    // Removing the callback packs again, and without reports.
    SetPackProgress({});
    EXPECT_FALSE(Pack(data, 8).empty());
    EXPECT_EQ(calls, 2);
}

TEST(PackCapacity, NeverWritesPastTheCapacityGiven) {
    std::vector<Bytes> inputs = {Bytes{0x41}, Bytes(5000, 0), TextData(3000, 4),
                                 MixedData(9000, 5)};
    for (const Bytes& data : inputs) {
        Bytes full = Pack(data, 8);
        ASSERT_FALSE(full.empty());
        // The result stands with exactly its own size as capacity ...
        Bytes exact(full.size());
        ASSERT_EQ(PackBuffer(data.data(), exact.data(), uint32_t(data.size()), 8, exact.size()),
                  full.size());
        EXPECT_EQ(exact, full);
        // ... and any less gives 0 without touching a byte beyond the capacity.
        for (size_t capacity :
             {full.size() - 4, full.size() - 1, size_t(10), size_t(9), size_t(0)}) {
            Bytes out(full.size() + 16, 0xEE);
            EXPECT_EQ(PackBuffer(data.data(), out.data(), uint32_t(data.size()), 8, capacity), 0u);
            for (size_t i = capacity; i < out.size(); ++i) {
                ASSERT_EQ(out[i], 0xEE) << "byte " << i << " capacity " << capacity;
            }
        }
    }
}

TEST(PackMemory, BlocksAreObtainedInOrderAndAllReleased) {
    Bytes data = TextData(5000, 6);
    for (int failAt = 0; failAt <= 3; ++failAt) {
        std::vector<std::pair<void*, size_t>> obtained;
        std::vector<void*> released;
        int calls = 0;
        PackAllocate allocate = [&](size_t size) -> void* {
            if (calls++ == failAt) {
                return nullptr;
            }
            void* block = std::malloc(size);
            std::memset(block, 0x5A, size);  // the packer must clear it itself
            obtained.push_back({block, size});
            return block;
        };
        PackRelease release = [&](void* block) {
            released.push_back(block);
            std::free(block);
            return 1;
        };
        Bytes out(PackBound(uint32_t(data.size())));
        uint32_t n = PackWindow(data.data(), uint32_t(data.size()), out.data(), out.size(), 0x10000,
                                allocate, release, {}, false);
        std::set<void*> obtainedSet;
        for (auto& b : obtained) {
            obtainedSet.insert(b.first);
        }
        EXPECT_EQ(std::set<void*>(released.begin(), released.end()), obtainedSet);
        EXPECT_EQ(released.size(), obtained.size());
        if (failAt < 3) {
            EXPECT_EQ(n, 0u);
            EXPECT_EQ(int(obtained.size()), failAt);
        } else {
            EXPECT_EQ(obtained.size(), 3u);
            out.resize(n);
            EXPECT_EQ(out, Pack(data, 8));
            // Heads first, then the ring, then the flags; released heads, flags, ring.
            ASSERT_EQ(released.size(), 3u);
            EXPECT_EQ(released[0], obtained[0].first);
            EXPECT_EQ(released[1], obtained[2].first);
            EXPECT_EQ(released[2], obtained[1].first);
        }
    }
}

// Blocks handed out full of garbage: the finder clears what it reads itself, so the streams
// are those of blocks that were clean. The sources are long enough for the tables of the keys
// to be cleared whole, and hold 2-byte keys of every range, the highest too: text, a pattern
// of random bytes repeated (keys not counted), noise (counted) and a mix, at the smallest
// window and the largest.
TEST(PackMemory, GarbageInTheBlocksLeavesTheStreamAsItIs) {
    struct Case {
        const char* name;
        Bytes data;
    };
    const Case cases[] = {{"text", TextData(150000, 41)},
                          {"periodic", PeriodicData(150000, 100, 42)},
                          {"noise", RandomData(150000, 43)},
                          {"mixed", MixedData(300000, 44)}};
    auto pack = [](const Bytes& data, uint32_t window, uint8_t fill) {
        Bytes out(PackBound(uint32_t(data.size())));
        PackAllocate allocate = [fill](size_t size) -> void* {
            void* block = std::malloc(size);
            std::memset(block, fill, size);
            return block;
        };
        PackRelease release = [](void* block) {
            std::free(block);
            return 1;
        };
        uint32_t n = PackWindow(data.data(), uint32_t(data.size()), out.data(), out.size(), window,
                                allocate, release, {}, false);
        out.resize(n);
        return out;
    };
    for (const Case& c : cases) {
        for (uint32_t window : {0x400u, 0x10000u}) {
            Bytes clean = pack(c.data, window, 0);
            for (uint8_t fill : {uint8_t(0x5A), uint8_t(0xFF)}) {
                EXPECT_EQ(pack(c.data, window, fill), clean)
                    << c.name << " window " << window << " fill " << int(fill);
            }
        }
    }
}

TEST(PackChecksumSwitch, SkippedChecksumLeavesTheFieldZero) {
    Bytes data = TextData(4000, 8);
    Bytes out(PackBound(uint32_t(data.size())));
    uint32_t n = PackWindow(data.data(), uint32_t(data.size()), out.data(), out.size(), 0x10000,
                            HeapAllocate(), HeapRelease(), {}, true);
    ASSERT_NE(n, 0u);
    out.resize(n);
    EXPECT_EQ(out[6] | out[7] | out[8] | out[9], 0);
    Bytes checked = Pack(data, 8);
    EXPECT_NE(std::memcmp(checked.data() + 6, out.data() + 6, 4), 0);
    EXPECT_EQ(Bytes(checked.begin() + 10, checked.end()), Bytes(out.begin() + 10, out.end()));
    Bytes decoded;
    ASSERT_TRUE(Unpack(out, decoded));
    EXPECT_EQ(decoded, data);
}

}  // namespace
}  // namespace dumfr::test
