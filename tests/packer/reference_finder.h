// The compressor with a plain match finder that walks every node of the 2-byte hash chains,
// kept as doubly linked lists. The product packs with a faster finder that must give the very
// same stream; this one exists to prove it, in tests and fuzz targets only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "packer/match_finder.h"
#include "packer/packer.h"

namespace dumfr {

namespace pack_detail {

// Extends a match of `length` bytes (already equal) towards m.
inline uint32_t ExtendMatch(const uint8_t* a, const uint8_t* b, uint32_t length, uint32_t m) {
    if (m < 4) {
        return length;
    }
    while (length < m - 4) {
        uint32_t x, y;
        __builtin_memcpy(&x, a + length, 4);
        __builtin_memcpy(&y, b + length, 4);
        if (x == y) {
            length += 4;
            continue;
        }
        while (length < m && a[length] == b[length]) {
            ++length;
        }
        break;
    }
    return length;
}

inline bool SameBytes(const uint8_t* a, const uint8_t* b, uint32_t n) {
    return __builtin_memcmp(a, b, n) == 0;
}

// Hash chains kept as doubly linked lists in plain arrays: one chain head per 2-byte key
// naming the newest node, a ring of W + 1 nodes (position, newer and older neighbour, the head
// entry the node hangs from) recycled oldest first, and one in-use flag per node.
class ReferenceFinder {
  public:
    bool Obtain(const PackAllocate& allocate, const uint8_t* source, uint32_t length,
                uint32_t window);
    void Release(const PackRelease& release);
    void Insert(uint32_t q);
    Candidate Search(uint32_t p, uint32_t m, uint32_t lastOffset, uint32_t lowBits) const;

  private:
    struct Node {
        uint32_t position;
        uint32_t newer;  // node index + 1, 0 for none
        uint32_t older;
        uint32_t headKey;
    };
    const uint8_t* source_ = nullptr;
    uint32_t length_ = 0;
    uint32_t nodeCount_ = 0;
    uint32_t ringIndex_ = 0;
    uint32_t* heads_ = nullptr;  // node index + 1, 0 for none
    Node* nodes_ = nullptr;
    uint8_t* inUse_ = nullptr;
};

}  // namespace pack_detail

// The heap operations the tests pass: zero-filled blocks from the process heap.
inline PackAllocate HeapAllocate() {
    return [](size_t size) -> void* { return std::calloc(size, 1); };
}

inline PackRelease HeapRelease() {
    return [](void* block) -> int {
        std::free(block);
        return 1;
    };
}

uint32_t PackWindowReference(const uint8_t* source, uint32_t length, uint8_t* destination,
                             size_t capacity, uint32_t window, const PackAllocate& allocate,
                             const PackRelease& release, const PackProgress& progress,
                             bool skipChecksum);

}  // namespace dumfr
