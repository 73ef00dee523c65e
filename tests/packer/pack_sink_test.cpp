// Packing into a sink in pieces: the same stream as PackBuffer's, handed out as it becomes
// final, through a buffer that stays small.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pack_support.h"
#include "packer/compressor.h"
#include "token_trace.h"

namespace dumfr::test {
namespace {

// What a sink was given, piece by piece.
struct Taken {
    std::vector<Bytes> pieces;
    Bytes All() const {
        Bytes out;
        for (const Bytes& piece : pieces) {
            out.insert(out.end(), piece.begin(), piece.end());
        }
        return out;
    }
    size_t Largest() const {
        size_t largest = 0;
        for (const Bytes& piece : pieces) {
            largest = std::max(largest, piece.size());
        }
        return largest;
    }
};

PackSink Recorder(Taken& taken) {
    return [&taken](const uint8_t* bytes, size_t size) {
        taken.pieces.emplace_back(bytes, bytes + size);
        return true;
    };
}

struct ProgressCall {
    uint32_t source;
    uint32_t destination;
    bool operator==(const ProgressCall&) const = default;
};

// Packs, gives up, holds raw blocks, or holds raw blocks and copies after them.
enum class Shape { Packs, GivesUp, RawBlocks, RawThenPacks };

struct SinkCase {
    const char* name;
    Bytes data;
    int level;
    Shape shape;
};

void PrintTo(const SinkCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<SinkCase> SinkCases() {
    return {
        {"OneByte", Bytes{0x41}, 8, Shape::Packs},
        {"NineBytesNeverPay", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}, 8, Shape::GivesUp},
        {"TwentyEqualBytes", Bytes(20, 'x'), 8, Shape::Packs},
        {"Text", TextData(200000, 1), 8, Shape::Packs},
        {"TextSmallestWindow", TextData(100000, 2), 0, Shape::Packs},
        {"Prose", Prose(3, 300000), 8, Shape::Packs},
        {"LongRuns", RunData(300000, 4), 8, Shape::Packs},
        {"OneLongMatch", Bytes(1 << 20, 0), 8, Shape::Packs},
        {"Periodic", PeriodicData(400000, 777, 5), 4, Shape::Packs},
        {"Mixed", MixedData(300000, 6), 8, Shape::Packs},
        {"RandomGivesUp", RandomData(100000, 7), 8, Shape::GivesUp},
        {"RandomThenText", Joined({TextData(20000, 8), RandomData(5000, 9), TextData(20000, 10)}),
         8, Shape::RawThenPacks},
        {"RandomAtTheEnd", Joined({TextData(30000, 11), RandomData(3000, 12)}), 8,
         Shape::RawBlocks},
    };
}

class PackToSinkTest : public ::testing::TestWithParam<SinkCase> {
  protected:
    void TearDown() override { SetPackProgress({}); }
};

// The stream PackBuffer gives, and the reports it makes on the way.
Bytes PackRecorded(const Bytes& data, int level, std::vector<ProgressCall>& calls) {
    SetPackProgress([&calls](uint32_t s, uint32_t d) {
        calls.push_back({s, d});
        return 1;
    });
    Bytes out = Pack(data, level);
    SetPackProgress({});
    return out;
}

TEST_P(PackToSinkTest, GivesPackBuffersStreamAndReports) {
    const SinkCase& c = GetParam();
    std::vector<ProgressCall> expectedCalls;
    const Bytes expected = PackRecorded(c.data, c.level, expectedCalls);
    ASSERT_EQ(expected.empty(), c.shape == Shape::GivesUp);
    if (c.shape == Shape::RawBlocks || c.shape == Shape::RawThenPacks) {
        // The case holds what its name says.
        Trace trace = TraceStream(expected);
        ASSERT_TRUE(trace.ok);
        auto raw = std::find_if(trace.tokens.begin(), trace.tokens.end(),
                                [](const Token& t) { return t.kind == TokenKind::RawRun; });
        ASSERT_NE(raw, trace.tokens.end());
        if (c.shape == Shape::RawThenPacks) {
            EXPECT_NE(std::find_if(raw, trace.tokens.end(),
                                   [](const Token& t) {
                                       return t.kind == TokenKind::NormalMatch ||
                                              t.kind == TokenKind::RepeatMatch;
                                   }),
                      trace.tokens.end());
        }
    }
    // The smallest buffer grows through raw blocks; the others hand out many pieces.
    for (size_t bufferSize : {size_t(0), size_t(16), size_t(100), size_t(4096), kPackSinkBuffer}) {
        SCOPED_TRACE("buffer " + std::to_string(bufferSize));
        Taken taken;
        std::vector<ProgressCall> calls;
        SetPackProgress([&calls](uint32_t s, uint32_t d) {
            calls.push_back({s, d});
            return 1;
        });
        uint32_t n = PackToSink(c.data.data(), uint32_t(c.data.size()), c.level, Recorder(taken),
                                bufferSize);
        SetPackProgress({});
        EXPECT_EQ(calls, expectedCalls);
        EXPECT_EQ(n, expected.size());
        for (const Bytes& piece : taken.pieces) {
            EXPECT_FALSE(piece.empty());
        }
        if (c.shape == Shape::GivesUp) {
            continue;
        }
        EXPECT_EQ(taken.All(), expected);
        if (bufferSize >= 4096) {
            // Never more than the buffer at once, and from the start on, not only at the end.
            EXPECT_LE(taken.Largest(), bufferSize);
            EXPECT_LE(taken.pieces.size(), expected.size() / (bufferSize / 2) + 1);
            EXPECT_EQ(taken.pieces.size() > 1, expected.size() > bufferSize);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Data, PackToSinkTest, ::testing::ValuesIn(SinkCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A sink that refuses ends the packing with 0 and hears nothing more; the first refusal may
// come at any piece, the last one included.
TEST(PackToSinkFailure, RefusalEndsThePackingWithZero) {
    const Bytes data = Joined({TextData(60000, 13), RandomData(4000, 14), TextData(30000, 15)});
    const Bytes expected = Pack(data, 8);
    ASSERT_FALSE(expected.empty());
    Taken all;
    ASSERT_EQ(PackToSink(data.data(), uint32_t(data.size()), 8, Recorder(all), 1024),
              expected.size());
    const size_t pieces = all.pieces.size();
    ASSERT_GE(pieces, 3u);
    for (size_t refuseAt : {size_t(0), size_t(1), pieces / 2, pieces - 1}) {
        size_t calls = 0;
        Bytes taken;
        PackSink sink = [&](const uint8_t* bytes, size_t size) {
            if (calls++ == refuseAt) {
                return false;
            }
            taken.insert(taken.end(), bytes, bytes + size);
            return true;
        };
        EXPECT_EQ(PackToSink(data.data(), uint32_t(data.size()), 8, sink, 1024), 0u)
            << "refused piece " << refuseAt;
        EXPECT_EQ(calls, refuseAt + 1);
        // What was taken before the refusal is the stream's beginning.
        ASSERT_LE(taken.size(), expected.size());
        EXPECT_TRUE(std::equal(taken.begin(), taken.end(), expected.begin()));
    }
}

// PackWindow handing the stream to a sink as PackToSink does, with the finder PackWindow takes
// for the window.
uint32_t PackWindowToSink(const uint8_t* source, uint32_t length, const PackSink& sink,
                          size_t bufferSize, size_t capacity, uint32_t window,
                          const PackAllocate& allocate, const PackRelease& release,
                          const PackProgress& progress, bool skipChecksum) {
    const uint32_t effective = std::min(std::max(window, 1024u), length);
    if (effective <= 0x10000) {
        return pack_detail::PackWithSink<pack_detail::FastFinder16>(
            source, length, sink, bufferSize, capacity, window, allocate, release, progress,
            skipChecksum);
    }
    return pack_detail::PackWithSink<pack_detail::FastFinder32>(source, length, sink, bufferSize,
                                                                capacity, window, allocate, release,
                                                                progress, skipChecksum);
}

// The window and checksum choices and the capacity of the stream as a whole act as in
// PackWindow, with either finder.
TEST(PackToSinkChoices, AgreeWithPackWindow) {
    const Bytes data = Joined({Prose(16, 150000), RandomData(2000, 17), Prose(16, 150000)});
    const Bytes full = Pack(data, 8);
    ASSERT_FALSE(full.empty());
    const struct {
        uint32_t window;
        bool skipChecksum;
        size_t capacity;
    } cases[] = {
        {0x10000, false, PackBound(uint32_t(data.size()))},
        {0x400, true, PackBound(uint32_t(data.size()))},
        // Beyond 64 KiB the finder keeps 32-bit links.
        {0x40000, false, PackBound(uint32_t(data.size()))},
        {0x10000, false, full.size()},
        {0x10000, false, full.size() - 4},
        {0x10000, false, kPackHeaderSize - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("window " + std::to_string(c.window) + " capacity " +
                     std::to_string(c.capacity));
        Bytes out(c.capacity);
        uint32_t n = PackWindow(data.data(), uint32_t(data.size()), out.data(), out.size(),
                                c.window, HeapAllocate(), HeapRelease(), {}, c.skipChecksum);
        out.resize(n);
        Taken taken;
        EXPECT_EQ(
            PackWindowToSink(data.data(), uint32_t(data.size()), Recorder(taken), 512, c.capacity,
                             c.window, HeapAllocate(), HeapRelease(), {}, c.skipChecksum),
            n);
        if (n != 0) {
            EXPECT_EQ(taken.All(), out);
        }
    }
}

TEST(PackToSinkChoices, NullOrEmptyGivesZeroWithoutCallingTheSink) {
    const Bytes data = TextData(1000, 18);
    int calls = 0;
    PackSink sink = [&calls](const uint8_t*, size_t) { return ++calls > 0; };
    EXPECT_EQ(PackToSink(nullptr, 1000, 8, sink), 0u);
    EXPECT_EQ(PackToSink(data.data(), 0, 8, sink), 0u);
    EXPECT_EQ(PackToSink(data.data(), 1000, 8, PackSink{}), 0u);
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace dumfr::test
