// Deterministic inputs for comparing the two compressors: text (generated prose, or slices of
// the sample files when they are there), runs, periodic patterns, random data with compressible
// stretches, long inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "samples.h"

namespace dumfr::oracle {

using Bytes = std::vector<uint8_t>;

class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next();
    uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(Next() % bound); }
    Bytes Fill(size_t n);

  private:
    uint64_t state_;
};

// `length` bytes of a sample file from `offset` (the whole file when length is 0); empty when
// the sample folder is not there. Tests that read it skip without it (text_source.h).
using samples::SampleSlice;

// Where the text of a test comes from: prose made here, or the sample folder.
enum class TextSource { Prose, Samples };

// `length` bytes from `offset` of the named sample file, or of prose that stands in for it
// (ASCII like the sample books, seeded by the name, so each file has its own stand-in).
Bytes ProseSlice(const std::string& name, size_t offset, size_t length);
Bytes TextSlice(TextSource source, const std::string& name, size_t offset, size_t length);

Bytes Repeat(const std::string& pattern, size_t n);
Bytes RepeatBytes(const Bytes& pattern, size_t n);

// Runs of one byte each, random lengths 1..maxRun, random bytes from `alphabet` values.
Bytes Runs(uint64_t seed, size_t n, uint32_t maxRun, uint32_t alphabet);

// Stretches of fresh random bytes between copies of earlier data at near and far offsets.
Bytes RandomWithCopies(uint64_t seed, size_t n, uint32_t randomStretch, uint32_t copyLength,
                       uint32_t maxDistance);

// Words of a small vocabulary with spaces and line ends: text-like, quick to search.
Bytes WordSoup(uint64_t seed, size_t n);

// Copies at the distances where the match coding changes class (127/128, 638/639,
// 14334/14335, 65535/65536, ...), reuses of recent distances, short runs and fresh bytes.
Bytes ClassEdges(uint64_t seed, size_t n);

}  // namespace dumfr::oracle
