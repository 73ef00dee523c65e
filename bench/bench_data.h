// Generated inputs the benchmarks share: the same seed gives the same bytes in every bench.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace dumfr::bench_data {

using Bytes = std::vector<uint8_t>;

// A small linear congruential generator: fixed sequences, independent of the library.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint32_t Next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state_ >> 33);
    }

  private:
    uint64_t state_;
};

inline Bytes Noise(size_t size, uint64_t seed) {
    Random rng(seed);
    Bytes out(size);
    for (uint8_t& b : out) {
        b = uint8_t(rng.Next() >> 8);
    }
    return out;
}

// Runs of one byte, of random lengths 1 to 300.
inline Bytes Runs(size_t size) {
    Bytes out;
    Random rng(12345);
    while (out.size() < size) {
        uint32_t r = rng.Next();
        out.insert(out.end(), 1 + r % 300, uint8_t(r >> 16));
    }
    out.resize(size);
    return out;
}

// Runs of two values taking turns, `shortest` to `longest` bytes each, as in a picture of two
// colours; short ones as in a two-colour picture with fine detail or a 1-bit image stored a
// byte per pixel, most of them shorter than the runs the run mode serves.
inline Bytes TwoValueRuns(size_t size, uint32_t shortest, uint32_t longest, uint32_t seed) {
    Bytes out;
    Random rng(seed);
    uint8_t value = 0x00;
    while (out.size() < size) {
        out.insert(out.end(), shortest + rng.Next() % (longest - shortest + 1), value);
        value = uint8_t(value ^ 0xFF);
    }
    out.resize(size);
    return out;
}

// Stretches of noise, each padded with zeros for longer than the window, as in a disk image
// or a padded firmware file: the copy after each stretch starts with a run that reaches the
// longest copy.
inline Bytes PaddedStretches(size_t size) {
    Bytes out;
    out.reserve(size + 300000);
    Random rng(7077);
    while (out.size() < size) {
        size_t noise = 1000 + rng.Next() % 19000;
        for (size_t i = 0; i < noise; ++i) {
            out.push_back(uint8_t(rng.Next()));
        }
        out.insert(out.end(), 70000 + rng.Next() % 130000, uint8_t(0));
    }
    out.resize(size);
    return out;
}

// Log lines with a long common prefix and a random request id, 1000 lines a second:
// "2026-12-22 14:07:SS INFO server.request: handled request id=XXXXXXXX status=200".
inline Bytes LogLines(size_t size) {
    Bytes out;
    out.reserve(size + 128);
    Random rng(2026);
    char line[128];
    for (uint32_t n = 0; out.size() < size; ++n) {
        uint32_t id = rng.Next() << 1;
        id ^= rng.Next() >> 8;
        int length = std::snprintf(line, sizeof line,
                                   "2026-12-22 14:07:%02u INFO server.request: handled request "
                                   "id=%08x status=200\n",
                                   n / 1000 % 60, id);
        out.insert(out.end(), line, line + length);
    }
    out.resize(size);
    return out;
}

}  // namespace dumfr::bench_data
