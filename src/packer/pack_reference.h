// The compressor with the plain match finder, which walks every node of the 2-byte chains.
// PackWindow gives the same bytes with less work; this form is kept to prove it.
#pragma once

#include "packer/packer.h"

namespace dumfr {

uint32_t PackWindowReference(const uint8_t* source, uint32_t length, uint8_t* destination,
                             size_t capacity, uint32_t window, const PackAllocate& allocate,
                             const PackRelease& release, const PackProgress& progress,
                             bool skipChecksum);

// The heap operations PackBuffer passes: zero-filled blocks from the process heap.
PackAllocate HeapAllocate();
PackRelease HeapRelease();

}  // namespace dumfr
