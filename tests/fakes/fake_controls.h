/*
 * Keeps the state of the window's controls in plain maps, so code written against Controls runs
 * without a window. Tests set or read the public members directly, while the code under test goes
 * through the overrides. Both work on the same data.
 */
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/ids.h"
#include "base/ports.h"

namespace dumfr::testing {

// Controls with the window's start-up state (default settings) and a log of caption changes.
class FakeControls : public Controls {
  public:
    FakeControls() {
        checks = {{CheckExtractAll, true},
                  {CheckDeleteAll, false},
                  {CheckCompress, true},
                  {CheckSubfolders, false},
                  {CheckDialog, true}};
        menuChecks = {{MenuDialect39, false},
                      {MenuDialect400, true},
                      {MenuInsertDataSection, true},
                      {MenuInsertIncludeBinary, false}};
        captions = {{ButtonStart, kCaptionStart}, {ButtonCheck, kCaptionCheck}};
    }

    // A gadget without an entry reads as unchecked; the lookup uses find, so asking adds no entry.
    bool IsChecked(int gadget) const override {
        auto it = checks.find(gadget);
        return it != checks.end() && it->second;
    }
    void SetChecked(int gadget, bool checked) override { checks[gadget] = checked; }
    bool IsMenuChecked(int menuItem) const override {
        auto it = menuChecks.find(menuItem);
        return it != menuChecks.end() && it->second;
    }
    // Changes this one item only. Setting one dialect does not clear the other, so the caller must
    // do both.
    void SetMenuChecked(int menuItem, bool checked) override { menuChecks[menuItem] = checked; }
    int PackLevel() const override { return packLevel; }
    std::string ButtonText(int gadget) const {
        auto it = captions.find(gadget);
        return it == captions.end() ? std::string() : it->second;
    }
    // Logged even when the text is the same as before, so the log shows calls and not just
    // changes.
    void SetButtonText(int gadget, const std::string& text) override {
        captions[gadget] = text;
        captionLog.emplace_back(gadget, text);
    }
    int SelectedRow() const override { return selectedRow; }

    std::map<int, bool> checks;
    std::map<int, bool> menuChecks;
    std::map<int, std::string> captions;
    std::vector<std::pair<int, std::string>> captionLog;
    int packLevel = 10;
    int selectedRow = -1;
};

}  // namespace dumfr::testing
