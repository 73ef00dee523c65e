// The checked decoders on arbitrary bytes: they must never read or write outside their buffers,
// and the decoder whose output grows must agree with the one given the header's size.
// Input: a flag byte, a 3-byte destination capacity (up to 1 MiB), then the stream. With the
// flag's top bit set a valid "JC" header naming the capacity is put in front, so that the
// token decoder is reached.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "packer/packer.h"

namespace {

// The growing decoder is refused more than this, so that a stream that really produces
// gigabytes ends in "out of memory" instead of exhausting the fuzzer.
constexpr size_t kMostMemory = size_t(1) << 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) {
        return 0;
    }
    bool header = data[0] & 0x80;
    size_t capacity = (size_t(data[1]) << 16 | size_t(data[2]) << 8 | data[3]) & 0xFFFFF;
    data += 4;
    size -= 4;

    std::vector<uint8_t> stream;
    if (header) {
        uint32_t unpacked = uint32_t(capacity);
        stream = {
            'J', 'C', uint8_t(unpacked), uint8_t(unpacked >> 8), uint8_t(unpacked >> 16), 0, 0, 0,
            0,   0};
    }
    stream.insert(stream.end(), data, data + size);
    // Exactly sized copies, so that the sanitizer sees any access beyond them.
    std::vector<uint8_t> source(stream);
    std::vector<uint8_t> destination(capacity);
    uint32_t n = dumfr::UnpackBufferChecked(source.data(), source.size(), destination.data(),
                                            destination.size());
    uint32_t claimed = dumfr::PackedUnpackedSize(source.data(), source.size());
    if (n != 0 && n != claimed) {
        __builtin_trap();
    }

    std::vector<uint8_t> grown;
    auto reserve = [&grown](size_t want) -> uint8_t* {
        if (want > kMostMemory) {
            return nullptr;
        }
        grown.assign(want, 0);
        return grown.data();
    };
    uint32_t grownSize = 0;
    dumfr::UnpackStatus status =
        dumfr::UnpackBufferGrowing(source.data(), source.size(), reserve, grownSize);
    if (status == dumfr::UnpackStatus::OutOfMemory) {
        return 0;
    }
    bool unpacked = status == dumfr::UnpackStatus::Unpacked;
    if (unpacked && grownSize != claimed) {
        __builtin_trap();
    }
    if (claimed != 0 && claimed <= capacity) {
        if (unpacked != (n == claimed) ||
            (unpacked && std::memcmp(grown.data(), destination.data(), claimed) != 0)) {
            __builtin_trap();
        }
    } else if (unpacked && claimed != 0) {
        std::vector<uint8_t> exact(claimed);
        if (dumfr::UnpackBufferChecked(source.data(), source.size(), exact.data(), claimed) !=
                claimed ||
            std::memcmp(grown.data(), exact.data(), claimed) != 0) {
            __builtin_trap();
        }
    }
    return 0;
}
