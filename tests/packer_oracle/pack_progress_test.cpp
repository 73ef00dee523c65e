// Progress reports and stops of the product's compressor against the reference: the same
// (sourcePosition, destinationPosition) pairs in the same order, and a stop at any report
// ends the packing with 0 right there.
#include <gtest/gtest.h>

#include <ostream>
#include <utility>

#include "packer/packer.h"
#include "reference_pack.h"
#include "sample_data.h"
#include "stream_difference.h"
#include "text_source.h"

namespace dumfr::oracle {
namespace {

using Calls = std::vector<std::pair<uint32_t, uint32_t>>;

// The level goes unchanged to both packers. On the reference side it just picks the window: 0
// gives 0x400, 5 gives 0x8000, and 9 lies outside the table and falls back to 0x10000, the same as
// 8.
struct ProgressCase {
    const char* name;
    Bytes data;
    int level;
    bool samples = false;  // read from the sample folder
};

// A case built with SampleSlice must set the last field, because that flag sends the test body
// through its skip check. The other cases leave it false and run without the check.
std::vector<ProgressCase> ProgressCases() {
    std::vector<ProgressCase> v;
    v.push_back({"OneByte", {0x41}, 8});
    v.push_back({"TenBytes", SampleSlice("alice29.txt", 0, 10), 8, true});
    v.push_back({"Text", SampleSlice("alice29.txt", 20000, 30000), 8, true});
    v.push_back({"TextSmallWindow", SampleSlice("lcet10.txt", 0, 20000), 0, true});
    v.push_back({"ProseTenBytes", ProseSlice("alice29.txt", 0, 10), 8});
    v.push_back({"Prose", ProseSlice("alice29.txt", 20000, 30000), 8});
    v.push_back({"ProseSmallWindow", ProseSlice("lcet10.txt", 0, 20000), 0});
    v.push_back({"Zeros", Bytes(70000, 0), 8});
    v.push_back({"RawRuns", RandomWithCopies(22, 30000, 1000, 3000, 20000), 5});
    v.push_back({"FarCopies", RandomWithCopies(23, 70000, 64, 200, 65535), 9});
    v.push_back({"RandomGivesUp", Random(5).Fill(30000), 8});
    return v;
}

// Reports of the reference, with the call at index `stopAt` answering 0.
Calls ReferenceCalls(const Bytes& data, int level, size_t stopAt, uint32_t* length) {
    Calls calls;
    ReferenceResult r = ReferencePackLevel(data, level, [&](uint32_t s, uint32_t d) {
        calls.emplace_back(s, d);
        // The pair is recorded before the test, so calls.size() - 1 is the index of the current
        // report and the stopping report is itself part of the list. With stopAt = 2 the third
        // call answers 0 and three pairs are returned. SIZE_MAX cannot equal an index here, so it
        // means no stop.
        return calls.size() - 1 == stopAt ? 0 : 1;
    });
    *length = r.length;
    return calls;
}

Calls ProductCalls(const Bytes& data, int level, size_t stopAt, uint32_t* length) {
    Calls calls;
    SetPackProgress([&](uint32_t s, uint32_t d) {
        calls.emplace_back(s, d);
        return calls.size() - 1 == stopAt ? 0 : 1;
    });
    *length = static_cast<uint32_t>(ProductPack(data, level).size());
    // The installed lambda holds references to calls and stopAt, which die on return, so it has to
    // be replaced before leaving.
    SetPackProgress({});
    return calls;
}

void PrintTo(const ProgressCase& c, std::ostream* os) {
    *os << c.name;
}

class PackProgressTest : public testing::TestWithParam<ProgressCase> {
  protected:
    // Clears the callback even when the test body ends early, so that no later test reports into
    // locals that are gone.
    void TearDown() override { SetPackProgress({}); }
};

TEST_P(PackProgressTest, ReportsAndStopsAsTheReference) {
    const ProgressCase& c = GetParam();
    if (c.samples) {
        DUMFR_SKIP_WITHOUT_SAMPLES();
    }
    constexpr size_t kNever = SIZE_MAX;
    uint32_t refLength = 0, productLength = 0;
    Calls ref = ReferenceCalls(c.data, c.level, kNever, &refLength);
    Calls product = ProductCalls(c.data, c.level, kNever, &productLength);
    EXPECT_EQ(product, ref);
    EXPECT_EQ(productLength, refLength);
    // A nonzero length means the reference ran to its finish, where it makes one closing report,
    // so the list must hold at least that one. An abandoned packing has no closing report, and its
    // list may be empty.
    if (refLength != 0) {
        ASSERT_FALSE(ref.empty());
        // The last report names the whole source; its answer does not matter.
        EXPECT_EQ(ref.back().first, c.data.size());
        Calls last = ProductCalls(c.data, c.level, ref.size() - 1, &productLength);
        EXPECT_EQ(last, ref);
        EXPECT_EQ(productLength, refLength);
    }
    // A stop at the first, the second and the middle report.
    for (size_t stopAt : {size_t{0}, size_t{1}, ref.size() / 2}) {
        if (stopAt + (refLength != 0 ? 1 : 0) >= ref.size())
            continue;
        SCOPED_TRACE("stop at report " + std::to_string(stopAt));
        Calls stopped = ProductCalls(c.data, c.level, stopAt, &productLength);
        EXPECT_EQ(productLength, 0u);
        // The expected list is a prefix that includes the stopping report: for stopAt = 1 it is
        // the first two pairs, with nothing after the 0 answer.
        EXPECT_EQ(stopped,
                  Calls(ref.begin(), ref.begin() + static_cast<std::ptrdiff_t>(stopAt) + 1));
        Calls refStopped = ReferenceCalls(c.data, c.level, stopAt, &refLength);
        EXPECT_EQ(stopped, refStopped);
        EXPECT_EQ(refLength, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Packer, PackProgressTest, testing::ValuesIn(ProgressCases()),
                         [](const testing::TestParamInfo<ProgressCase>& info) {
                             // gtest accepts just letters, digits and underscores in these names
                             // and needs them unique, which binds the name field of new cases.
                             return std::string(info.param.name);
                         });

class PackProgressText : public OnText {
  protected:
    void TearDown() override { SetPackProgress({}); }
};

TEST_P(PackProgressText, WindowFormTakesItsOwnCallback) {
    Bytes data = Text("asyoulik.txt", 0, 25000);
    Calls ref;
    ReferenceOptions options;
    options.window = 0x3000;
    // The reference then leaves the checksum field of the header zero, so the streams agree only
    // if the product's window form does the same.
    options.skipChecksum = true;
    options.capacity = PackBound(static_cast<uint32_t>(data.size()));
    options.progress = [&](uint32_t s, uint32_t d) {
        ref.emplace_back(s, d);
        return 1;
    };
    ReferenceResult r = ReferencePack(data.data(), static_cast<uint32_t>(data.size()), options);

    Calls product;
    // Catches reports that go to the callback set through SetPackProgress. It must stay empty, as
    // this form reports to the callback passed in the call.
    Calls installed;
    SetPackProgress([&](uint32_t s, uint32_t d) {
        installed.emplace_back(s, d);
        return 1;
    });
    Bytes out = ProductPackWindow(
        data, 0x3000,
        [&](uint32_t s, uint32_t d) {
            product.emplace_back(s, d);
            return 1;
        },
        true);
    SetPackProgress({});
    EXPECT_EQ(StreamDifference(r.stream, out), "");
    EXPECT_EQ(product, ref);
    EXPECT_TRUE(installed.empty());
}

DUMFR_ON_TEXT(PackProgressText);

TEST(PackProgress, NoReportsForNothingToPack) {
    Calls calls;
    SetPackProgress([&](uint32_t s, uint32_t d) {
        calls.emplace_back(s, d);
        return 1;
    });
    uint8_t byte = 1;
    uint8_t out[32];
    // A null source, a null destination and a zero length each give 0 before any report is made.
    EXPECT_EQ(PackBuffer(nullptr, out, 1, 8, sizeof out), 0u);
    EXPECT_EQ(PackBuffer(&byte, nullptr, 1, 8, sizeof out), 0u);
    EXPECT_EQ(PackBuffer(&byte, out, 0, 8, sizeof out), 0u);
    EXPECT_TRUE(calls.empty());
    // The installation stays for later calls until it is replaced.
    EXPECT_EQ(PackBuffer(&byte, out, 1, 8, sizeof out), 14u);
    EXPECT_EQ(PackBuffer(&byte, out, 1, 3, sizeof out), 14u);
    // One byte packs to a 10-byte header plus 30 bits: 9 for the literal width, 9 for the literal
    // and 12 for the end marker. Padding makes that one 4-byte word, 14 in all. The report comes
    // before the end marker, when no word is complete yet, hence 10 as its destination position.
    EXPECT_EQ(calls, (Calls{{1, 10}, {1, 10}}));
    SetPackProgress({});
    EXPECT_EQ(PackBuffer(&byte, out, 1, 8, sizeof out), 14u);
    EXPECT_EQ(calls.size(), 2u);
}

}  // namespace
}  // namespace dumfr::oracle
