// The chores the run hands over wait, at most so many of each kind, until a worker does them;
// once stopped nothing more is taken, and what waits is still done.

#include "generator/deferred_chores.h"

#include <gtest/gtest.h>

#include <memory>

namespace dumfr::testing {
namespace {

TEST(DeferredChores, TakesUpToItsLimitUntilStoppedAndDoesWhatWaits) {
    DeferredChores chores(2);
    const auto held = std::make_shared<int>(7);
    EXPECT_FALSE(chores.pending());
    EXPECT_TRUE(chores.Free(held));
    EXPECT_TRUE(chores.Free(held));
    EXPECT_FALSE(chores.Free(held)) << "beyond the limit the caller does it";
    EXPECT_TRUE(chores.pending());
    EXPECT_EQ(chores.waiting(), 2u);
    EXPECT_EQ(held.use_count(), 3);
    chores.DoAll();
    EXPECT_FALSE(chores.pending());
    EXPECT_EQ(held.use_count(), 1);

    EXPECT_TRUE(chores.Free(held));
    chores.Stop();
    EXPECT_FALSE(chores.Free(held));
    EXPECT_FALSE(chores.Close(sys::kNoFile));
    EXPECT_EQ(chores.waiting(), 1u);
    chores.DoAll();
    EXPECT_EQ(held.use_count(), 1);
}

}  // namespace
}  // namespace dumfr::testing
