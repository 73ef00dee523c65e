// The program's dispatch and event policy, driven through its entry points with scripted ports
// and a recording front-end.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/ids.h"
#include "fakes/fake_controls.h"
#include "fakes/fake_shell.h"
#include "filelist/temp_folder.h"
#include "program/event_capture.h"
#include "program/program_core.h"

namespace dumfr::testing {
namespace {

// Stands in for the windows: calls are counted and have no other effect, so a test can tell "once"
// from "twice" and can see that something did not happen.
class RecordingFrontEnd : public FrontEnd {
  public:
    void Show() override { ++shows; }
    void Hide() override { ++hides; }
    void Exit() override { ++exits; }
    void SaveSettings() override { ++settingsSaved; }
    void UpdateLevelLabel() override { ++levelLabels; }
    void SetCompressionEnabled(bool enabled) override { compressionEnabled = enabled; }
    void ClearListSelection() override { ++selectionsCleared; }
    // The hook runs before RunAbout returns, so events sent from it reach the core while its call
    // to open the window is still in progress, as they would during a modal window.
    void RunAbout() override {
        ++aboutRuns;
        if (whileAboutOpen) {
            whileAboutOpen();
        }
    }
    void EndAbout() override { ++aboutEnds; }
    // The poster holds its own share of the queue, not a pointer to this object, so it stays
    // usable after the front-end is gone. Posted tasks are only stored; no test here runs them.
    Poster WindowThreadPoster() const override {
        return [tasks = tasks](std::function<void()> task) { tasks->push_back(std::move(task)); };
    }

    int shows = 0, hides = 0, exits = 0, settingsSaved = 0, levelLabels = 0;
    int selectionsCleared = 0, aboutRuns = 0, aboutEnds = 0;
    bool compressionEnabled = true;
    std::function<void()> whileAboutOpen;
    std::shared_ptr<std::deque<std::function<void()>>> tasks =
        std::make_shared<std::deque<std::function<void()>>>();
};

// The core works on the fakes of the fixture, so a test drives it through its On... methods and
// then reads the result from shell, controls, window and events.
class ProgramCoreTest : public ::testing::Test {
  protected:
    // Called by the test itself and not by SetUp, so that a test of EventCapture alone can do
    // without a core. The update address points to the local machine, which keeps the tests off
    // the network.
    ProgramCore& Start() {
        ProgramConfig config;
        config.programDirectory = folder_.path() + "/";
        config.updateUrl = "http://127.0.0.1:9/Update/Datenumformer.txt";
        config.homepage = "https://datenumformer.example/";
        core_ = std::make_unique<ProgramCore>(config, shell, controls, window, events);
        core_->Start();
        return *core_;
    }
    // Makes a real, non-empty file and returns its path, since dropped names are expected to
    // exist.
    std::string File(const std::string& name) { return folder_.File(name, "bytes of " + name); }

