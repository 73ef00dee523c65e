// The window's ports for a terminal: no events but an interrupt, the core's reports in English
// on stderr, a progress bar when stderr is a terminal.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/ports.h"
#include "base/run_report.h"
#include "cli/generate_options.h"

namespace dumfr {

// Set by the SIGINT and SIGTERM handlers.
extern std::atomic<bool> g_interrupted;

// What the run is doing, so an interrupt becomes the click that stops it.
enum class RunPhase { kCollecting, kGenerating };

class TerminalPorts final : public Shell, public Controls, public RunReport {
  public:
    explicit TerminalPorts(const GenerateOptions& options);

    RunPhase phase = RunPhase::kCollecting;
    int failures = 0;
    std::optional<RunSummary> summary;

    // Ends the bar's line so the next text starts at the left.
    void ClearBar();

    // --- RunReport ---
    void Tell(const Report& report) override;
    void FileStep(const FileProgress& step) override;
    void CheckStep(const CheckProgress&) override {}
    void Finished(const RunSummary& summary) override;

    // --- Shell ---
    void ShowStatus(const std::string&, int progress) override { SetProgress(progress); }
    void SetStatusText(const std::string&) override {}
    void SetProgress(int progress) override;
    Event TakeEvent() override;
    void MessageOk(const std::string& title, const std::string& text) override;
    bool MessageYesNo(const std::string& title, const std::string& text) override;
    std::vector<std::string> OpenFilesRequester(const std::string&, const std::string&,
                                                const std::string&, bool) override {
        return {};
    }
    std::string SaveFileRequester(const std::string&, const std::string&,
                                  const std::string&) override {
        return options_.output;
    }
    std::string FolderRequester(const std::string&, const std::string&) override { return {}; }
    bool OpenWithDefaultProgram(const std::string&) override { return false; }
    void EndProgramNow() override {}
    void ScrollListToRow(int) override {}

    // --- Controls ---
    bool IsChecked(int gadget) const override { return Lookup(checks_, gadget); }
    void SetChecked(int gadget, bool checked) override { checks_[gadget] = checked; }
    bool IsMenuChecked(int item) const override { return Lookup(menu_, item); }
    void SetMenuChecked(int item, bool checked) override { menu_[item] = checked; }
    int PackLevel() const override { return options_.level; }
    std::string ButtonText(int gadget) const;
    void SetButtonText(int gadget, const std::string& text) override { captions_[gadget] = text; }
    int SelectedRow() const override { return -1; }

  private:
    static bool Lookup(const std::map<int, bool>& m, int key) {
        auto it = m.find(key);
        return it != m.end() && it->second;
    }
    void Draw();

    const GenerateOptions& options_;
    bool bar_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
    std::optional<FileProgress> step_;
    int progress_ = 0;
    std::map<int, bool> checks_;
    std::map<int, bool> menu_;
    std::map<int, std::string> captions_;
};

}  // namespace dumfr
