#include "app/program.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

#include <new>
#include <vector>

#include "app/about_window.h"
#include "app/file_list_model.h"
#include "app/http_download.h"
#include "app/main_window.h"
#include "app/window_ports.h"
#include "base/file_system.h"
#include "base/ids.h"
#include "filelist/adding.h"
#include "filelist/entries.h"
#include "filelist/list_check.h"
#include "filelist/list_file.h"
#include "generator/generation_run.h"
#include "support/documents.h"
#include "support/help_worker.h"

namespace dumfr {

namespace {

constexpr char kUpdateCopyName[] = "UpdateDUMFR.txt";

// Delete, the keypad's Delete and the keypad's decimal key (a point or a comma by layout)
// remove the selected row; no other key does.
bool IsRemoveKey(const QKeyEvent& key) {
    const Qt::KeyboardModifiers others =
        key.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (others != Qt::NoModifier) {
        return false;
    }
    if (key.key() == Qt::Key_Delete) {
        return true;
    }
    return (key.modifiers() & Qt::KeypadModifier) &&
           (key.key() == Qt::Key_Period || key.key() == Qt::Key_Comma);
}

// Hands the page a help worker wrote to the window's thread, which alone may ask the desktop
// and tell the user. The application lives as long as the process; the program may be gone
// by the time the page arrives, and then nothing is opened.
class HelpPageOpener final : public DocumentOpener {
  public:
    explicit HelpPageOpener(Program* program) : program_(program) {}

    void Open(const std::string& nativePath) override {
        QMetaObject::invokeMethod(
            qApp,
            [program = program_, nativePath] {
                if (program) {
                    program->OpenHelpPage(nativePath);
                }
            },
            Qt::QueuedConnection);
    }

  private:
    // Made and read on the window's thread; a copy on the worker's thread touches only the
    // guard it shares with the program, which is counted atomically.
    const QPointer<Program> program_;
};

// The update check waits for its download like a long operation: nothing the user does in
// the meantime starts a command.
class WindowDownload : public Download {
  public:
    WindowDownload(Download& inner, WindowPorts& ports) : inner_(inner), ports_(ports) {}
    bool Fetch(const std::string& url, const std::string& localPath) override {
        ports_.BeginLongOperation();
        struct EndOnExit {
            WindowPorts& ports;
            ~EndOnExit() { ports.EndLongOperation(); }
        } end{ports_};
        return inner_.Fetch(url, localPath);
    }

