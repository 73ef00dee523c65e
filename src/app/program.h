#pragma once
// The running program in its Qt window: the program core, and what translates between Qt's
// events and the core's entry points.

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/settings_file.h"
#include "filelist/file_list_state.h"
#include "generator/generator_state.h"
#include "program/event_capture.h"
#include "program/program_core.h"

class QEventLoop;

namespace dumfr {

class AboutWindow;
class Dialogs;
class FileListModel;
class MainWindow;
class WindowPorts;

class Program : public QObject, private FrontEnd {
    Q_OBJECT

  public:
    // Builds the window from the settings and shows the standard status line. Message boxes
    // and requesters open through `dialogs`, which must outlive the program.
    Program(const Settings& settings, ProgramConfig config, Dialogs& dialogs);
    ~Program() override;

    MainWindow& Window() { return *window_; }
    WindowPorts& Ports() { return *ports_; }
    ProgramCore& Core() { return *core_; }
    FileListState& List() { return core_->List(); }
    GeneratorState& Generator() { return core_->Generator(); }
    const ProgramConfig& Config() const { return core_->Config(); }

    void MenuDispatch(int item) { core_->MenuDispatch(item); }
    void GadgetDispatch(int gadget) { core_->GadgetDispatch(gadget); }

    // Writes the settings from the live window, deletes a help page left behind, ends.
    void EndProgram() { core_->EndProgram(); }

    // How the process ends: by default the event loop ends with exit code 0 as soon as the
    // handler that asked returns (nothing else is dispatched meanwhile). Tests record it.
    void SetExitHandler(std::function<void()> handler);
    // The web client of the update check.
    void SetDownload(std::unique_ptr<Download> download);

    // The About window while it is open, else null.
    AboutWindow* OpenAbout() const { return about_; }
    bool Ended() const { return core_->Ended(); }
    // How long a shown help page stays before it is deleted.
    void SetHelpPageLifetime(std::chrono::milliseconds lifetime) {
        core_->SetHelpPageLifetime(lifetime);
    }

    std::string HelpPagePath() const { return core_->HelpPagePath(); }
    std::string UpdateCopyPath() const { return core_->UpdateCopyPath(); }

    // Opens the help page that a help worker wrote, with the desktop's program for it; tells
    // the user when there is none.
    void OpenHelpPage(const std::string& nativePath) { core_->OpenHelpPage(nativePath); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // --- FrontEnd ---
    void Show() override;
    void Hide() override;
    void Exit() override;
    void SaveSettings() override;
    void UpdateLevelLabel() override;
    void SetCompressionEnabled(bool enabled) override;
    void ClearListSelection() override;
    void RunAbout() override;
    void EndAbout() override;
    Poster WindowThreadPoster() const override;

    EventCapture events_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<WindowPorts> ports_;
    std::unique_ptr<ProgramCore> core_;
    std::unique_ptr<FileListModel> model_;
    std::function<void()> exit_;
    AboutWindow* about_ = nullptr;
    QEventLoop* aboutLoop_ = nullptr;
};

}  // namespace dumfr
