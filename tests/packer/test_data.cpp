#include "test_data.h"

#include <algorithm>
#include <iterator>

namespace dumfr::test {

Bytes TextData(size_t size, uint64_t seed) {
    static const char* const kWords[] = {
        "the",   "packer",  "stream", "of",      "a",      "window", "match", "literal",
        "and",   "to",      "in",     "offset",  "length", "chain",  "bits",  "is",
        "token", "Alice",   "said",   "very",    "little", "rabbit", "queen", "time",
        "would", "thought", "again",  "herself", "looked", "went",   "could", "quite"};
    Random rng(seed);
    Bytes out;
    // The last word may overrun the size by up to 7 letters, a punctuation mark and a separator,
    // which the 16 spare bytes cover without a reallocation.
    out.reserve(size + 16);
    size_t column = 0;
    while (out.size() < size) {
        const char* word = kWords[rng.Below(std::size(kWords))];
        for (const char* c = word; *c != 0; ++c) {
            out.push_back(uint8_t(*c));
        }
        column += std::char_traits<char>::length(word) + 1;
        uint32_t r = rng.Below(20);
        if (r == 0) {
            out.push_back(',');
        } else if (r == 1) {
            out.push_back('.');
        }
        if (column > 60) {
            out.push_back('\n');
            column = 0;
        } else {
            out.push_back(' ');
        }
    }
    out.resize(size);
    return out;
}

Bytes RunData(size_t size, uint64_t seed) {
    Random rng(seed);
    Bytes out;
    while (out.size() < size) {
        uint8_t value = uint8_t(rng.Below(256));
        // Runs are 1 to 300 bytes long; two in a row may draw the same value and merge.
        size_t length = 1 + rng.Below(300);
        out.insert(out.end(), length, value);
    }
    out.resize(size);
    return out;
}

// period must be at least 1, since it is the divisor below.
Bytes PeriodicData(size_t size, size_t period, uint64_t seed) {
    Random rng(seed);
    Bytes pattern(period);
    for (uint8_t& b : pattern) {
        b = uint8_t(rng.Below(256));
    }
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) {
        out[i] = pattern[i % period];
    }
    return out;
}

Bytes RandomData(size_t size, uint64_t seed) {
    Random rng(seed);
    Bytes out(size);
    for (uint8_t& b : out) {
        b = uint8_t(rng.Below(256));
    }
    return out;
}

Bytes MixedData(size_t size, uint64_t seed) {
    Random rng(seed);
    Bytes out;
    while (out.size() < size) {
        // Stretches are 100 to 3099 bytes long; the random kind uses a quarter of that.
        size_t stretch = 100 + rng.Below(3000);
        Bytes part;
        switch (rng.Below(5)) {
            case 0:
                part = TextData(stretch, rng.Next());
                break;
            case 1:
                part = RunData(stretch, rng.Next());
                break;
            case 2:
                part = PeriodicData(stretch, 1 + rng.Below(8), rng.Next());
                break;
            case 3:
                part = RandomData(stretch / 4, rng.Next());
                break;
            default: {
                // An earlier stretch again, so that far offsets occur.
                size_t from = out.empty() ? 0 : rng.Below(uint32_t(out.size()));
                // Cut short where the stretch would pass the end of the data. With no data yet the
                // part stays empty and the loop draws again.
                size_t n = std::min(stretch, out.size() - from);
                part.assign(out.begin() + long(from), out.begin() + long(from + n));
                break;
            }
        }
        out.insert(out.end(), part.begin(), part.end());
    }
    out.resize(size);
    return out;
}

Bytes ReadCorpusFile(const std::string& name) {
    return samples::ReadSampleFile(name);
}

std::vector<std::string> CorpusFileNames() {
    return samples::SampleFileNames();
}

Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

}  // namespace dumfr::test
