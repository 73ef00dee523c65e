#include "app/window_ports.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QThread>
#include <QUrl>

#include "app/dialog_seams.h"
#include "app/main_window.h"
#include "base/ids.h"
#include "base/text_codec.h"

namespace dumfr {

namespace {

constexpr qint64 kPumpIntervalMs = 16;
constexpr size_t kMaxCapturedEvents = 256;

// The only events a long operation's poll may act on: its stop click, the folder scan's
// click and a close request. Other polls drop them, but none may lose them.
bool WatchedByPolls(const Event& event) {
    return event.kind == EventKind::Close || event.IsGadget(ButtonStart) ||
           event.IsGadget(ButtonCheck) || event.IsGadget(ButtonAddFolder);
}

// Messages pair line feed and carriage return the other way round; a Qt label would show the
// stray carriage return, so it goes for display.
QString DisplayText(const std::string& cp1252) {
    QString text = FromCoreText(cp1252);
    text.remove(QLatin1Char('\r'));
    return text;
}

bool IsWebAddress(const std::string& text) {
    return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
}

}  // namespace

QString FromCoreText(const std::string& cp1252) {
    const std::string utf8 = Cp1252ToUtf8(cp1252);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToCoreText(const QString& text) {
    return Utf8ToCp1252ForDisplay(text.toUtf8().toStdString());
}

QString FromNative(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToNative(const QString& text) {
    return text.toUtf8().toStdString();
}

QString QtFilter(const std::string& pattern) {
    const QStringList pieces = FromCoreText(pattern).split(QLatin1Char('|'));
    if (pieces.size() < 2) {
        const QString only = pieces.value(0);
        return only == QLatin1String("*.*") || only.isEmpty() ? QString() : only;
    }
    QStringList filters;
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
        const QString& description = pieces[i];
        const QString wildcard =
            pieces[i + 1] == QLatin1String("*.*") ? QStringLiteral("*") : pieces[i + 1];
        // A description that already names its pattern in brackets serves as the filter.
        filters << (description.contains(QLatin1Char('('))
                        ? description
                        : description + QStringLiteral(" (") + wildcard + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

WindowPorts::WindowPorts(MainWindow& window) : window_(window) {}

void WindowPorts::Pump() {
    if (sincePump_.isValid() && sincePump_.elapsed() < kPumpIntervalMs) {
        return;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    sincePump_.start();
}

void WindowPorts::ShowStatus(const std::string& text, int progress) {
    SetStatusText(text);
    SetProgress(progress);
    Pump();
    // What this takes is only painted; a watched click waits for the poll that wants it.
    std::erase_if(captured_, [](const Event& e) { return !WatchedByPolls(e); });
}

void WindowPorts::SetStatusText(const std::string& text) {
    window_.SetStatusText(FromCoreText(text));
}

void WindowPorts::SetProgress(int progress) {
    // A repaint of the bar costs far more than a comparison.
    if (window_.Progress()->value() != progress) {
        window_.Progress()->setValue(progress);
    }
}

Event WindowPorts::TakeEvent() {
    Pump();
    if (captured_.empty()) {
        return Event{};
    }
    const Event event = captured_.front();
    captured_.pop_front();
    return event;
}

void WindowPorts::MessageOk(const std::string& title, const std::string& text) {
    if (seams::Armed()) {
        seams::RecordMessage(FromCoreText(title), FromCoreText(text), false);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, FromCoreText(title), DisplayText(text), QMessageBox::Ok,
                    &window_);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void WindowPorts::MessageOkNaming(const std::string& title,
                                  const std::vector<MessagePiece>& pieces) {
    // Names appear as the file system has them, whatever Windows-1252 can hold.
    QString text;
    for (const MessagePiece& piece : pieces) {
        text += piece.native ? FromNative(piece.text) : DisplayText(piece.text);
    }
    if (seams::Armed()) {
        seams::RecordMessage(FromCoreText(title), text, false);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, FromCoreText(title), text, QMessageBox::Ok, &window_);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool WindowPorts::MessageYesNo(const std::string& title, const std::string& text) {
    if (seams::Armed()) {
        seams::RecordMessage(FromCoreText(title), FromCoreText(text), true);
        return seams::TakeAnswer();
    }
    QMessageBox box(QMessageBox::NoIcon, FromCoreText(title), DisplayText(text),
                    QMessageBox::Yes | QMessageBox::No, &window_);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Yes;
}

std::vector<std::string> WindowPorts::OpenFilesRequester(const std::string& title,
                                                         const std::string& startPath,
                                                         const std::string& pattern,
                                                         bool multiple) {
    QStringList names;
    if (seams::Armed()) {
        seams::TakeFileNames(&names);
    } else if (multiple) {
        names = QFileDialog::getOpenFileNames(&window_, FromCoreText(title), FromNative(startPath),
                                              QtFilter(pattern));
    } else {
        const QString name = QFileDialog::getOpenFileName(&window_, FromCoreText(title),
                                                          FromNative(startPath), QtFilter(pattern));
        if (!name.isEmpty()) {
            names << name;
        }
    }
    std::vector<std::string> result;
    for (const QString& name : names) {
        if (!name.isEmpty()) {
            result.push_back(ToNative(name));
        }
    }
    return result;
}

std::string WindowPorts::SaveFileRequester(const std::string& title, const std::string& startPath,
                                           const std::string& pattern) {
    QString name;
    if (seams::Armed()) {
        QStringList names;
        seams::TakeFileNames(&names);
        name = names.value(0);
    } else {
        // The program asks for the replacement itself where it matters.
        name = QFileDialog::getSaveFileName(&window_, FromCoreText(title), FromNative(startPath),
                                            QtFilter(pattern), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }
    return ToNative(name);
}

std::string WindowPorts::FolderRequester(const std::string& title, const std::string& startPath) {
    QString name;
    if (seams::Armed()) {
        QStringList names;
        seams::TakeFileNames(&names);
        name = names.value(0);
    } else {
        name =
            QFileDialog::getExistingDirectory(&window_, FromCoreText(title), FromNative(startPath));
    }
    while (name.size() > 1 && name.endsWith(QLatin1Char('/'))) {
        name.chop(1);
    }
    return ToNative(name);
}

bool WindowPorts::OpenWithDefaultProgram(const std::string& documentOrAddress) {
    const QUrl url = IsWebAddress(documentOrAddress)
                         ? QUrl(FromNative(documentOrAddress), QUrl::StrictMode)
                         : QUrl::fromLocalFile(FromNative(documentOrAddress));
    if (!url.isValid()) {
        return false;
    }
    // The help worker asks from its own thread; the desktop is asked from the window's.
    if (QThread::currentThread() != window_.thread()) {
        QMetaObject::invokeMethod(
            &window_, [url] { QDesktopServices::openUrl(url); }, Qt::QueuedConnection);
        return true;
    }
    return QDesktopServices::openUrl(url);
}

void WindowPorts::EndProgramNow() {
    if (endNow_) {
        endNow_();
    }
}

void WindowPorts::ScrollListToRow(int row) {
    // The row goes to about 180 pixels below the top of the view, the rows before it above.
    QTableView* list = window_.List();
    if (row < 0 || row >= list->model()->rowCount()) {
        return;
    }
    const int rowTop = row * list->verticalHeader()->defaultSectionSize();
    const int headerHeight = list->horizontalHeader()->height();
    list->verticalScrollBar()->setValue(std::max(0, rowTop + headerHeight - 180));
    list->horizontalScrollBar()->setValue(0);
}

bool WindowPorts::IsChecked(int gadget) const {
    QCheckBox* check = window_.Check(gadget);
    return check != nullptr && check->isChecked();
}

void WindowPorts::SetChecked(int gadget, bool checked) {
    if (QCheckBox* check = window_.Check(gadget)) {
        check->setChecked(checked);
    }
}

bool WindowPorts::IsMenuChecked(int menuItem) const {
    return window_.MenuItem(menuItem)->isChecked();
}

void WindowPorts::SetMenuChecked(int menuItem, bool checked) {
    window_.MenuItem(menuItem)->setChecked(checked);
}

int WindowPorts::PackLevel() const {
    return window_.PackLevelBar()->value();
}

std::string WindowPorts::ButtonText(int gadget) const {
    return ToCoreText(window_.ButtonCaption(gadget));
}

void WindowPorts::SetButtonText(int gadget, const std::string& text) {
    window_.SetButtonCaption(gadget, FromCoreText(text));
}

int WindowPorts::SelectedRow() const {
    const QModelIndexList rows = window_.List()->selectionModel()
                                     ? window_.List()->selectionModel()->selectedRows()
                                     : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void WindowPorts::BeginLongOperation() {
    if (depth_++ == 0) {
        captured_.clear();
        sincePump_.invalidate();
    }
}

void WindowPorts::EndLongOperation() {
    if (--depth_ == 0) {
        // Clicks left over from the run were meant for it, not for what comes next.
        captured_.clear();
    }
}

void WindowPorts::Capture(Event event) {
    if (captured_.size() < kMaxCapturedEvents || WatchedByPolls(event)) {
        captured_.push_back(event);
    }
}

}  // namespace dumfr
