// Small wrappers the packer tests share.
#pragma once

#include <cstdint>
#include <vector>

#include "packer/packer.h"
#include "reference_finder.h"
#include "test_data.h"

namespace dumfr::test {

// PackBuffer with room for every stream; empty when it gives 0.
inline Bytes Pack(const Bytes& data, int level) {
    Bytes out(PackBound(uint32_t(data.size())));
    uint32_t n = PackBuffer(data.data(), out.data(), uint32_t(data.size()), level, out.size());
    out.resize(n);
    return out;
}

// The checked decoder with exactly the room the header names.
inline bool Unpack(const Bytes& stream, Bytes& data) {
    uint32_t size = PackedUnpackedSize(stream.data(), stream.size());
    data.assign(size, 0);
    return UnpackBufferChecked(stream.data(), stream.size(), data.data(), data.size()) == size &&
           size != 0;
}

}  // namespace dumfr::test
