#include "reader/stored_data.h"

#include <algorithm>
#include <memory>
#include <new>

#include "base/number_text.h"
#include "packer/packer.h"

namespace dumfr {
namespace {

// The generator completes the last value with up to 3 zero bytes and a line holding one
// value with a 0 value: at most 7 bytes, 8 for the "Data.l 0, 0" of an empty stream.
constexpr size_t kMostFillBytes = 8;

bool AllZero(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

uint32_t LoadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::string Bytes(int64_t n) {
    return Str(n) + (n == 1 ? " byte" : " bytes");
}

bool TooLargeForStream(int64_t length, size_t stream) {
    return static_cast<uint64_t>(length) > kMostUnpackedPerStoredByte * stream;
}

std::string TooLargeText(int64_t length, size_t stream) {
    return "the packed stream of " + Bytes(static_cast<int64_t>(stream)) + " claims " +
           Bytes(length) + ", more than any packed stream holds";
}

// Whether the stream decodes to `length` bytes when it is taken as `size` bytes long. Only its
// tokens are gone through: no memory is taken for the data, so the answer never depends on
// how much is free.
bool Decodes(std::span<const uint8_t> values, size_t size, int64_t length) {
    return UnpackedCount(values.data(), size, static_cast<size_t>(length)) == length;
}

StoredCheck Damaged(std::string text) {
    return StoredCheck{-1, std::move(text)};
}

StoredCheck CheckPlain(int64_t length, std::span<const uint8_t> values) {
    const auto have = static_cast<int64_t>(values.size());
    if (have < length) {
        return Damaged("the data ends before its length: it holds " + Bytes(have) +
                       ", the length line says " + Bytes(length));
    }
    const auto fill = values.subspan(static_cast<size_t>(length));
    if (!AllZero(fill) || fill.size() > kMostFillBytes) {
        return Damaged("the data goes on past its length of " + Bytes(length));
    }
    return StoredCheck{length, std::nullopt};
}

StoredCheck CheckPacked(int64_t length, std::span<const uint8_t> values) {
    const size_t n = values.size();
    if (n < kPackHeaderSize + 2) {
        return Damaged("the data ends before the header of its packed stream");
    }
    if (values[0] != 'J' || values[1] != 'C') {
        return Damaged(
            "the packed flag is set, but the data is no packed stream (it does not start with "
            "\"JC\")");
    }
    const uint32_t claimed = LoadLe32(values.data() + 2);
    if (claimed != static_cast<uint64_t>(length)) {
        return Damaged("the packed stream unpacks to " + Bytes(claimed) +
                       ", the length line says " + Bytes(length));
    }
    // A stream is 10 bytes plus whole words long, so its last value holds two bytes of it and
    // two zero bytes.
    if (values[n - 1] != 0 || values[n - 2] != 0) {
        return Damaged("the data goes on past its packed stream");
    }
    const size_t longer = n - 2;
    if (TooLargeForStream(length, longer)) {
        return Damaged(TooLargeText(length, longer));
    }
    // A last value 0 is either the value that completes a line or the end of a stream whose
    // last word is zero; only decoding tells them apart.
    if (n >= 16 && AllZero(values.subspan(n - 6))) {
        const size_t shorter = n - 6;
        if (!TooLargeForStream(length, shorter) && Decodes(values, shorter, length)) {
            return StoredCheck{static_cast<int64_t>(shorter), std::nullopt};
        }
    }
    return StoredCheck{static_cast<int64_t>(longer), std::nullopt};
}

}  // namespace

StoredCheck CheckStoredData(BlockKind kind, int64_t length, std::span<const uint8_t> values) {
    switch (kind) {
        case BlockKind::kStored:
            return CheckPlain(length, values);
        case BlockKind::kPacked:
            return CheckPacked(length, values);
        case BlockKind::kIncludeBinary:
        case BlockKind::kUnknown:
            break;
    }
    return Damaged("the block stores no data");
}

DecodedBlock DecodeStoredData(const SourceBlock& block, std::span<const uint8_t> stored) {
    DecodedBlock result;
    if (block.problem) {
        result.problem = block.problem->text;
        return result;
    }
    if (block.kind == BlockKind::kStored) {
        result.bytes = stored;
        return result;
    }
    if (block.kind != BlockKind::kPacked) {
        result.problem = "the block stores no data";
        return result;
    }
    if (stored.size() < kPackHeaderSize) {
        result.problem = "the data ends before the header of its packed stream";
        return result;
    }
    if (TooLargeForStream(block.length, stored.size())) {
        result.problem = TooLargeText(block.length, stored.size());
        return result;
    }
    // The output grows with what the stream really produces (the header's size equals the
    // length line, as checked when the block was read): a stream that claims more than it
    // holds is told without memory for its length, and a sound one is decoded once.
    std::unique_ptr<uint8_t[]> out;
    const auto reserve = [&out](size_t n) -> uint8_t* {
        out.reset();
        out.reset(new (std::nothrow) uint8_t[n]);
        return out.get();
    };
    uint32_t size = 0;
    switch (UnpackBufferGrowing(stored.data(), stored.size(), reserve, size)) {
        case UnpackStatus::Unpacked:
            result.unpacked = std::move(out);
            result.bytes = std::span<const uint8_t>(result.unpacked.get(), size);
            return result;
        case UnpackStatus::OutOfMemory:
            result.problem = "not enough memory to unpack its " + Bytes(block.length);
            return result;
        case UnpackStatus::Damaged:
            break;
    }
    // Tell a wrong checksum from a stream that does not decode: the tokens alone decode to
    // the length when only the checksum is wrong.
    result.problem = Decodes(stored, stored.size(), block.length)
                         ? "the checksum of its packed stream does not match the data"
                         : "its packed stream does not decode to " + Bytes(block.length);
    return result;
}

}  // namespace dumfr
