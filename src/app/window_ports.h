#pragma once
// The window's side of the core's ports: status bar, progress bar, event polls, dialogs and
// the live option values.

#include <QElapsedTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/text_conversion.h"
#include "base/ports.h"

namespace dumfr {

class Dialogs;
class EventCapture;
class MainWindow;

class WindowPorts : public Shell, public Controls {
  public:
    // Message boxes and requesters open through `dialogs`; the polls take what `events` kept.
    WindowPorts(MainWindow& window, Dialogs& dialogs, EventCapture& events);

    // --- Shell ---
    void ShowStatus(const std::string& text, int progress) override;
    void SetStatusText(const std::string& text) override;
    void SetProgress(int progress) override;
    Event TakeEvent() override;
    void MessageOk(const std::string& title, const std::string& text) override;
    bool MessageYesNo(const std::string& title, const std::string& text) override;
    void MessageOkNaming(const std::string& title,
                         const std::vector<MessagePiece>& pieces) override;
    std::vector<std::string> OpenFilesRequester(const std::string& title,
                                                const std::string& startPath,
                                                const std::string& pattern, bool multiple) override;
    std::string SaveFileRequester(const std::string& title, const std::string& startPath,
                                  const std::string& pattern) override;
    std::string FolderRequester(const std::string& title, const std::string& startPath) override;
    bool OpenWithDefaultProgram(const std::string& documentOrAddress) override;
    void EndProgramNow() override;
    void ScrollListToRow(int row) override;

    // --- Controls ---
    bool IsChecked(int gadget) const override;
    void SetChecked(int gadget, bool checked) override;
    bool IsMenuChecked(int menuItem) const override;
    void SetMenuChecked(int menuItem, bool checked) override;
    int PackLevel() const override;
    void SetButtonText(int gadget, const std::string& text) override;
    int SelectedRow() const override;

    // --- long operations ---
    // While one runs, the window's events are not dispatched but kept here for its polls.
    void BeginLongOperation();
    void EndLongOperation();
    bool LongOperationRunning() const;
    void Capture(Event event);

    // What EndProgramNow does; the program ends the process here.
    void SetEndNowHandler(std::function<void()> handler) { endNow_ = std::move(handler); }

  private:
    // Lets the toolkit paint and deliver input, at most once every few milliseconds: a round
    // of event processing costs far more than the work between two polls.
    void Pump();

    MainWindow& window_;
    Dialogs& dialogs_;
    EventCapture& events_;
    QElapsedTimer sincePump_;
    // The run of long operations the last pump was in.
    uint64_t pumpedInRun_ = 0;
    std::function<void()> endNow_;
};

}  // namespace dumfr