  private:
    Download& inner_;
    WindowPorts& ports_;
};

}  // namespace

Program::Program(const Settings& settings, ProgramConfig config, Dialogs& dialogs)
    : config_(std::move(config)),
      window_(std::make_unique<MainWindow>(settings)),
      ports_(std::make_unique<WindowPorts>(*window_, dialogs)),
      model_(std::make_unique<FileListModel>(list_.rows)),
      download_(std::make_unique<HttpDownload>()),
      exit_([] { QCoreApplication::exit(0); }) {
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
    window_->SetListModel(model_.get());
    ports_->SetEndNowHandler([this] {
        ended_ = true;
        window_->hide();
        exit_();
    });

    connect(window_.get(), &MainWindow::MenuChosen, this, &Program::OnMenu);
    connect(window_.get(), &MainWindow::GadgetUsed, this, &Program::OnGadget);
    connect(window_.get(), &MainWindow::PathsDropped, this, &Program::OnDrop);
    connect(window_.get(), &MainWindow::CloseRequested, this, &Program::OnClose);
    qApp->installEventFilter(this);

    window_->UpdateLevelLabel();
    window_->SyncCompressionControls();
    window_->show();
    RunLong([&] { RefreshStatusLine(list_, *ports_); });
}

Program::~Program() {
    qApp->removeEventFilter(this);
    window_->List()->setModel(nullptr);
}

void Program::SetExitHandler(std::function<void()> handler) {
    exit_ = std::move(handler);
}

void Program::SetDownload(std::unique_ptr<Download> download) {
    download_ = std::move(download);
}

std::string Program::HelpPagePath() const {
    return config_.programDirectory + kHelpPageName;
}

std::string Program::UpdateCopyPath() const {
    return config_.programDirectory + kUpdateCopyName;
}

bool Program::CommandsSuspended() const {
    return ended_ || about_ != nullptr;
}

template <typename Operation>
void Program::RunLong(Operation&& operation) {
    ports_->BeginLongOperation();
    struct EndOnExit {
        WindowPorts& ports;
        ~EndOnExit() { ports.EndLongOperation(); }
    } end{*ports_};
    operation();
}

template <typename Handler>
void Program::Guarded(Handler&& handler) {
    // Memory can run out in any command; what the command held is released on the way here,
    // and the window returns to idle with a message instead of ending.
    try {
        handler();
    } catch (const std::bad_alloc&) {
        ports_->SetButtonText(ButtonStart, kCaptionStart);
        ports_->SetButtonText(ButtonCheck, kCaptionCheck);
        ports_->MessageOk("Fehler", kNotEnoughMemory);
    }
}

void Program::OnMenu(int item) {
    if (ports_->LongOperationRunning()) {
        ports_->Capture(Event{EventKind::Menu, item});
        return;
    }
    if (CommandsSuspended()) {
        return;
    }
    Guarded([&] { MenuDispatch(item); });
    AfterEvent();
}

void Program::OnGadget(int gadget) {
    if (ports_->LongOperationRunning() || (aboutLoop_ != nullptr && !ended_)) {
        // No command starts now, but what belongs to a control's own state still follows it:
        // the level caption, and the tick that the extraction dialog needs (a source whose
        // dialog lacks its Extract_All would not compile).
        if (gadget == ScrollPackLevel) {
            window_->UpdateLevelLabel();
        }
        KeepExtractAllForTheDialog(gadget, *ports_);
        if (ports_->LongOperationRunning()) {
            ports_->Capture(Event{EventKind::Gadget, gadget});
        } else {
            // Any control ends the About window; its own action is not carried out.
            aboutLoop_->quit();
        }
        return;
    }
    if (ended_) {
        return;
    }
    Guarded([&] { GadgetDispatch(gadget); });
    AfterEvent();
}

void Program::OnDrop(const QStringList& nativePaths) {
    if (ports_->LongOperationRunning()) {
        ports_->Capture(Event{EventKind::Drop, -1});
        return;
    }
    if (CommandsSuspended()) {
        return;
    }
    Guarded([&] {
        std::vector<std::string> paths;
        paths.reserve(static_cast<size_t>(nativePaths.size()));
        for (const QString& path : nativePaths) {
            paths.push_back(ToNative(path));
        }
        RunLong([&] { AddDroppedPaths(list_, *ports_, *ports_, paths); });
    });
    AfterEvent();
}

void Program::OnClose() {
    if (ports_->LongOperationRunning()) {
        ports_->Capture(Event{EventKind::Close, -1});
        return;
    }
    if (CommandsSuspended()) {
        return;
    }
    quitRequested_ = true;
    AfterEvent();
}

void Program::OnRemoveKey() {
    Guarded([&] { RemoveSelectedRow(); });
    AfterEvent();
}

void Program::RemoveSelectedRow() {
    // The new status line lets the window paint; what it takes starts nothing.
    RunLong([&] { RemoveSelectedEntry(list_, *ports_, *ports_); });
    // The list view would select the row that moved up into the removed one's place, and a
    // second Delete would then remove a row the user never chose.
    window_->List()->clearSelection();
    window_->List()->setCurrentIndex(QModelIndex());
}

void Program::AfterEvent() {
    if (ended_) {
        return;
    }
    window_->SyncCompressionControls();
    if (quitRequested_) {
        EndProgram();
    }
}

bool Program::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != window_.get()) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!IsRemoveKey(*key)) {
        return false;
    }
    // One press removes one row; a held key does not go on removing.
    if (!key->isAutoRepeat() && !ports_->LongOperationRunning() && !CommandsSuspended()) {
        OnRemoveKey();
    }
    return true;
}

