/*
 * Runs the product's compressor for the tests and explains how its stream departs from the
 * expected one. The two pack helpers return the stream cut to the length the product reports.
 * StreamDifference compares bytes first and decodes both streams only when they differ, so equal
 * streams cost no decoding.
 */
#include "stream_difference.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "packer/packer.h"
#include "reference_unpack.h"

namespace dumfr::oracle {
namespace {

// Shows up to four tokens before index and three after it, with the one at index in brackets. When
// index equals the token count, as when one list is a prefix of the other, nothing is bracketed.
std::string TokensAround(const DecodedStream& d, size_t index) {
    std::string s;
    size_t from = index >= 4 ? index - 4 : 0;
    size_t to = std::min(d.tokens.size(), index + 4);
    for (size_t i = from; i < to; ++i) {
        s += (i == index ? " [" : " ") + Describe(d.tokens[i]) + "@" +
             std::to_string(d.tokens[i].position) + (i == index ? "]" : "");
    }
    return s;
}

}  // namespace

std::string StreamDifference(const Bytes& expected, const Bytes& actual) {
    if (expected == actual)
        return {};
    std::string s = "expected " + std::to_string(expected.size()) + " bytes, got " +
                    std::to_string(actual.size());
    // If one stream is a prefix of the other, this is the length of the shorter.
    size_t at =
        std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end()).first -
        expected.begin();
    s += "; first difference at byte " + std::to_string(at);
    DecodedStream e = ReferenceUnpack(expected);
    DecodedStream a = ReferenceUnpack(actual);
    if (!a.ok)
        s += "; the product's stream does not decode: " + a.error;
    size_t t = 0;
    // A stream that fails to decode still has its tokens up to the failure, so the comparison
    // works for it too.
    while (t < e.tokens.size() && t < a.tokens.size() && e.tokens[t] == a.tokens[t])
        ++t;
    s += "; first differing token #" + std::to_string(t) + "\n  expected:" + TokensAround(e, t) +
         "\n  actual:  " + TokensAround(a, t);
    return s;
}

Bytes ProductPack(const Bytes& data, int level, size_t capacity) {
    auto n = static_cast<uint32_t>(data.size());
    if (capacity == SIZE_MAX)
        capacity = PackBound(n);
    // A heap block of exactly the capacity, so that a write past it is caught.
    auto out = std::make_unique<uint8_t[]>(capacity);
    uint32_t r = PackBuffer(data.data(), out.get(), n, level, capacity);
    return Bytes(out.get(), out.get() + r);
}

Bytes ProductPackWindow(const Bytes& data, uint32_t window, const PackProgress& progress,
                        bool skipChecksum) {
    auto n = static_cast<uint32_t>(data.size());
    Bytes out(PackBound(n));
    uint32_t r = PackWindow(
        data.data(), n, out.data(), out.size(), window,
        [](size_t size) { return std::calloc(size, 1); },
        [](void* block) {
            std::free(block);
            return 1;
        },
        progress, skipChecksum);
    out.resize(r);
    return out;
}

}  // namespace dumfr::oracle
