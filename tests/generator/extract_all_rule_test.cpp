// The extraction dialog calls Extract_All: the window's check boxes and the tool's options
// both keep the procedure in while the dialog is chosen.
#include <gtest/gtest.h>

#include "base/ids.h"
#include "fakes/fake_controls.h"
#include "generator/generation_run.h"

namespace dumfr::testing {
namespace {

TEST(ExtractAllRule, FollowsTheDialog) {
    const struct {
        int changed;
        bool dialog;
        bool extractAllBefore;
        bool extractAllAfter;
    } cases[] = {
        {CheckExtractAll, true, false, true},    // can't be cleared while the dialog is on
        {CheckExtractAll, false, false, false},  // without the dialog it clears
        {CheckExtractAll, false, true, true},
        {CheckDialog, true, false, true},      // ticking the dialog ticks it
        {CheckDialog, false, false, true},     // and so does clearing the dialog
        {CheckDeleteAll, true, false, false},  // other boxes leave it alone
    };
    for (const auto& c : cases) {
        FakeControls controls;
        controls.checks[CheckDialog] = c.dialog;
        controls.checks[CheckExtractAll] = c.extractAllBefore;
        KeepExtractAllForTheDialog(c.changed, controls);
        EXPECT_EQ(controls.IsChecked(CheckExtractAll), c.extractAllAfter)
            << c.changed << " " << c.dialog << " " << c.extractAllBefore;
        EXPECT_EQ(controls.IsChecked(CheckDialog), c.dialog);
    }
}

}  // namespace
}  // namespace dumfr::testing
