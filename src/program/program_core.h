#pragma once
// The running program without its toolkit: the core's state, the dispatch of every event of
// the window to the operation that serves it, what waits while a long operation runs, and the
// way out. A front-end translates its toolkit's events into the calls here and carries out
// what the program asks of its window through Shell, Controls and FrontEnd.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ports.h"
#include "filelist/file_list_state.h"
#include "generator/generator_state.h"
#include "program/event_capture.h"
#include "support/documents.h"
#include "support/help_worker.h"
#include "support/update_check.h"

namespace dumfr {

// Settings of the build and of the platform.
struct ProgramConfig {
    std::string programDirectory;  // native, with a trailing separator
    std::string listSaveFolder;    // start of the save-list requester; programDirectory if empty
    std::string updateUrl;
    std::string homepage;
    std::string authorLine;  // UTF-8
};

// What the program asks of its window beyond the ports.
class FrontEnd {
  public:
    virtual ~FrontEnd() = default;

    virtual void Show() = 0;
    virtual void Hide() = 0;
    // Ends the event loop with exit code 0 once the handler that asked returns.
    virtual void Exit() = 0;
    // Writes the settings file from the live window.
    virtual void SaveSettings() = 0;
    // CheckCompress shows CompressCaption of the level control's position.
    virtual void UpdateLevelLabel() = 0;
    // The compress check box and the level control take input or not.
    virtual void SetCompressionEnabled(bool enabled) = 0;
    // No row of the list is selected or current.
    virtual void ClearListSelection() = 0;
    // Shows the About window and returns when it ends (its OK button, or EndAbout).
    virtual void RunAbout() = 0;
    virtual void EndAbout() = 0;
    // Something that runs a task on the window's thread after what is being handled now. It
    // is called from other threads and may be called after the front-end is gone.
    using Poster = std::function<void(std::function<void()>)>;
    virtual Poster WindowThreadPoster() const = 0;
};

// A key pressed in the main window, as far as the program cares.
struct KeyPress {
    enum class Key { Delete, Period, Comma, Other };
    Key key = Key::Other;
    bool keypad = false;
    bool otherModifiers = false;  // Shift, Control, Alt or the like held down
    bool autoRepeat = false;
};

// Delete, the keypad's Delete and the keypad's decimal key (a point or a comma by layout)
// remove the selected row; no other key does.
bool IsRemoveKey(const KeyPress& key);

// " Dateien komprimieren  Stufe: " and the level (UTF-8).
std::string CompressCaption(int level);

class ProgramCore {
  public:
    ProgramCore(ProgramConfig config, Shell& shell, Controls& controls, FrontEnd& window,
                EventCapture& events);
    ~ProgramCore();
    ProgramCore(const ProgramCore&) = delete;
    ProgramCore& operator=(const ProgramCore&) = delete;

    // Brings the controls in line with the settings, shows the window and the status line.
    void Start();

    // --- entry points of the window ---
    void OnMenu(int item);
    void OnGadget(int gadget);
    // Native paths in the order the drop gave them.
    void OnDrop(const std::vector<std::string>& nativePaths);
    void OnClose();
    // True when the key is the program's and must not reach the control that has the focus.
    bool OnKey(const KeyPress& key);
    // Opens the help page that a help worker wrote, with the desktop's program for it; tells
    // the user when there is none.
    void OpenHelpPage(const std::string& nativePath);
    // Ends the process at once (Shell::EndProgramNow).
    void EndNow();

    void MenuDispatch(int item);
    void GadgetDispatch(int gadget);
    // Writes the settings from the live window, deletes a help page left behind, ends.
    void EndProgram();

    FileListState& List() { return list_; }
    GeneratorState& Generator() { return gen_; }
    const ProgramConfig& Config() const { return config_; }
    bool Ended() const { return ended_; }
    bool AboutOpen() const { return aboutOpen_; }
    std::string HelpPagePath() const;
    std::string UpdateCopyPath() const;

    // The web client of the update check.
    void SetDownload(std::unique_ptr<Download> download) { download_ = std::move(download); }
    // How long a shown help page stays before it is deleted.
    void SetHelpPageLifetime(std::chrono::milliseconds lifetime) { helpPageLifetime_ = lifetime; }

  private:
    void OnRemoveKey();
    void RemoveSelectedRow();
    // The packing controls follow the insert mode after every event; a close request asked for
    // meanwhile ends the program now.
    void AfterEvent();
    // Packing is offered only while files go in as DataSection.
    void SyncCompressionControls();
    // While a long operation runs the window stays painted but no command starts.
    template <typename Operation>
    void RunLong(Operation&& operation);
    // Runs a command; running out of memory in it ends in a message box, not in an abort.
    template <typename Handler>
    void Guarded(Handler&& handler);
    // After the end, and while the About window is open, no menu choice, drop, close request
    // or key reaches an operation.
    bool CommandsSuspended() const;

    void ShowAbout();
    void ShowHelp();
    void CheckUpdates();
    void Generate();

    ProgramConfig config_;
    Shell& shell_;
    Controls& controls_;
    FrontEnd& window_;
    EventCapture& events_;
    FileListState list_;
    GeneratorState gen_;
    std::unique_ptr<Download> download_;
    std::optional<DialogTemplates> templates_;
    std::chrono::milliseconds helpPageLifetime_ = kHelpPageLifetime;
    // A help page may arrive from its worker after the program is gone; it then finds this
    // expired.
    std::shared_ptr<ProgramCore*> self_;
    bool ended_ = false;
    bool quitRequested_ = false;
    bool aboutOpen_ = false;
};

}  // namespace dumfr
