// Comparing a stream of the product's compressor with the reference stream, with a message
// that names the first differing byte and the tokens around it.
#pragma once

#include <cstdint>
#include <string>

#include "packer/packer.h"

#include "sample_data.h"

namespace dumfr::oracle {

// Empty when the two streams are equal.
std::string StreamDifference(const Bytes& expected, const Bytes& actual);

// PackBuffer of the product into a buffer of exactly `capacity` bytes (SIZE_MAX: its bound);
// the result is the stream, empty for 0.
Bytes ProductPack(const Bytes& data, int level, size_t capacity = SIZE_MAX);

// PackWindow of the product at the given window, with heap blocks, into a buffer of its bound;
// the result is the stream, empty for 0.
Bytes ProductPackWindow(const Bytes& data, uint32_t window, const PackProgress& progress = {},
                        bool skipChecksum = false);

}  // namespace dumfr::oracle
