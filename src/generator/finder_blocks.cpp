#include "generator/finder_blocks.h"

#include <cstdlib>
#include <new>

namespace dumfr {

FinderBlocks::~FinderBlocks() {
    for (const Block& b : blocks_) {
        std::free(b.memory);
    }
}

void* FinderBlocks::Take(size_t size) {
    Block* best = nullptr;
    for (Block& b : blocks_) {
        if (!b.used && b.size >= size && (best == nullptr || b.size < best->size)) {
            best = &b;
        }
    }
    if (best == nullptr) {
        if (blocks_.size() >= kKept) {
            DropLargestFree();
        }
        void* memory = std::malloc(size > 0 ? size : 1);
        if (memory == nullptr) {
            return nullptr;
        }
        try {
            blocks_.push_back({memory, size, false});
        } catch (const std::bad_alloc&) {
            std::free(memory);
            return nullptr;
        }
        best = &blocks_.back();
    }
    best->used = true;
    return best->memory;
}

int FinderBlocks::Give(void* memory) {
    for (Block& b : blocks_) {
        if (b.memory == memory) {
            b.used = false;
            return 1;
        }
    }
    std::free(memory);
    return 1;
}

void FinderBlocks::DropLargestFree() {
    auto largest = blocks_.end();
    for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
        if (!it->used && (largest == blocks_.end() || it->size > largest->size)) {
            largest = it;
        }
    }
    if (largest != blocks_.end()) {
        std::free(largest->memory);
        blocks_.erase(largest);
    }
}

}  // namespace dumfr
