#pragma once

#include <cstddef>
#include <vector>

namespace dumfr {

// The match finder's tables of one worker, kept from one packing to the next: taking them
// from the heap anew for every small file costs more than packing it, and with many threads
// the memory given back and taken again makes every core wait for the others. They are handed
// out again as they are, not cleared: the finder clears what it reads, which is why PackBuffer
// gives it plain heap blocks too.
class FinderBlocks {
  public:
    FinderBlocks() = default;
    FinderBlocks(const FinderBlocks&) = delete;
    FinderBlocks& operator=(const FinderBlocks&) = delete;
    ~FinderBlocks();

    // A block of at least `size` bytes, or nullptr.
    void* Take(size_t size);
    // Takes back a block Take gave.
    int Give(void* memory);

  private:
    // Blocks kept at most; beyond that the largest free one goes.
    static constexpr size_t kKept = 8;

    struct Block {
        void* memory;
        size_t size;
        bool used;
    };

    void DropLargestFree();

    std::vector<Block> blocks_;
};

}  // namespace dumfr
