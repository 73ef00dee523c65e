// Data that does not pack, taking turns with data that does, against the reference: the
// blocks after raw ones, which go raw again or not, and noise that gives up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "packer/packer.h"
#include "reference_pack.h"
#include "reference_unpack.h"
#include "sample_data.h"
#include "stream_difference.h"
#include "text_source.h"

namespace dumfr::oracle {
namespace {

// Noise and text taking turns: noise of every byte value, noise of seven bits (another literal
// range after a raw block), noise where a share of the bytes is 0 or repeats one of the 14
// before it (blocks of literals just longer or shorter than stored raw), and copies of earlier
// stretches from near and far, short and long. So blocks that follow raw ones go raw again or
// not, with copies, new literal ranges and the wider low bits inside them.
Bytes NoiseAndTextTakingTurns(TextSource source, uint64_t seed, size_t n) {
    Random r(seed);
    Bytes b;
    size_t textAt = 0;
    while (b.size() < n) {
        size_t length = 1 + r.Below(r.Below(3) == 0 ? 3000 : 700);
        switch (r.Below(5)) {
            case 0: {
                Bytes t = TextSlice(source, "lcet10.txt", textAt, length);
                textAt += length;
                b.insert(b.end(), t.begin(), t.end());
                break;
            }
            case 1: {
                Bytes f = r.Fill(length);
                b.insert(b.end(), f.begin(), f.end());
                break;
            }
            case 2: {
                uint32_t base = r.Below(129);
                for (size_t i = 0; i < length; ++i) {
                    b.push_back(static_cast<uint8_t>(base + r.Below(128)));
                }
                break;
            }
            case 3: {
                uint32_t share = 2 + r.Below(6);  // in eighths
                for (size_t i = 0; i < length; ++i) {
                    if (b.size() < 14 || r.Below(8) >= share) {
                        b.push_back(static_cast<uint8_t>(r.Next()));
                    } else if (r.Below(3) == 0) {
                        b.push_back(0);
                    } else {
                        b.push_back(b[b.size() - 1 - r.Below(14)]);
                    }
                }
                break;
            }
            default: {
                if (b.size() < 100) {
                    break;
                }
                size_t distance =
                    1 + r.Below(static_cast<uint32_t>(std::min<size_t>(b.size(), 70000)));
                size_t count = 3 + r.Below(r.Below(2) == 0 ? 12 : 400);
                size_t from = b.size() - distance;
                for (size_t i = 0; i < count; ++i) {
                    b.push_back(b[from + i]);
                }
                break;
            }
        }
    }
    b.resize(n);
    return b;
}

class NoiseAndText : public OnText {};

TEST_P(NoiseAndText, EveryLevelGivesTheReferenceStream) {
    for (auto [seed, n] : {std::pair<uint64_t, size_t>{41, 100000}, {42, 140000}}) {
        const Bytes data = NoiseAndTextTakingTurns(GetParam(), seed, n);
        for (int level = 0; level <= 8; ++level) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", level " + std::to_string(level));
            ReferenceResult ref = ReferencePackLevel(data, level);
            Bytes product = ProductPack(data, level);
            ASSERT_EQ(StreamDifference(ref.stream, product), "");
            ASSERT_FALSE(product.empty());
            DecodedStream d = ReferenceUnpack(product);
            ASSERT_TRUE(d.ok) << d.error;
            EXPECT_EQ(d.data, data);
        }
    }
}

DUMFR_ON_TEXT(NoiseAndText);

using Calls = std::vector<std::pair<uint32_t, uint32_t>>;

// Noise gives up once the stream grows longer than the source, inside the literals of its last
// blocks, and a report may be due where those end: at every length the reports up to there are
// the reference's.
TEST(NoiseGivesUp, ReportsAsTheReferenceAtEveryLength) {
    const Bytes noise = Random(6).Fill(4000);
    for (size_t n = 1000; n <= noise.size(); ++n) {
        SCOPED_TRACE("length " + std::to_string(n));
        Bytes data(noise.begin(), noise.begin() + static_cast<std::ptrdiff_t>(n));
        Calls ref;
        ReferenceResult r = ReferencePackLevel(data, 8, [&](uint32_t s, uint32_t d) {
            ref.emplace_back(s, d);
            return 1;
        });
        Calls product;
        SetPackProgress([&](uint32_t s, uint32_t d) {
            product.emplace_back(s, d);
            return 1;
        });
        Bytes out = ProductPack(data, 8);
        SetPackProgress({});
        ASSERT_EQ(product, ref);
        ASSERT_EQ(out.size(), r.length);
    }
}

}  // namespace
}  // namespace dumfr::oracle
