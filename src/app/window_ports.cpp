#include "app/window_ports.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QUrl>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "base/ids.h"
#include "program/event_capture.h"
#include "program/shown_text.h"

namespace dumfr {

namespace {

constexpr qint64 kPumpIntervalMs = 16;

bool IsWebAddress(const std::string& text) {
    return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
}

}  // namespace

WindowPorts::WindowPorts(MainWindow& window, Dialogs& dialogs, EventCapture& events)
    : window_(window), dialogs_(dialogs), events_(events) {}

void WindowPorts::Pump() {
    // The first poll of a new run pumps at once.
    if (sincePump_.isValid() && pumpedInRun_ == events_.Runs() &&
        sincePump_.elapsed() < kPumpIntervalMs) {
        return;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    pumpedInRun_ = events_.Runs();
    sincePump_.start();
}

void WindowPorts::ShowStatus(const std::string& text, int progress) {
    SetStatusText(text);
    SetProgress(progress);
    Pump();
    // What this takes is only painted; a watched click waits for the poll that wants it.
    events_.DropUnwatched();
}

void WindowPorts::SetStatusText(const std::string& text) {
    window_.SetStatusText(FromNative(ShownCp1252Text(text)));
}

void WindowPorts::SetProgress(int progress) {
    // A repaint of the bar costs far more than a comparison.
    QProgressBar* bar = window_.Progress();
    if (bar->value() == progress) {
        return;
    }
    // The bar repaints itself at once on every change it can show: in a run of small files
    // that is every step of every file, and 3 ms each. It takes its value (and tells it) now,
    // and is painted with the rest of the window when the events are next pumped, which is
    // as often as a person can see it.
    bar->setUpdatesEnabled(false);
    bar->setValue(progress);
    bar->setUpdatesEnabled(true);
}

Event WindowPorts::TakeEvent() {
    Pump();
    return events_.Take();
}

void WindowPorts::MessageOk(const std::string& title, const std::string& text) {
    dialogs_.MessageOk(&window_, FromCoreText(title), FromCoreText(text));
}

void WindowPorts::MessageOkNaming(const std::string& title,
                                  const std::vector<MessagePiece>& pieces) {
    // Names appear as the file system has them, whatever Windows-1252 can hold.
    QString text;
    for (const MessagePiece& piece : pieces) {
        text += piece.native ? FromNative(piece.text) : FromCoreText(piece.text);
    }
    dialogs_.MessageOk(&window_, FromCoreText(title), text);
}

bool WindowPorts::MessageYesNo(const std::string& title, const std::string& text) {
    return dialogs_.MessageYesNo(&window_, FromCoreText(title), FromCoreText(text));
}

std::vector<std::string> WindowPorts::OpenFilesRequester(const std::string& title,
                                                         const std::string& startPath,
                                                         const std::string& pattern,
                                                         bool multiple) {
    const QStringList names = dialogs_.OpenFiles(
        &window_, FromCoreText(title), FromNative(startPath), QtFilter(pattern), multiple);
    std::vector<std::string> result;
    for (const QString& name : names) {
        // Empty names are left out, so the caller never gets an empty path.
        if (!name.isEmpty()) {
            result.push_back(ToNative(name));
        }
    }
    return result;
}

std::string WindowPorts::SaveFileRequester(const std::string& title, const std::string& startPath,
                                           const std::string& pattern) {
    return ToNative(
        dialogs_.SaveFile(&window_, FromCoreText(title), FromNative(startPath), QtFilter(pattern)));
}

std::string WindowPorts::FolderRequester(const std::string& title, const std::string& startPath) {
    QString name = dialogs_.Folder(&window_, FromCoreText(title), FromNative(startPath));
    // "/home/" becomes "/home", while the root "/" keeps its only character.
    while (name.size() > 1 && name.endsWith(QLatin1Char('/'))) {
        name.chop(1);
    }
    return ToNative(name);
}

bool WindowPorts::OpenWithDefaultProgram(const std::string& documentOrAddress) {
    // A path goes through fromLocalFile because a "#" or "%" in a file name would otherwise be
    // read as URL syntax.
    const QUrl url = IsWebAddress(documentOrAddress)
                         ? QUrl(FromNative(documentOrAddress), QUrl::StrictMode)
                         : QUrl::fromLocalFile(FromNative(documentOrAddress));
    return url.isValid() && QDesktopServices::openUrl(url);
}

void WindowPorts::EndProgramNow() {
    // Without a handler the call does nothing and returns to the caller.
    if (endNow_) {
        endNow_();
    }
}

void WindowPorts::ScrollListToRow(int row) {
    // The row goes to about 180 pixels below the top of the view, the rows before it above.
    QTableView* list = window_.List();
    // A row outside the model, such as the -1 of SelectedRow, leaves the view as it is.
    if (row < 0 || row >= list->model()->rowCount()) {
        return;
    }
    // This counts on rows of the default height and a scroll bar that moves in pixels. With rows
    // of 20 and a header of 24, row 30 gives 600 + 24 - 180 = 444; row 5 gives -56, which becomes
    // 0.
    const int rowTop = row * list->verticalHeader()->defaultSectionSize();
    const int headerHeight = list->horizontalHeader()->height();
    list->verticalScrollBar()->setValue(std::max(0, rowTop + headerHeight - 180));
    list->horizontalScrollBar()->setValue(0);
}

bool WindowPorts::IsChecked(int gadget) const {
    QCheckBox* check = window_.Check(gadget);
    // A gadget without a check box reads as unchecked, and SetChecked ignores it.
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

void WindowPorts::SetButtonText(int gadget, const std::string& text) {
    window_.SetButtonCaption(gadget, FromCoreText(text));
}

int WindowPorts::SelectedRow() const {
    // A view without a selection model counts as having no selection.
    const QModelIndexList rows = window_.List()->selectionModel()
                                     ? window_.List()->selectionModel()->selectedRows()
                                     : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void WindowPorts::BeginLongOperation() {
    events_.Begin();
}

void WindowPorts::EndLongOperation() {
    events_.End();
}

bool WindowPorts::LongOperationRunning() const {
    return events_.Running();
}

void WindowPorts::Capture(Event event) {
    events_.Capture(event);
}

}  // namespace dumfr
