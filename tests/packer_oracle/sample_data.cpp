/*
 * Builds the byte strings that the packer tests compress. Random turns a seed into a sequence of
 * numbers, and the builders spend them one after another, so an added or dropped draw changes the
 * data after it. The builders that loop append pieces until n bytes are there and cap or cut the
 * last one. Copies read from the output built so far, which gives a match finder real offsets to
 * find.
 */
#include "sample_data.h"

#include <algorithm>

namespace dumfr::oracle {

// A SplitMix64 step: the state only advances by a constant and the mixing works on a copy, so the
// sequence follows from the seed alone.
uint64_t Random::Next() {
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

Bytes Random::Fill(size_t n) {
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<uint8_t>(Next() >> 56);
    return b;
}

Bytes ProseSlice(const std::string& name, size_t offset, size_t length) {
    uint64_t seed = 0xCBF29CE484222325ull;  // FNV-1a of the name
    // The cast to uint8_t keeps a negative char from changing the upper bits of the hash.
    for (char c : name)
        seed = (seed ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
    // Prose is made from its start and the first offset bytes are dropped, so a large offset costs
    // time and memory too.
    Bytes text = samples::Prose(seed, offset + length);
    return Bytes(text.begin() + static_cast<std::ptrdiff_t>(offset), text.end());
}

Bytes TextSlice(TextSource source, const std::string& name, size_t offset, size_t length) {
    return source == TextSource::Samples ? SampleSlice(name, offset, length)
                                         : ProseSlice(name, offset, length);
}

Bytes Repeat(const std::string& pattern, size_t n) {
    return RepeatBytes(Bytes(pattern.begin(), pattern.end()), n);
}

// n is the total size, not a count of rounds: abc with n = 7 gives abcabca. The pattern must not
// be empty unless n is 0.
Bytes RepeatBytes(const Bytes& pattern, size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = pattern[i % pattern.size()];
    return b;
}

Bytes Runs(uint64_t seed, size_t n, uint32_t maxRun, uint32_t alphabet) {
    Random r(seed);
    Bytes b;
    while (b.size() < n) {
        // Spreads the values over the byte range: an alphabet of 4 gives 0, 64, 128 and 192. It
        // must lie in 1 to 256. Neighbouring runs can draw the same byte and join into a longer
        // one.
        auto byte = static_cast<uint8_t>(r.Below(alphabet) * (256 / alphabet));
        size_t run = std::min<size_t>(1 + r.Below(maxRun), n - b.size());
        b.insert(b.end(), run, byte);
    }
    return b;
}

Bytes RandomWithCopies(uint64_t seed, size_t n, uint32_t randomStretch, uint32_t copyLength,
                       uint32_t maxDistance) {
    Random r(seed);
    Bytes b;
    while (b.size() < n) {
        // A randomStretch of 100 gives 50 to 149 bytes. It must be at least 2, so that the first
        // stretch leaves something to copy from.
        size_t fresh = std::min<size_t>(randomStretch / 2 + r.Below(randomStretch), n - b.size());
        Bytes f = r.Fill(fresh);
        b.insert(b.end(), f.begin(), f.end());
        if (b.size() >= n)
            break;
        size_t distance =
            1 + r.Below(static_cast<uint32_t>(std::min<size_t>(maxDistance, b.size())));
        size_t count = std::min<size_t>(copyLength / 2 + r.Below(copyLength), n - b.size());
        size_t from = b.size() - distance;
        // count may exceed distance; the copy then goes on to read bytes it has just appended.
        for (size_t i = 0; i < count; ++i)
            b.push_back(b[from + i]);
    }
    return b;
}

Bytes WordSoup(uint64_t seed, size_t n) {
    static const char* const kWords[] = {
        "the",   "packer", "stream", "window", "match", "literal", "offset", "of",
        "and",   "a",      "to",     "in",     "chain", "node",    "length", "width",
        "bytes", "gain",   "cost",   "raw",    "block", "data",    "file",   "Datei",
        "Größe", "Pfad",   "with",   "is",     "which", "every",   "token",  "bits"};
    Random r(seed);
    Bytes b;
    while (b.size() < n) {
        const char* w = kWords[r.Below(std::size(kWords))];
        b.insert(b.end(), w, w + std::char_traits<char>::length(w));
        b.push_back(r.Below(12) == 0 ? '\n' : ' ');
    }
    b.resize(n);
    return b;
}

Bytes ClassEdges(uint64_t seed, size_t n) {
    static constexpr uint32_t kDistances[] = {
        1,     2,     3,     4,     5,     7,     13,    14,    15,    16,    64,     100,   126,
        127,   128,   129,   255,   256,   257,   511,   512,   513,   637,   638,    639,   640,
        1000,  1023,  1024,  4095,  4096,  14333, 14334, 14335, 14336, 20000, 32767,  32768, 40960,
        49151, 49152, 49153, 57344, 65534, 65535, 65536, 65537, 70000, 98304, 131071, 131072};
    Random r(seed);
    Bytes b = r.Fill(16);
    uint32_t recent[3] = {1, 2, 3};
    while (b.size() < n) {
        uint32_t op = r.Below(100);
        size_t room = n - b.size();
        if (op < 25) {
            Bytes f = r.Fill(std::min<size_t>(1 + r.Below(12), room));
            b.insert(b.end(), f.begin(), f.end());
        } else if (op < 35) {
            b.insert(b.end(), std::min<size_t>(2 + r.Below(100), room),
                     static_cast<uint8_t>(r.Below(4) == 0 ? 0 : r.Next()));
        } else {
            uint32_t distance =
                r.Below(3) == 0 ? recent[r.Below(3)] : kDistances[r.Below(std::size(kDistances))];
            // Far distances need that much data first. Until then a random reachable one takes
            // their place.
            if (distance > b.size())
                distance = 1 + r.Below(static_cast<uint32_t>(b.size()));
            recent[r.Below(3)] = distance;
            // One copy in eight is 13 to 312 bytes long, the others 2 to 12.
            size_t length = r.Below(8) == 0 ? 13 + r.Below(300) : 2 + r.Below(11);
            length = std::min(length, room);
            size_t from = b.size() - distance;
            for (size_t i = 0; i < length; ++i)
                b.push_back(b[from + i]);
            if (r.Below(3) == 0 && b.size() < n)
                b.push_back(static_cast<uint8_t>(r.Next()));
        }
    }
    // Matters when n is below 16, the size of the opening bytes; the steps in the loop stay within
    // n.
    b.resize(n);
    return b;
}

}  // namespace dumfr::oracle
