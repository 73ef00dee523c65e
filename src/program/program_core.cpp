#include "program/program_core.h"

#include <new>

#include "base/file_system.h"
#include "base/ids.h"
#include "filelist/adding.h"
#include "filelist/entries.h"
#include "filelist/list_check.h"
#include "filelist/list_file.h"
#include "generator/generation_run.h"

namespace dumfr {

namespace {

constexpr char kUpdateCopyName[] = "UpdateDUMFR.txt";

// Hands the page a help worker wrote to the window's thread, which alone may ask the desktop
// and tell the user. The program may be gone by the time the page arrives, and then nothing
// is opened.
class HelpPageOpener final : public DocumentOpener {
  public:
    HelpPageOpener(std::weak_ptr<ProgramCore*> program, FrontEnd::Poster post)
        : program_(std::move(program)), post_(std::move(post)) {}

    void Open(const std::string& nativePath) override {
        post_([program = program_, nativePath] {
            if (const std::shared_ptr<ProgramCore*> alive = program.lock()) {
                (*alive)->OpenHelpPage(nativePath);
            }
        });
    }

  private:
    // Made on the window's thread and only copied on the worker's; the count it shares with
    // the program is atomic.
    const std::weak_ptr<ProgramCore*> program_;
    const FrontEnd::Poster post_;
};

// The update check waits for its download like a long operation: nothing the user does in
// the meantime starts a command.
class WindowDownload : public Download {
  public:
    WindowDownload(Download& inner, EventCapture& events) : inner_(inner), events_(events) {}
    bool Fetch(const std::string& url, const std::string& localPath) override {
        events_.Begin();
        struct EndOnExit {
            EventCapture& events;
            ~EndOnExit() { events.End(); }
        } end{events_};
        return inner_.Fetch(url, localPath);
    }

