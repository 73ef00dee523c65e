// A plain, slow second compressor for the packed stream, written for tests only: every step of
// the algorithm as it reads, with the chain heads, node ring and in-use flags of the match
// finder and a chain walk without shortcuts. The product's compressor must give the same bytes
// and the same progress calls for every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace dumfr::oracle {

using Progress = std::function<int(uint32_t sourcePosition, uint32_t destinationPosition)>;

struct ReferenceOptions {
    uint32_t window = 0x10000;  // before clamping to 1024..length
    Progress progress;          // empty: no reports
    bool skipChecksum = false;
    size_t capacity = std::numeric_limits<size_t>::max();
};

struct ReferenceResult {
    uint32_t length = 0;          // packed length, 0 when abandoned
    std::vector<uint8_t> stream;  // the packed stream; empty when abandoned
    uint32_t peakStored = 0;      // most output bytes ever stored, dropped words included
    uint32_t rawBlocks = 0;       // 256-byte blocks stored raw
    uint32_t lowWidthWrites = 0;  // low-bit width changes written, dropped ones included
};

// Window of a pack level: 0 to 8 double from 1024 (6 and 7 are 40960 and 57344), else 65536.
uint32_t ReferenceLevelWindow(int level);

uint32_t ReferenceChecksum(const uint8_t* data, size_t n);

// Packs length >= 1 bytes.
ReferenceResult ReferencePack(const uint8_t* source, uint32_t length,
                              const ReferenceOptions& options);

// The level form with the checksum on, as a caller of the level interface gets it.
ReferenceResult ReferencePackLevel(const std::vector<uint8_t>& data, int level,
                                   const Progress& progress = {});

}  // namespace dumfr::oracle
