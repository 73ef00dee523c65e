// The draws of a file's turn foreseen from a copy of the generator are the ones the run then
// makes, with or without a backfile, and when a block id repeats an earlier one.

#include "generator/turn_draws.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

namespace dumfr::testing {
namespace {

TEST(TurnDraws, ForeseenNumbersAreTheOnesTheRunDraws) {
    struct Case {
        const char* name;
        std::vector<bool> backfiles;  // per turn: whether its stream goes through a backfile
        bool repeatFirstId;           // the first turn's first block id is an earlier block's
    };
    const Case cases[] = {
        {"every turn with a backfile", {true, true, true}, false},
        {"turns without one between", {false, true, false, true}, false},
        {"none", {false, false}, false},
        {"a block id that repeats", {true, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RandomGenerator run(2024);
        std::unordered_set<int32_t> used;
        if (c.repeatFirstId) {
            RandomGenerator peek = run;
            used.insert(DrawBlockId(peek));
        }
        // Foreseen first, on a copy, the ids drawn ahead counting as taken too.
        RandomGenerator ahead = run;
        std::unordered_set<int32_t> foreseenIds = used;
        const auto takenAhead = [&foreseenIds](int32_t id) {
            return !foreseenIds.insert(id).second;
        };
        std::vector<uint32_t> numbers;
        std::vector<std::optional<RandomGenerator>> befores;
        for (const bool backfile : c.backfiles) {
            std::optional<RandomGenerator> before;
            numbers.push_back(TurnDraws::Foresee(ahead, backfile, takenAhead, &before));
            EXPECT_EQ(before.has_value(), backfile);
            befores.push_back(before);
        }
        // Then the run's turns.
        for (size_t i = 0; i < c.backfiles.size(); ++i) {
            TurnDraws turn(run);
            turn.BlockId([&used](int32_t id) { return !used.insert(id).second; });
            if (c.backfiles[i]) {
                ASSERT_TRUE(befores[i]);
                EXPECT_TRUE(run == *befores[i]) << i;
                EXPECT_EQ(turn.BackfileNumber(), numbers[i]) << i;
            }
        }
        EXPECT_TRUE(run == ahead);
    }
}

}  // namespace
}  // namespace dumfr::testing
