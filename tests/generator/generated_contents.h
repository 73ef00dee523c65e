// File contents made from a seed, for the tests of packing ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dumfr::testing {

// Text made of the ten words in the order a linear congruential generator picks them.
inline std::string WordText(size_t size, uint32_t seed, const char* const (&words)[10]) {
    std::string s;
    uint32_t x = seed;
    while (s.size() < size) {
        x = x * 1103515245u + 12345u;
        s += words[(x >> 16) % 10];
    }
    s.resize(size);
    return s;
}

// Bytes that do not pack.
inline std::string Noise(size_t size, uint32_t seed) {
    std::string s(size, '\0');
    uint32_t x = seed;
    for (char& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

}  // namespace dumfr::testing
