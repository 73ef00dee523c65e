#pragma once
// The running program: the window, the core's state, the dispatch of every event to the
// operation that serves it, and the way out.

#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/settings_file.h"
#include "filelist/file_list_state.h"
#include "generator/generator_state.h"
#include "support/documents.h"
#include "support/help_worker.h"
#include "support/update_check.h"

class QEventLoop;

namespace dumfr {

class AboutWindow;
class Dialogs;
class FileListModel;
class MainWindow;
class WindowPorts;

// Settings of the build and of the platform.
struct ProgramConfig {
    std::string programDirectory;  // native, with a trailing separator
    std::string listSaveFolder;    // start of the save-list requester; programDirectory if empty
    std::string updateUrl;
    std::string homepage;
    std::string authorLine;  // UTF-8
};

class Program : public QObject {
    Q_OBJECT

  public:
    // Builds the window from the settings and shows the standard status line. Message boxes
    // and requesters open through `dialogs`, which must outlive the program.
    Program(const Settings& settings, ProgramConfig config, Dialogs& dialogs);
    ~Program() override;

    MainWindow& Window() { return *window_; }
    WindowPorts& Ports() { return *ports_; }
    FileListState& List() { return list_; }
    GeneratorState& Generator() { return gen_; }
    const ProgramConfig& Config() const { return config_; }

    void MenuDispatch(int item);
    void GadgetDispatch(int gadget);

    // Writes the settings from the live window, deletes a help page left behind, ends.
    void EndProgram();

    // How the process ends: by default the event loop ends with exit code 0 as soon as the
    // handler that asked returns (nothing else is dispatched meanwhile). Tests record it.
    void SetExitHandler(std::function<void()> handler);
    // The web client of the update check.
    void SetDownload(std::unique_ptr<Download> download);

    // The About window while it is open, else null.
    AboutWindow* OpenAbout() const { return about_; }
    bool Ended() const { return ended_; }
    // How long a shown help page stays before it is deleted.
    void SetHelpPageLifetime(std::chrono::milliseconds lifetime) { helpPageLifetime_ = lifetime; }

    std::string HelpPagePath() const;
    std::string UpdateCopyPath() const;

    // Opens the help page that a help worker wrote, with the desktop's program for it; tells
    // the user when there is none.
    void OpenHelpPage(const std::string& nativePath);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Every entry point of the window goes through here; the packing controls follow the
    // insert mode after each.
    void OnMenu(int item);
    void OnGadget(int gadget);
    void OnDrop(const QStringList& nativePaths);
    void OnClose();
    void OnRemoveKey();
    void RemoveSelectedRow();
    void AfterEvent();
    // While a long operation runs the window stays painted but no command starts.
    template <typename Operation>
    void RunLong(Operation&& operation);
    // Runs a command; running out of memory in it ends in a message box, not in an abort.
    template <typename Handler>
    void Guarded(Handler&& handler);
    // After the end, and while the About window runs its own loop, no menu choice, drop, close
    // request or key reaches an operation.
    bool CommandsSuspended() const;

    void ShowAbout();
    void ShowHelp();
    void CheckUpdates();
    void Generate();

    ProgramConfig config_;
    FileListState list_;
    GeneratorState gen_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<WindowPorts> ports_;
    std::unique_ptr<FileListModel> model_;
    std::unique_ptr<Download> download_;
    std::function<void()> exit_;
    AboutWindow* about_ = nullptr;
    QEventLoop* aboutLoop_ = nullptr;
    std::optional<DialogTemplates> templates_;
    std::chrono::milliseconds helpPageLifetime_ = kHelpPageLifetime;
    bool ended_ = false;
    bool quitRequested_ = false;
};

}  // namespace dumfr
