/*
 * Joins the window, the ports and the program core and passes calls both ways. Window signals, and
 * key presses caught by an application-wide filter, go in to core_; the core acts back through the
 * FrontEnd overrides and WindowPorts, which shares events_ with it. The constructor makes these
 * connections before it calls Start.
 */
#include "app/program.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>

#include <vector>

#include "app/about_window.h"
#include "app/file_list_model.h"
#include "app/http_download.h"
#include "app/main_window.h"
#include "app/text_conversion.h"
#include "app/window_ports.h"
#include "support/update_check.h"

namespace dumfr {

namespace {

KeyPress KeyOf(const QKeyEvent& key) {
    KeyPress press;
    switch (key.key()) {
        case Qt::Key_Delete:
            press.key = KeyPress::Key::Delete;
            break;
        case Qt::Key_Period:
            press.key = KeyPress::Key::Period;
            break;
        case Qt::Key_Comma:
            press.key = KeyPress::Key::Comma;
            break;
        default:
            break;
    }
    press.keypad = (key.modifiers() & Qt::KeypadModifier) != 0;
    // Keypad and group switch are left out: Delete on the keypad gives keypad true and this false,
    // Ctrl+Delete gives this true.
    press.otherModifiers =
        (key.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier)) != Qt::NoModifier;
    press.autoRepeat = key.isAutoRepeat();
    return press;
}

}  // namespace

// Members initialise in the header's order, so events_, window_ and ports_ exist before core_
// takes them. FrontEnd is a private base, so the cast is made here, where it is accessible.
Program::Program(const Settings& settings, ProgramConfig config, Dialogs& dialogs)
    : window_(std::make_unique<MainWindow>(settings)),
      ports_(std::make_unique<WindowPorts>(*window_, dialogs, events_)),
      core_(std::make_unique<ProgramCore>(std::move(config), *ports_, *ports_,
                                          static_cast<FrontEnd&>(*this), events_)),
      model_(std::make_unique<FileListModel>(core_->List().rows)),
      exit_([] { QCoreApplication::exit(0); }) {
    core_->SetDownload(std::make_unique<HttpDownload>());
    window_->SetListModel(model_.get());
    ports_->SetEndNowHandler([this] { core_->EndNow(); });

    connect(window_.get(), &MainWindow::MenuChosen, this,
            [this](int item) { core_->OnMenu(item); });
    connect(window_.get(), &MainWindow::GadgetUsed, this,
            [this](int gadget) { core_->OnGadget(gadget); });
    connect(window_.get(), &MainWindow::PathsDropped, this, [this](const QStringList& paths) {
        std::vector<std::string> native;
        native.reserve(static_cast<size_t>(paths.size()));
        for (const QString& path : paths) {
            native.push_back(ToNative(path));
        }
        core_->OnDrop(native);
    });
    connect(window_.get(), &MainWindow::CloseRequested, this, [this] { core_->OnClose(); });
    qApp->installEventFilter(this);
    core_->Start();
}

// Members are destroyed in reverse order, model_ before window_, so the view lets go of the model
// first.
Program::~Program() {
    qApp->removeEventFilter(this);
    window_->List()->setModel(nullptr);
}

void Program::SetExitHandler(std::function<void()> handler) {
    exit_ = std::move(handler);
}

void Program::SetDownload(std::unique_ptr<Download> download) {
    core_->SetDownload(std::move(download));
}

bool Program::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys for another top-level window, or for an object that is no widget, go on unchanged.
    if (widget == nullptr || widget->window() != window_.get()) {
        return false;
    }
    // True from the core stops the event before the widget gets it.
    return core_->OnKey(KeyOf(*static_cast<QKeyEvent*>(event)));
}

void Program::Show() {
    window_->show();
}

void Program::Hide() {
    window_->hide();
}

void Program::Exit() {
    exit_();
}

void Program::SaveSettings() {
    // Unqualified, the name would find this member, not the free function.
    dumfr::SaveSettings(window_->CurrentSettings());
}

void Program::UpdateLevelLabel() {
    window_->UpdateLevelLabel();
}

void Program::SetCompressionEnabled(bool enabled) {
    window_->SetCompressionEnabled(enabled);
}

void Program::ClearListSelection() {
    window_->List()->clearSelection();
    window_->List()->setCurrentIndex(QModelIndex());
}

void Program::RunAbout() {
    AboutWindow about(QString::fromStdString(core_->Config().authorLine),
                      QString::fromStdString(HostName(core_->Config().homepage)));
    // The nested loop keeps dispatching events while this call waits, so EndAbout can be reached
    // meanwhile.
    QEventLoop loop;
    connect(about.OkButton(), &QPushButton::clicked, &loop, &QEventLoop::quit);
    about_ = &about;
    aboutLoop_ = &loop;
    about.show();
    loop.exec();
    // Both point to locals of this function; once null, a later EndAbout does nothing.
    aboutLoop_ = nullptr;
    about_ = nullptr;
}

void Program::EndAbout() {
    if (aboutLoop_ != nullptr) {
        aboutLoop_->quit();
    }
}

FrontEnd::Poster Program::WindowThreadPoster() const {
    // The application lives as long as the process.
    return [](std::function<void()> task) {
        // Queued even from the window's own thread: the task runs when the event loop takes it,
        // not inside this call.
        QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
    };
}

}  // namespace dumfr
