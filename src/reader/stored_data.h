// The bytes a file block carries, checked against its length line and, when packed, against
// the stream's own header, structure and checksum.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "reader/source_reader.h"

namespace dumfr {

// A packed stream unpacks to at most this many bytes per stored byte. The packer copies at
// most 65535 bytes with one repeat match of 34 bits, about 15420 bytes per byte; a stream
// that claims more is refused before any memory is taken for it.
inline constexpr uint64_t kMostUnpackedPerStoredByte = 16384;

struct StoredCheck {
    int64_t stored = -1;  // bytes of the stream; -1 when damaged
    std::optional<std::string> problem;
};

// Checks the values of a block's data lines (`values`: every value as 4 bytes) against the
// length line and the flag, and finds where the stored stream ends: a plain file at its
// length, a packed stream at its end token (its length is 10 plus a multiple of 4). Every
// byte after the stream must be one of the zero bytes the generator fills the last values
// with.
StoredCheck CheckStoredData(BlockKind kind, int64_t length, std::span<const uint8_t> values);

struct DecodedBlock {
    // The file: the stored bytes themselves for a plain block, `unpacked` for a packed one.
    std::span<const uint8_t> bytes;
    std::unique_ptr<uint8_t[]> unpacked;
    std::optional<std::string> problem;
};

// The file a block carries: the stored bytes themselves (no copy; `bytes` lives as long as
// `stored`), or the packed stream through the checked decoder, which must give exactly the
// length line's bytes.
DecodedBlock DecodeStoredData(const SourceBlock& block, std::span<const uint8_t> stored);

}  // namespace dumfr