  private:
    Download& inner_;
    EventCapture& events_;
};

// Without a web client every check fails as a download that did not arrive.
class NoDownload final : public Download {
  public:
    bool Fetch(const std::string& /*url*/, const std::string& /*localPath*/) override {
        return false;
    }
};

}  // namespace

bool IsRemoveKey(const KeyPress& key) {
    if (key.otherModifiers) {
        return false;
    }
    if (key.key == KeyPress::Key::Delete) {
        return true;
    }
    return key.keypad && (key.key == KeyPress::Key::Period || key.key == KeyPress::Key::Comma);
}

std::string CompressCaption(int level) {
    return " Dateien komprimieren  Stufe: " + std::to_string(level);
}

ProgramCore::ProgramCore(ProgramConfig config, Shell& shell, Controls& controls, FrontEnd& window,
                         EventCapture& events)
    : config_(std::move(config)),
      shell_(shell),
      controls_(controls),
      window_(window),
      events_(events),
      download_(std::make_unique<NoDownload>()),
      self_(std::make_shared<ProgramCore*>(this)) {
    // The list holds Windows-1252 paths; a folder without such a form gives no start folder.
    list_.ListSaveFolder = ToCorePath(config_.listSaveFolder.empty() ? config_.programDirectory
                                                                     : config_.listSaveFolder)
                               .value_or(std::string());
    templates_ = PrepareDialogTemplates();
    if (templates_->pb39) {
        gen_.dialog39 = templates_->pb39->bytes();
    }
    if (templates_->pb400) {
        gen_.dialog400 = templates_->pb400->bytes();
    }
}

ProgramCore::~ProgramCore() = default;

void ProgramCore::Start() {
    window_.UpdateLevelLabel();
    SyncCompressionControls();
    window_.Show();
    RunLong([&] { RefreshStatusLine(list_, shell_); });
}

std::string ProgramCore::HelpPagePath() const {
    return config_.programDirectory + kHelpPageName;
}

std::string ProgramCore::UpdateCopyPath() const {
    return config_.programDirectory + kUpdateCopyName;
}

bool ProgramCore::CommandsSuspended() const {
    return ended_ || aboutOpen_;
}

template <typename Operation>
void ProgramCore::RunLong(Operation&& operation) {
    events_.Begin();
    struct EndOnExit {
        EventCapture& events;
        ~EndOnExit() { events.End(); }
    } end{events_};
    operation();
}

template <typename Handler>
void ProgramCore::Guarded(Handler&& handler) {
    // Memory can run out in any command; what the command held is released on the way here,
    // and the window returns to idle with a message instead of ending.
    try {
        handler();
    } catch (const std::bad_alloc&) {
        controls_.SetButtonText(ButtonStart, kCaptionStart);
        controls_.SetButtonText(ButtonCheck, kCaptionCheck);
        shell_.MessageOk("Fehler", kNotEnoughMemory);
    }
}

void ProgramCore::OnMenu(int item) {
    if (events_.Running()) {
        events_.Capture(Event{EventKind::Menu, item});
        return;
    }
    if (CommandsSuspended()) {
        return;
    }
    Guarded([&] { MenuDispatch(item); });
    AfterEvent();
}

void ProgramCore::OnGadget(int gadget) {
    if (events_.Running() || (aboutOpen_ && !ended_)) {
        // No command starts now, but what belongs to a control's own state still follows it:
        // the level caption, and the tick that the extraction dialog needs (a source whose
        // dialog lacks its Extract_All would not compile).
        if (gadget == ScrollPackLevel) {
            window_.UpdateLevelLabel();
        }
        KeepExtractAllForTheDialog(gadget, controls_);
        if (events_.Running()) {
            events_.Capture(Event{EventKind::Gadget, gadget});
        } else {
            // Any control ends the About window; its own action is not carried out.
            window_.EndAbout();
        }
        return;
    }
    if (ended_) {
        return;
    }
    Guarded([&] { GadgetDispatch(gadget); });
    AfterEvent();
}

void ProgramCore::OnDrop(const std::vector<std::string>& nativePaths) {
    if (events_.Running()) {
        events_.Capture(Event{EventKind::Drop, -1});
        return;
    }
    if (CommandsSuspended()) {
        return;
    }
    Guarded([&] { RunLong([&] { AddDroppedPaths(list_, shell_, controls_, nativePaths); }); });
    AfterEvent();
}

void ProgramCore::OnClose() {
    if (events_.Running()) {
        events_.Capture(Event{EventKind::Close, -1});
        return;
    }
    if (CommandsSuspended()) {
        return;
    }
    quitRequested_ = true;
    AfterEvent();
}

bool ProgramCore::OnKey(const KeyPress& key) {
    if (!IsRemoveKey(key)) {
        return false;
    }
    // One press removes one row; a held key does not go on removing.
    if (!key.autoRepeat && !events_.Running() && !CommandsSuspended()) {
        OnRemoveKey();
    }
    return true;
}

void ProgramCore::OnRemoveKey() {
    Guarded([&] { RemoveSelectedRow(); });
    AfterEvent();
}

void ProgramCore::RemoveSelectedRow() {
    // The new status line lets the window paint; what it takes starts nothing.
    RunLong([&] { RemoveSelectedEntry(list_, shell_, controls_); });
    // The list view would select the row that moved up into the removed one's place, and a
    // second Delete would then remove a row the user never chose.
    window_.ClearListSelection();
}

void ProgramCore::AfterEvent() {
    if (ended_) {
        return;
    }
    SyncCompressionControls();
    if (quitRequested_) {
        EndProgram();
    }
}

void ProgramCore::SyncCompressionControls() {
    const bool dataSection = controls_.IsMenuChecked(MenuInsertDataSection);
    window_.SetCompressionEnabled(dataSection);
    if (!dataSection) {
        controls_.SetChecked(CheckCompress, false);
    }
}

void ProgramCore::MenuDispatch(int item) {
    switch (item) {
        case MenuAddFile:
            RunLong([&] { AddFiles(list_, shell_); });
            break;
        case MenuAddFolder:
            RunLong([&] { AddFolder(list_, shell_, controls_); });
            break;
        case MenuSaveList:
            RunLong([&] { SaveList(list_, shell_); });
            break;
        case MenuLoadList:
            RunLong([&] { LoadList(list_, shell_); });
            break;
        case MenuCreateSource:
            Generate();
            break;
        case MenuExit:
            EndProgram();
            break;
        case MenuDialect39:
        case MenuDialect400:
            controls_.SetMenuChecked(MenuDialect39, item == MenuDialect39);
            controls_.SetMenuChecked(MenuDialect400, item == MenuDialect400);
            break;
        case MenuInsertDataSection:
        case MenuInsertIncludeBinary:
            controls_.SetMenuChecked(MenuInsertDataSection, item == MenuInsertDataSection);
            controls_.SetMenuChecked(MenuInsertIncludeBinary, item == MenuInsertIncludeBinary);
            break;
        case MenuHelp:
            ShowHelp();
            break;
        case MenuCheckUpdates:
            CheckUpdates();
            break;
        case MenuAbout:
            ShowAbout();
            break;
        default:
            break;
    }
}

void ProgramCore::GadgetDispatch(int gadget) {
    switch (gadget) {
        case ButtonAddFile:
            RunLong([&] { AddFiles(list_, shell_); });
            break;
        case ButtonRemoveFile:
            RemoveSelectedRow();
            break;
        case ButtonExit:
            EndProgram();
            break;
        case ButtonStart:
            Generate();
            break;
        case ButtonClearList:
            RunLong([&] { ClearEntries(list_, shell_); });
            break;
        case ButtonCheck:
            RunLong([&] { CheckList(list_, shell_, controls_); });
            break;
        case CheckExtractAll:
        case CheckDialog:
            KeepExtractAllForTheDialog(gadget, controls_);
            break;
        case ButtonAddFolder:
            RunLong([&] { AddFolder(list_, shell_, controls_); });
            break;
        case ScrollPackLevel:
            window_.UpdateLevelLabel();
            break;
        case ButtonSaveList:
            RunLong([&] { SaveList(list_, shell_); });
            break;
        case ButtonLoadList:
            RunLong([&] { LoadList(list_, shell_); });
            break;
        default:
            break;
    }
}

void ProgramCore::Generate() {
    gen_.packWorkers = DefaultPackWorkers();
    RunLong([&] { GenerateSource(list_, shell_, controls_, gen_); });
}

void ProgramCore::ShowAbout() {
    aboutOpen_ = true;
    struct CloseOnExit {
        bool& open;
        ~CloseOnExit() { open = false; }
    } close{aboutOpen_};
    window_.RunAbout();
}

void ProgramCore::CheckUpdates() {
    WindowDownload download(*download_, events_);
    CheckForUpdate(download, shell_, {config_.updateUrl, UpdateCopyPath(), config_.homepage});
}

void ProgramCore::ShowHelp() {
    StartHelpWorker(std::make_shared<HelpPageOpener>(self_, window_.WindowThreadPoster()),
                    config_.programDirectory, helpPageLifetime_);
}

void ProgramCore::OpenHelpPage(const std::string& nativePath) {
    if (ended_) {
        return;
    }
    if (!shell_.OpenWithDefaultProgram(nativePath)) {
        shell_.MessageOk(kHelpNotOpenedTitle, kHelpNotOpenedText);
    }
}

void ProgramCore::EndNow() {
    ended_ = true;
    window_.Hide();
    window_.Exit();
}

void ProgramCore::EndProgram() {
    if (ended_) {
        return;
    }
    window_.SaveSettings();
    RemoveHelpPage(config_.programDirectory);
    ended_ = true;
    window_.Hide();
    window_.Exit();
}

}  // namespace dumfr