void Program::MenuDispatch(int item) {
    switch (item) {
        case MenuAddFile:
            RunLong([&] { AddFiles(list_, *ports_); });
            break;
        case MenuAddFolder:
            RunLong([&] { AddFolder(list_, *ports_, *ports_); });
            break;
        case MenuSaveList:
            RunLong([&] { SaveList(list_, *ports_); });
            break;
        case MenuLoadList:
            RunLong([&] { LoadList(list_, *ports_); });
            break;
        case MenuCreateSource:
            Generate();
            break;
        case MenuExit:
            EndProgram();
            break;
        case MenuDialect39:
        case MenuDialect400:
            ports_->SetMenuChecked(MenuDialect39, item == MenuDialect39);
            ports_->SetMenuChecked(MenuDialect400, item == MenuDialect400);
            break;
        case MenuInsertDataSection:
        case MenuInsertIncludeBinary:
            ports_->SetMenuChecked(MenuInsertDataSection, item == MenuInsertDataSection);
            ports_->SetMenuChecked(MenuInsertIncludeBinary, item == MenuInsertIncludeBinary);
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

void Program::GadgetDispatch(int gadget) {
    switch (gadget) {
        case ButtonAddFile:
            RunLong([&] { AddFiles(list_, *ports_); });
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
            RunLong([&] { ClearEntries(list_, *ports_); });
            break;
        case ButtonCheck:
            RunLong([&] { CheckList(list_, *ports_, *ports_); });
            break;
        case CheckExtractAll:
        case CheckDialog:
            KeepExtractAllForTheDialog(gadget, *ports_);
            break;
        case ButtonAddFolder:
            RunLong([&] { AddFolder(list_, *ports_, *ports_); });
            break;
        case ScrollPackLevel:
            window_->UpdateLevelLabel();
            break;
        case ButtonSaveList:
            RunLong([&] { SaveList(list_, *ports_); });
            break;
        case ButtonLoadList:
            RunLong([&] { LoadList(list_, *ports_); });
            break;
        default:
            break;
    }
}

void Program::Generate() {
    gen_.packWorkers = DefaultPackWorkers();
    RunLong([&] { GenerateSource(list_, *ports_, *ports_, gen_); });
}

void Program::ShowAbout() {
    AboutWindow about(QString::fromStdString(config_.authorLine),
                      QString::fromStdString(HostName(config_.homepage)));
    QEventLoop loop;
    connect(about.OkButton(), &QPushButton::clicked, &loop, &QEventLoop::quit);
    about_ = &about;
    aboutLoop_ = &loop;
    about.show();
    loop.exec();
    aboutLoop_ = nullptr;
    about_ = nullptr;
}

void Program::CheckUpdates() {
    WindowDownload download(*download_, *ports_);
    CheckForUpdate(download, *ports_, {config_.updateUrl, UpdateCopyPath(), config_.homepage});
}

void Program::ShowHelp() {
    StartHelpWorker(std::make_shared<HelpPageOpener>(this), config_.programDirectory,
                    helpPageLifetime_);
}

void Program::OpenHelpPage(const std::string& nativePath) {
    if (ended_) {
        return;
    }
    if (!ports_->OpenWithDefaultProgram(nativePath)) {
        ports_->MessageOk(kHelpNotOpenedTitle, kHelpNotOpenedText);
    }
}

void Program::EndProgram() {
    if (ended_) {
        return;
    }
    SaveSettings(window_->CurrentSettings());
    RemoveHelpPage(config_.programDirectory);
    ended_ = true;
    window_->hide();
    exit_();
}

}  // namespace dumfr
