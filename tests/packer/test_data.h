// Deterministic sample data for the packer tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "samples.h"

namespace dumfr::test {

using Bytes = std::vector<uint8_t>;

class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t Below(uint32_t n) { return uint32_t(Next() % n); }

  private:
    uint64_t state_;
};

// Words from a small vocabulary with spaces, punctuation and line breaks.
Bytes TextData(size_t size, uint64_t seed);
// Runs of one byte value, 1 to 300 long.
Bytes RunData(size_t size, uint64_t seed);
// A random pattern of `period` bytes repeated.
Bytes PeriodicData(size_t size, size_t period, uint64_t seed);
// Uniform random bytes.
Bytes RandomData(size_t size, uint64_t seed);
// Stretches of all of the above, one after the other.
Bytes MixedData(size_t size, uint64_t seed);
// The parts one after the other.
Bytes Joined(std::initializer_list<Bytes> parts);

// English-like prose (see samples.h): stands in for the sample books.
using samples::Prose;

// A sample file (empty when it cannot be read) and the names in the sample folder (none
// without it). Tests that read them begin with DUMFR_SKIP_WITHOUT_SAMPLES().
Bytes ReadCorpusFile(const std::string& name);
std::vector<std::string> CorpusFileNames();

}  // namespace dumfr::test
