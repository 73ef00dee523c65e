#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>

#include "generator/backfile.h"
#include "generator/random_generator.h"

namespace dumfr {

// A file's block id, drawn at the start of its turn.
inline int32_t DrawBlockId(RandomGenerator& random) {
    return static_cast<int32_t>(random.Next(2147483647u));
}

// The draws of the program's generator in one file's turn, in the order the run makes them:
// first the block id, drawn again while it repeats an earlier block's; then, when the file's
// packed stream goes through a backfile, the first number of the backfile's name. The run
// draws through here in every turn, and the backfile orders made ahead foresee a later turn's
// number with Foresee, which takes the same steps on a copy of the generator: a change to the
// draws holds for both, and the orders made ahead stay the ones the run takes.
class TurnDraws {
  public:
    explicit TurnDraws(RandomGenerator& random) : random_(random) {}

    // The first draw: a block id that `taken` does not refuse. `taken(id)` tells whether an
    // earlier block has the id, and otherwise counts it as this turn's.
    template <typename Taken>
    int32_t BlockId(Taken&& taken) {
        int32_t id = DrawBlockId(random_);
        while (taken(id)) {
            id = DrawBlockId(random_);
        }
        return id;
    }
    // The second, only in a turn whose packed stream goes through a backfile.
    uint32_t BackfileNumber() { return DrawBackfileNumber(random_); }

    // A later turn, foreseen: moves `ahead` past the turn's draws, the block id (refused as
    // BlockId's `taken` says) and, when `backfile`, the backfile's number. Gives that number;
    // `before`, when given, gets where the generator stood when it was drawn.
    template <typename Taken>
    static uint32_t Foresee(RandomGenerator& ahead, bool backfile, Taken&& taken,
                            std::optional<RandomGenerator>* before = nullptr) {
        TurnDraws turn(ahead);
        turn.BlockId(taken);
        if (!backfile) {
            return 0;
        }
        if (before != nullptr) {
            before->emplace(ahead);
        }
        return turn.BackfileNumber();
    }

  private:
    RandomGenerator& random_;
};

// A block id no earlier block of the run has (`used` holds theirs and gets this one): two
// blocks of one id would not compile. Drawn again only when it repeats, so that every source
// without a repeat stays as it was.
inline int32_t DrawUnusedBlockId(RandomGenerator& random, std::unordered_set<int32_t>& used) {
    return TurnDraws(random).BlockId([&used](int32_t id) { return !used.insert(id).second; });
}

}  // namespace dumfr