    TempFolder folder_;
    FakeShell shell;
    FakeControls controls;
    RecordingFrontEnd window;
    EventCapture events;
    // Declared last and therefore destroyed first, while the fakes that were passed to it still
    // exist.
    std::unique_ptr<ProgramCore> core_;
};

// The braces of a key press read: the key, whether it is on the keypad, whether a modifier is
// held, and whether the press is a repeat of a key kept down.
struct KeyCase {
    const char* name;
    KeyPress press;
    bool removes;
};

class RemoveKeyTest : public ::testing::TestWithParam<KeyCase> {};

// Delete counts from either place, point and comma only from the keypad, where the key layout
// decides which of them the decimal key gives. A modifier rules out all of them.
TEST_P(RemoveKeyTest, OnlyDeleteAndTheKeypadsDecimalKeyRemove) {
    EXPECT_EQ(IsRemoveKey(GetParam().press), GetParam().removes);
}

using K = KeyPress::Key;
// ShiftDelete and ControlKeypadPoint set the same flag, as the press does not tell which modifier
// it was. The lambda makes the case's name part of the test's name.
INSTANTIATE_TEST_SUITE_P(
    Keys, RemoveKeyTest,
    ::testing::Values(KeyCase{"Delete", {K::Delete, false, false, false}, true},
                      KeyCase{"KeypadDelete", {K::Delete, true, false, false}, true},
                      KeyCase{"KeypadPoint", {K::Period, true, false, false}, true},
                      KeyCase{"KeypadComma", {K::Comma, true, false, false}, true},
                      KeyCase{"MainPoint", {K::Period, false, false, false}, false},
                      KeyCase{"MainComma", {K::Comma, false, false, false}, false},
                      KeyCase{"ShiftDelete", {K::Delete, false, true, false}, false},
                      KeyCase{"ControlKeypadPoint", {K::Period, true, true, false}, false},
                      KeyCase{"Letter", {K::Other, false, false, false}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramCoreTest, StartsWithTheLevelCaptionTheCompressionRuleAndTheStatusLine) {
    Start();
    EXPECT_EQ(window.shows, 1);
    EXPECT_EQ(window.levelLabels, 1);
    EXPECT_TRUE(window.compressionEnabled);
    // Only the first five characters are compared, so what follows "Ready" is free to change.
    EXPECT_EQ(shell.statusText.substr(0, 5), "Ready");
    EXPECT_FALSE(events.Running());
    EXPECT_EQ(CompressCaption(7), " Dateien komprimieren  Stufe: 7");
}

TEST_F(ProgramCoreTest, WhileAnOperationRunsEventsAreKeptForItsPollsNotDispatched) {
    ProgramCore& core = Start();
    // The core was given this same EventCapture, so beginning a run here is how it learns that an
    // operation is in progress.
    events.Begin();
    core.OnMenu(MenuExit);
    core.OnGadget(ButtonClearList);
    core.OnDrop({File("a.txt")});
    core.OnClose();
    EXPECT_TRUE(core.OnKey({K::Delete, false, false, false})) << "the key is still the program's";
    EXPECT_FALSE(core.Ended());
    EXPECT_EQ(window.settingsSaved, 0);
    EXPECT_EQ(core.List().rows.Count(), 0);
    // Events without a control of their own have the id -1. The key press is not in the list: the
    // core answers that it took the key, but it keeps no event for it, and so the fifth Take below
    // finds nothing.
    const std::vector<Event> expected = {{EventKind::Menu, MenuExit},
                                         {EventKind::Gadget, ButtonClearList},
                                         {EventKind::Drop, -1},
                                         {EventKind::Close, -1}};
    for (const Event& want : expected) {
        const Event got = events.Take();
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.id, want.id);
    }
    EXPECT_EQ(events.Take().kind, EventKind::None);
    events.End();
    EXPECT_FALSE(core.Ended()) << "a close kept for a poll does not end the program later";
}

// 10,002 events go in. The click on ButtonStart must be kept although the queue is long full,
// since a running operation polls for it; the later click on ButtonExit may be lost and is.
TEST_F(ProgramCoreTest, KeptEventsAreBoundedButAPollsClickIsNeverLost) {
    events.Begin();
    for (int i = 0; i < 10000; ++i) {
        events.Capture(Event{EventKind::Other, -1});
    }
    events.Capture(Event{EventKind::Gadget, ButtonStart});
    events.Capture(Event{EventKind::Gadget, ButtonExit});
    int kept = 0;
    bool sawStop = false;
    // Take gives an event of kind None once the queue is empty, which ends the loop.
    for (Event e = events.Take(); e.kind != EventKind::None; e = events.Take()) {
        ++kept;
        sawStop = sawStop || e.IsGadget(ButtonStart);
        EXPECT_FALSE(e.IsGadget(ButtonExit));
    }
    EXPECT_LE(kept, 257);
    EXPECT_TRUE(sawStop);

    // A status update drops all but the watched ones; nested runs keep them until the outer end.
    events.Begin();
    events.Capture(Event{EventKind::Gadget, ButtonExit});
    events.Capture(Event{EventKind::Close, -1});
    events.DropUnwatched();
    // This ends only the inner run. The Begin at the top of the test is still open, so the Close
    // that survived DropUnwatched can still be taken.
    events.End();
    EXPECT_EQ(events.Take().kind, EventKind::Close);
    // Nobody takes this click before the outer End, which has to discard it; otherwise the next
    // operation would find a click meant for this one.
    events.Capture(Event{EventKind::Gadget, ButtonCheck});
    events.End();
    EXPECT_FALSE(events.Running());
    EXPECT_EQ(events.Take().kind, EventKind::None) << "leftovers of a run go with it";
}

// Choosing one entry of a pair must also clear the other's mark. IncludeBinary only names a file
// and holds no data to pack, so it disables compression and clears its tick; going back enables
// the control but leaves the tick to the user.
TEST_F(ProgramCoreTest, MenuPairsKeepOneCheckMarkAndIncludeBinaryTurnsPackingOff) {
    ProgramCore& core = Start();
    core.OnMenu(MenuDialect39);
    EXPECT_TRUE(controls.IsMenuChecked(MenuDialect39));
    EXPECT_FALSE(controls.IsMenuChecked(MenuDialect400));
    core.OnMenu(MenuInsertIncludeBinary);
    EXPECT_FALSE(controls.IsMenuChecked(MenuInsertDataSection));
    EXPECT_FALSE(window.compressionEnabled);
    EXPECT_FALSE(controls.IsChecked(CheckCompress));
    core.OnMenu(MenuInsertDataSection);
    EXPECT_TRUE(window.compressionEnabled);
    EXPECT_FALSE(controls.IsChecked(CheckCompress)) << "the tick does not come back by itself";
}

// Ending happens once: events that arrive after the first close, whether close, menu or button,
// must not save the settings or call Exit again.
TEST_F(ProgramCoreTest, CloseEndsOnceWithTheSettingsWritten) {
    ProgramCore& core = Start();
    core.OnClose();
    EXPECT_TRUE(core.Ended());
    EXPECT_EQ(window.settingsSaved, 1);
    EXPECT_EQ(window.hides, 1);
    EXPECT_EQ(window.exits, 1);
    core.OnClose();
    core.OnMenu(MenuExit);
    core.OnGadget(ButtonExit);
    EXPECT_EQ(window.settingsSaved, 1);
    EXPECT_EQ(window.exits, 1);
}

TEST_F(ProgramCoreTest, EndNowEndsWithoutWritingTheSettings) {
    ProgramCore& core = Start();
    core.EndNow();
    EXPECT_TRUE(core.Ended());
    EXPECT_EQ(window.settingsSaved, 0);
    EXPECT_EQ(window.exits, 1);
}

TEST_F(ProgramCoreTest, WhileTheAboutWindowIsOpenAControlEndsItAndNothingElseStarts) {
    ProgramCore& core = Start();
    // This runs inside OnMenu(MenuAbout) below. Exit, close, drop and key are swallowed, and the
    // key is still reported as taken. The button click leads to the single EndAbout, and the
    // action of the button itself is not carried out.
    window.whileAboutOpen = [&] {
        EXPECT_TRUE(core.AboutOpen());
        core.OnMenu(MenuExit);
        core.OnClose();
        core.OnDrop({File("b.txt")});
        EXPECT_TRUE(core.OnKey({K::Delete, false, false, false}));
        core.OnGadget(ButtonClearList);
    };
    core.OnMenu(MenuAbout);
    EXPECT_FALSE(core.AboutOpen());
    EXPECT_EQ(window.aboutRuns, 1);
    EXPECT_EQ(window.aboutEnds, 1);
    EXPECT_FALSE(core.Ended());
    EXPECT_EQ(core.List().rows.Count(), 0);
}

TEST_F(ProgramCoreTest, DroppedFilesJoinTheListInTheOrderOfTheDrop) {
    ProgramCore& core = Start();
    // The order z, a, m is neither ascending nor descending, so a list that sorted its rows would
    // fail.
    const std::vector<std::string> dropped = {File("z.txt"), File("a.txt"), File("m.txt")};
    core.OnDrop(dropped);
    ASSERT_EQ(core.List().rows.Count(), 3);
    // The cell is searched for the bare file name in the core's encoding. The folder's length plus
    // one for the separator is cut off the converted path, which leaves "z.txt" for row 0.
    for (int row = 0; row < 3; ++row) {
        EXPECT_NE(
            core.List().rows.CellText(row, 1).find(ToCorePath(dropped[static_cast<size_t>(row)])
                                                       .value_or("?")
                                                       .substr(folder_.path().size() + 1)),
            std::string::npos)
            << row;
    }
}

TEST_F(ProgramCoreTest, RemoveKeyRemovesTheSelectedRowOncePerPress) {
    ProgramCore& core = Start();
    core.OnDrop({File("a.txt"), File("b.txt")});
    controls.selectedRow = 0;
    // The last flag marks a repeat. The key is reported as taken, so nobody else acts on it, but
    // both rows stay.
    EXPECT_TRUE(core.OnKey({K::Delete, false, false, true}));
    EXPECT_EQ(core.List().rows.Count(), 2) << "a held key does not go on removing";
    EXPECT_TRUE(core.OnKey({K::Period, true, false, false}));
    EXPECT_EQ(core.List().rows.Count(), 1);
    EXPECT_EQ(window.selectionsCleared, 1);
    // The point of the main keyboard is not the program's key: the answer is false, so the press
    // stays available to others.
    EXPECT_FALSE(core.OnKey({K::Period, false, false, false}));
    EXPECT_EQ(core.List().rows.Count(), 1);
}

}  // namespace
}  // namespace dumfr::testing
