/*
 * Finds the best earlier copy for a position by walking the chain of earlier positions that begin
 * with the same two bytes. Obtain has to succeed before the first Insert or Search, and Release
 * gives back whatever was obtained, even after an Obtain that stopped halfway. Insert puts a
 * position at the head of its chain and evicts the oldest node of the ring; Search follows the
 * same links without changing them. PackWindowReference runs PackWith on top of this finder.
 */
#include "reference_finder.h"

#include <cstring>

#include "packer/compressor_impl.h"

namespace dumfr {

namespace pack_detail {

namespace {

// Obtains a block and clears it: the allocator's blocks hold anything.
void* ObtainBlock(const PackAllocate& allocate, size_t size) {
    void* block = allocate(size);
    if (block != nullptr) {
        std::memset(block, 0, size);
    }
    return block;
}

uint32_t Key2(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

}  // namespace

bool ReferenceFinder::Obtain(const PackAllocate& allocate, const uint8_t* source, uint32_t length,
                             uint32_t window) {
    source_ = source;
    length_ = length;
    // One slot is kept free: with window 3, inserting positions 0 to 3 fills slot 3 and empties
    // slot 0, which leaves 1 to 3, the offsets position 4 may use.
    nodeCount_ = window + 1;
    heads_ = static_cast<uint32_t*>(ObtainBlock(allocate, 65536 * sizeof(uint32_t)));
    if (heads_ != nullptr) {
        nodes_ = static_cast<Node*>(ObtainBlock(allocate, size_t(nodeCount_) * sizeof(Node)));
    }
    if (nodes_ != nullptr) {
        inUse_ = static_cast<uint8_t*>(ObtainBlock(allocate, nodeCount_));
    }
    // Each block is requested only if the one before it came, so the last pointer answers for all
    // three.
    return inUse_ != nullptr;
}

void ReferenceFinder::Release(const PackRelease& release) {
    if (heads_ != nullptr) {
        release(heads_);
    }
    if (inUse_ != nullptr) {
        release(inUse_);
    }
    if (nodes_ != nullptr) {
        release(nodes_);
    }
    heads_ = nullptr;
    inUse_ = nullptr;
    nodes_ = nullptr;
}

void ReferenceFinder::Insert(uint32_t q) {
    // The last position has no two-byte key; 64 bits keep q + 1 from wrapping to 0.
    if (uint64_t(q) + 1 >= length_) {
        return;
    }
    uint32_t key = Key2(source_ + q);
    uint32_t h = heads_[key];
    uint32_t index = ringIndex_;
    inUse_[index] = 1;
    uint32_t next = index + 1 == nodeCount_ ? 0 : index + 1;
    if (inUse_[next]) {
        inUse_[next] = 0;
        Node& old = nodes_[next];
        // h was read before the eviction, so this copy must be cleared as well, or the new node
        // would link to the emptied slot.
        if (h == next + 1) {
            h = 0;
        }
        if (heads_[old.headKey] == next + 1) {
            heads_[old.headKey] = 0;
        }
        if (old.newer != 0) {
            nodes_[old.newer - 1].older = 0;
        }
    }
    nodes_[index] = Node{q, 0, h, key};
    if (h != 0) {
        nodes_[h - 1].newer = index + 1;
    }
    heads_[key] = index + 1;
    ringIndex_ = next;
}

Candidate ReferenceFinder::Search(uint32_t p, uint32_t m, uint32_t lastOffset,
                                  uint32_t lowBits) const {
    Candidate best;
    uint32_t required = 2;
    const uint8_t* here = source_ + p;
    for (uint32_t node = heads_[Key2(here)]; node != 0; node = nodes_[node - 1].older) {
        uint32_t position = nodes_[node - 1].position;
        if (position >= p) {
            continue;
        }
        const uint8_t* there = source_ + position;
        if (there[required - 2] != here[required - 2] ||
            there[required - 1] != here[required - 1] || !SameBytes(there, here, required)) {
            continue;
        }
        uint32_t length = ExtendMatch(there, here, required, m);
        uint32_t offset = p - position;
        int64_t cost = CopyCost(offset, length, lastOffset, lowBits);
        int64_t value = CopyValue(length);
        // A tie keeps the candidate found first, which is the nearer one when positions are
        // inserted in rising order.
        if (value > cost && value - cost > best.gain) {
            best = Candidate{offset, length, value - cost};
            if (offset == 1 && length > 64) {
                break;
            }
        }
        // Older candidates must match at least this far, even if this one brought no gain.
        required = length;
    }
    return best;
}

}  // namespace pack_detail

uint32_t PackWindowReference(const uint8_t* source, uint32_t length, uint8_t* destination,
                             size_t capacity, uint32_t window, const PackAllocate& allocate,
                             const PackRelease& release, const PackProgress& progress,
                             bool skipChecksum) {
    return pack_detail::PackWith<pack_detail::ReferenceFinder>(
        source, length, destination, capacity, window, allocate, release, progress, skipChecksum);
}

}  // namespace dumfr
