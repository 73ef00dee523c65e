// The checked decoder on arbitrary bytes: it must never read or write outside its buffers.
// The first two input bytes choose the destination capacity, the rest is the stream; a valid
// "JC" header is put in front half of the time so that the token decoder is reached.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "packer/packer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    size_t capacity = (size_t(data[0]) << 8 | data[1]) & 0x3FFF;
    bool header = data[0] & 0x80;
    data += 2;
    size -= 2;

    std::vector<uint8_t> stream;
    if (header) {
        uint32_t unpacked = uint32_t(capacity);
        stream = {'J', 'C', uint8_t(unpacked), uint8_t(unpacked >> 8), 0, 0, 0, 0, 0, 0};
    }
    stream.insert(stream.end(), data, data + size);
    // Exactly sized copies, so that the sanitizer sees any access beyond them.
    std::vector<uint8_t> source(stream);
    std::vector<uint8_t> destination(capacity);
    uint32_t n = dumfr::UnpackBufferChecked(source.data(), source.size(), destination.data(),
                                            destination.size());
    if (n != 0 && n != dumfr::PackedUnpackedSize(source.data(), source.size())) {
        __builtin_trap();
    }
    return 0;
}
