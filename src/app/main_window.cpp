/*
 * Builds the fixed-size main window from tables of menu rows and control rectangles, and turns
 * clicks, scrolling, presses on the list, menu choices, drops and close requests into signals for
 * others to act on. Widgets are kept in gadgets_ under their gadget number and actions in
 * menuItems_ under their item number, and the other methods look them up there. The constructor
 * creates everything first, then applies the settings, and connects the gadgets last, so that
 * restoring a saved state is not reported as a use. CurrentSettings reads back from the controls
 * what ApplySettings put into them.
 */
#include "app/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QUrl>

#include <functional>
#include <vector>

#include "app/main_window_layout.h"
#include "program/program_core.h"

namespace dumfr {

namespace {

// Picks the local paths out of a drag and leaves out other URLs, such as web addresses. The result
// is empty for null data, for data without URLs and when none is local; the drag and drop handlers
// take an empty list as a reason to refuse.
QStringList LocalPaths(const QMimeData* mime) {
    QStringList paths;
    if (mime == nullptr || !mime->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    return paths;
}

// The rectangles are fixed, but a desktop may use a larger font than they were made for. A
// caption that would be cut gets a smaller font instead: the largest whole pixel size, down to
// 8, at which it fits.
bool CaptionFits(QWidget* control, const QFont& font) {
    const QFontMetrics metrics(font);
    if (auto* label = qobject_cast<QLabel*>(control)) {
        // A narrow button's caption: every word on a line of its own, all within the button.
        const QSize room = label->parentWidget()->size() - QSize(6, 4);
        const QStringList words = label->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        int widest = 0;
        for (const QString& word : words) {
            widest = std::max(widest, metrics.horizontalAdvance(word));
        }
        // A button of 60 by 40 leaves room for 54 by 36: three words at a line height of 12 just
        // fit, at 13 they would need 39. This is stricter than the label's own wrapping, which may
        // put two short words on one line.
        return widest <= room.width() &&
               metrics.height() * static_cast<int>(words.size()) <= room.height();
    }
    auto* button = qobject_cast<QAbstractButton*>(control);
    if (button == nullptr) {
        // Any other kind of control counts as fitting, so its font stays as it is.
        return true;
    }
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QStyle::ContentsType type =
        qobject_cast<QCheckBox*>(button) ? QStyle::CT_CheckBox : QStyle::CT_PushButton;
    // With this flag the "&" of a shortcut is not measured as a character of its own. The style
    // then adds its frame and padding, and for a check box the box itself, before the width is
    // compared.
    const QSize text = metrics.size(Qt::TextShowMnemonic, button->text());
    return button->style()->sizeFromContents(type, &option, text, button).width() <=
           button->width();
}

// Goes down one pixel at a time and tests again: from 13, a caption that fits at 11 is tried at
// 13, 12 and 11. At 8 it stops, even if the caption is still too wide. A font that fits at once,
// or is already 8 or smaller, comes back unchanged, which lets callers compare it with the old
// one.
QFont FittingFont(QWidget* control, QFont font) {
    int pixels = QFontInfo(font).pixelSize();
    while (pixels > 8 && !CaptionFits(control, font)) {
        font.setPixelSize(--pixels);
    }
    return font;
}

// Controls of one kind share one font, the largest at which all their captions fit.
void FitCaptions(const std::vector<QWidget*>& controls) {
    if (controls.empty()) {
        return;
    }
    QFont font = controls.front()->font();
    // Each control starts from the font the one before it ended with, so the size can only fall
    // and the last result suits the earlier controls too. If three captions need 13, 11 and 12,
    // the font goes 13, 11, 11 and all three get 11.
    for (QWidget* control : controls) {
        font = FittingFont(control, font);
    }
    for (QWidget* control : controls) {
        if (control->font() != font) {
            control->setFont(font);
        }
    }
}

// A caption set later keeps its control's font as long as it fits.
void KeepCaptionWhole(QWidget* control) {
    // The search starts from the font the control has now, so repeated calls only ever shrink it;
    // a short caption after a long one does not grow back.
    const QFont font = FittingFont(control, control->font());
    if (font != control->font()) {
        control->setFont(font);
    }
}

// Reports every press of a mouse button on the list, on a row or beside the rows.
class PressWatcher final : public QObject {
  public:
    // The parent owns the watcher, so it lives as long as the list it is created for.
    PressWatcher(QObject* parent, std::function<void()> onPress)
        : QObject(parent), onPress_(std::move(onPress)) {}

    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        // Qt delivers the second press of a double click as a MouseButtonDblClick, not as another
        // MouseButtonPress; without it that press would go unreported. The callback runs before
        // the view handles the event, so the selection is still the former one at that time.
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick) {
            onPress_();
        }
        // False passes the event on; true would keep the list from selecting the row.
        return false;
    }

  private:
    std::function<void()> onPress_;
};

}  // namespace

// CustomizeWindowHint switches off the default decorations, so just the ones listed appear. There
// is no maximise button, in keeping with the fixed size set below.
MainWindow::MainWindow(const Settings& settings)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint) {
    setWindowTitle(QString::fromUtf8(kWindowTitle));
    setAcceptDrops(true);
    BuildMenus();
    statusBar()->setSizeGripEnabled(false);
    statusField_ = new QLabel(statusBar());
    statusBar()->addWidget(statusField_, 1);
    BuildControls();
    ApplySettings(settings);
    ConnectGadgets();
    setFixedSize(kClientWidth, kClientHeight);
    // The outer top-left corner goes where it was, unchecked against the screen.
    move(settings.WindowX, settings.WindowY);
}

void MainWindow::BuildMenus() {
    QMenu* menus[std::size(kMenuTitles)];
    for (size_t menu = 0; menu < std::size(kMenuTitles); ++menu) {
        menus[menu] = menuBar()->addMenu(QString::fromUtf8(kMenuTitles[menu]));
    }
    for (const MenuRow& entry : kMenuTable) {
        // A negative item number marks a separator. The menu number of a row indexes the array
        // above, so it must lie within kMenuTitles.
        if (entry.item < 0) {
            menus[entry.menu]->addSeparator();
            continue;
        }
        QAction* action = menus[entry.menu]->addAction(QString::fromUtf8(entry.text));
        const int item = entry.item;
        if (IsCheckMenuItem(item)) {
            action->setCheckable(true);
        }
        // The check marks are set by the dispatch, never by the click itself.
        connect(action, &QAction::triggered, this, [this, action, item] {
            // Qt has already flipped a checkable action when triggered arrives. Flipping it back
            // first means that receivers of MenuChosen see the state from before the click and
            // decide on the new one. setChecked does not raise triggered, so this does not call
            // itself again.
            if (action->isCheckable()) {
                action->setChecked(!action->isChecked());
            }
            emit MenuChosen(item);
        });
        menuItems_[static_cast<size_t>(item)] = action;
    }
}

QPushButton* MainWindow::AddButton(int gadget, const QString& caption, QRect rect) {
    auto* button = new QPushButton(caption, centralWidget());
    button->setGeometry(rect);
    button->setAutoDefault(false);
    gadgets_[static_cast<size_t>(gadget)] = button;
    return button;
}

void MainWindow::AddWrappingButton(int gadget, const QString& caption, QRect rect) {
    // A push button draws its text on one line; a wrapping label inside it breaks the words.
    QPushButton* button = AddButton(gadget, QString(), rect);
    auto* label = new QLabel(caption, button);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    // A click on the words has to reach the button underneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(label);
    // The button's own text is empty, so assistive tools need the name given here; simplified()
    // turns line breaks and runs of blanks into single spaces.
    button->setAccessibleName(caption.simplified());
    // An entry here is what tells a wrapping button from a plain one in BuildControls,
    // ButtonCaption and SetButtonCaption.
    buttonLabels_[static_cast<size_t>(gadget)] = label;
}

void MainWindow::AddCheck(int gadget, const QString& caption, QRect rect) {
    auto* check = new QCheckBox(caption, centralWidget());
    check->setGeometry(rect);
    gadgets_[static_cast<size_t>(gadget)] = check;
}

void MainWindow::AddFrame(int gadget, QRect rect) {
    auto* frame = new QFrame(centralWidget());
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    frame->setGeometry(rect);
    gadgets_[static_cast<size_t>(gadget)] = frame;
}

void MainWindow::AddCaptionedFrame(int gadget, const QString& caption, QRect rect) {
    auto* frame = new QGroupBox(caption, centralWidget());
    frame->setGeometry(rect);
    gadgets_[static_cast<size_t>(gadget)] = frame;
}

void MainWindow::AddProgressBar(int gadget, QRect rect) {
    progress_ = new QProgressBar(centralWidget());
    progress_->setGeometry(rect);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progress_->setFocusPolicy(Qt::NoFocus);
    gadgets_[static_cast<size_t>(gadget)] = progress_;
}

void MainWindow::AddList(int gadget, QRect rect) {
    list_ = new QTableView(centralWidget());
    list_->setGeometry(rect);
    list_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    list_->setShowGrid(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setWordWrap(false);
    list_->setTabKeyNavigation(false);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // All rows share one height taken from the list's font: a font 15 pixels high gives rows of
    // 19.
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 4);
    list_->horizontalHeader()->setHighlightSections(false);
    list_->horizontalHeader()->setSectionsMovable(false);
    list_->horizontalHeader()->setStretchLastSection(false);
    list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    {
        // The selection is not shown while the list lacks the focus.
        QPalette palette = list_->palette();
        palette.setColor(QPalette::Inactive, QPalette::Highlight,
                         palette.color(QPalette::Inactive, QPalette::Base));
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         palette.color(QPalette::Inactive, QPalette::Text));
        list_->setPalette(palette);
    }
    gadgets_[static_cast<size_t>(gadget)] = list_;
}

void MainWindow::AddPackLevelBar(int gadget, QRect rect) {
    packLevel_ = new QScrollBar(Qt::Horizontal, centralWidget());
    packLevel_->setGeometry(rect);
    packLevel_->setRange(kLowestPackLevel, kHighestPackLevel);
    // A click beside the slider moves one level, just as an arrow does.
    packLevel_->setPageStep(1);
    packLevel_->setSingleStep(1);
    packLevel_->setFocusPolicy(Qt::NoFocus);
    gadgets_[static_cast<size_t>(gadget)] = packLevel_;
}

// Creates the controls in the order of kControlLayout, then fits the captions and sets up the
// keyboard focus. The later steps walk gadgets_, so they need all the controls to exist.
void MainWindow::BuildControls() {
    auto* area = new QWidget(this);
    setCentralWidget(area);
    for (const ControlLayout& control : kControlLayout) {
        const QString caption = QString::fromUtf8(control.caption);
        switch (control.kind) {
            case ControlKind::Frame:
                AddFrame(control.gadget, control.rect);
                break;
            case ControlKind::CaptionedFrame:
                AddCaptionedFrame(control.gadget, caption, control.rect);
                break;
            case ControlKind::ProgressBar:
                AddProgressBar(control.gadget, control.rect);
                break;
            case ControlKind::List:
                AddList(control.gadget, control.rect);
                break;
            case ControlKind::Button:
                AddButton(control.gadget, caption, control.rect);
                break;
            case ControlKind::WrappingButton:
                AddWrappingButton(control.gadget, caption, control.rect);
                break;
            case ControlKind::CheckBox:
                AddCheck(control.gadget, caption, control.rect);
                break;
            case ControlKind::ScrollBar:
                AddPackLevelBar(control.gadget, control.rect);
                break;
        }
    }

    std::vector<QWidget*> buttons;
    std::vector<QWidget*> checks;
    std::vector<QWidget*> narrowCaptions;
    for (int gadget = 0; gadget < kGadgetCount; ++gadget) {
        QWidget* widget = gadgets_[static_cast<size_t>(gadget)];
        // The label is tested first because a wrapping button is a QPushButton too, but with an
        // empty text of its own; its label is what has to fit.
        if (QLabel* label = buttonLabels_[static_cast<size_t>(gadget)]) {
            narrowCaptions.push_back(label);
        } else if (qobject_cast<QPushButton*>(widget)) {
            buttons.push_back(widget);
        } else if (qobject_cast<QCheckBox*>(widget)) {
            checks.push_back(widget);
        }
    }
    FitCaptions(buttons);
    FitCaptions(checks);
    FitCaptions(narrowCaptions);
    // The frame's caption stands in the gap above the first check box; in the check boxes'
    // font it stays there.
    if (!checks.empty() && checks.front()->font() != area->font()) {
        Gadget(FrameSettings)->setFont(checks.front()->font());
    }

    // Tab goes through the list, the buttons and the check boxes in the order of creation.
    QWidget* previous = nullptr;
    for (int gadget = 0; gadget < kGadgetCount; ++gadget) {
        QWidget* widget = gadgets_[static_cast<size_t>(gadget)];
        const bool takesFocus = gadget == FileListView || qobject_cast<QPushButton*>(widget) ||
                                qobject_cast<QCheckBox*>(widget);
        // A skipped widget must not become `previous`, or the chain of Tab stops would run through
        // a control that takes no focus.
        if (!takesFocus) {
            continue;
        }
        widget->setFocusPolicy(gadget == FileListView ? Qt::StrongFocus : Qt::TabFocus);
        if (previous != nullptr) {
            setTabOrder(previous, widget);
        }
        previous = widget;
    }
    // Buttons and check boxes take the focus from the mouse too, as desktop controls do.
    for (QWidget* widget : gadgets_) {
        // StrongFocus covers both Tab and click, and replaces the TabFocus given in the loop
        // above.
        if (qobject_cast<QPushButton*>(widget) || qobject_cast<QCheckBox*>(widget)) {
            widget->setFocusPolicy(Qt::StrongFocus);
        }
    }
}

// Any value but 0 counts as on, and CurrentSettings gives back 1 for it: a stored 5 becomes 1.
// setChecked raises neither clicked nor triggered, so the check boxes and menu items report
// nothing here. The scroll bar would, were it connected already; the constructor therefore calls
// this before ConnectGadgets.
void MainWindow::ApplySettings(const Settings& settings) {
    MenuItem(MenuDialect39)->setChecked(settings.Dialect39 != 0);
    MenuItem(MenuDialect400)->setChecked(settings.Dialect400 != 0);
    MenuItem(MenuInsertDataSection)->setChecked(settings.InsertDataSection != 0);
    MenuItem(MenuInsertIncludeBinary)->setChecked(settings.InsertIncludeBinary != 0);
    Check(CheckExtractAll)->setChecked(settings.ExtractAll != 0);
    Check(CheckDeleteAll)->setChecked(settings.DeleteAll != 0);
    Check(CheckDialog)->setChecked(settings.ExtractDialog != 0);
    Check(CheckSubfolders)->setChecked(settings.Subfolders != 0);
    Check(CheckCompress)->setChecked(settings.Compress != 0);
    // The scroll bar brings a level outside 1 to 10 into range itself.
    packLevel_->setValue(settings.PackLevel);
}

void MainWindow::ConnectGadgets() {
    for (int gadget = 0; gadget < kGadgetCount; ++gadget) {
        QWidget* widget = gadgets_[static_cast<size_t>(gadget)];
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // clicked comes from the user or from click(), not from setChecked, so code may set a
            // check box without causing a report.
            connect(button, &QAbstractButton::clicked, this,
                    [this, gadget] { emit GadgetUsed(gadget); });
        }
    }
    connect(packLevel_, &QScrollBar::valueChanged, this,
            [this] { emit GadgetUsed(ScrollPackLevel); });
    // An arrow or page click at the end of the range moves nothing, but it is still a use.
    connect(packLevel_, &QAbstractSlider::actionTriggered, this, [this] {
        // When actionTriggered arrives the slider position has moved but the value has not yet
        // followed. At the top level, 10, an arrow click leaves both at 10 and the use is reported
        // here. From 5 the position is 6 and the value still 5, so this stays silent and
        // valueChanged reports it, once.
        if (packLevel_->sliderPosition() == packLevel_->value()) {
            emit GadgetUsed(ScrollPackLevel);
        }
    });
    // An item view gets its mouse events through the viewport, so a filter on the list itself
    // would miss them.
    list_->viewport()->installEventFilter(
        new PressWatcher(list_, [this] { emit GadgetUsed(FileListView); }));
}

void MainWindow::SetListModel(QAbstractItemModel* model) {
    list_->setModel(model);
    // The columns exist only once a model is set, so the widths have to come after it.
    for (int column = 0; column < static_cast<int>(std::size(kColumnWidths)); ++column) {
        list_->setColumnWidth(column, kColumnWidths[column]);
    }
}

QPushButton* MainWindow::Button(int gadget) const {
    // Null when the gadget is not a push button; Check does the same for check boxes.
    return qobject_cast<QPushButton*>(Gadget(gadget));
}

QCheckBox* MainWindow::Check(int gadget) const {
    return qobject_cast<QCheckBox*>(Gadget(gadget));
}

QString MainWindow::ButtonCaption(int gadget) const {
    if (QLabel* label = buttonLabels_[static_cast<size_t>(gadget)]) {
        return label->text();
    }
    // The gadget must be a push button here, since the pointer is used unchecked.
    return Button(gadget)->text();
}

void MainWindow::SetButtonCaption(int gadget, const QString& caption) {
    if (QLabel* label = buttonLabels_[static_cast<size_t>(gadget)]) {
        label->setText(caption);
        KeepCaptionWhole(label);
        return;
    }
    Button(gadget)->setText(caption);
    KeepCaptionWhole(Button(gadget));
}

void MainWindow::SetStatusText(const QString& text) {
    // Starts from the status bar's font, not the field's, so a short text after a long one returns
    // to full size. A text still too wide at 8 pixels is set as it is.
    QFont font = statusBar()->font();
    const int room = kClientWidth - 12;
    // Whole pixel sizes, since a fraction of a point may round back to the same glyphs.
    int pixels = QFontInfo(font).pixelSize();
    while (pixels > 8 && QFontMetrics(font).horizontalAdvance(text) > room) {
        font.setPixelSize(--pixels);
    }
    if (statusField_->font() != font) {
        statusField_->setFont(font);
    }
    statusField_->setText(text);
}

// Neither ApplySettings nor the scroll bar's connections touch this caption; it follows the level
// only when this method is called.
void MainWindow::UpdateLevelLabel() {
    Check(CheckCompress)->setText(QString::fromStdString(CompressCaption(packLevel_->value())));
    KeepCaptionWhole(Check(CheckCompress));
}

// Only the use of the two controls is blocked. The check mark and the level stay, and
// CurrentSettings still reports them.
void MainWindow::SetCompressionEnabled(bool enabled) {
    Check(CheckCompress)->setEnabled(enabled);
    packLevel_->setEnabled(enabled);
}

Settings MainWindow::CurrentSettings() const {
    Settings s;
    // pos() counts from the outer frame, as move() in the constructor does, so the saved corner
    // can be handed straight back.
    const QPoint corner = pos();
    s.WindowX = corner.x();
    s.WindowY = corner.y();
    s.ExtractAll = Check(CheckExtractAll)->isChecked() ? 1 : 0;
    s.DeleteAll = Check(CheckDeleteAll)->isChecked() ? 1 : 0;
    s.ExtractDialog = Check(CheckDialog)->isChecked() ? 1 : 0;
    s.Subfolders = Check(CheckSubfolders)->isChecked() ? 1 : 0;
    s.Compress = Check(CheckCompress)->isChecked() ? 1 : 0;
    s.Dialect39 = MenuItem(MenuDialect39)->isChecked() ? 1 : 0;
    s.Dialect400 = MenuItem(MenuDialect400)->isChecked() ? 1 : 0;
    s.InsertDataSection = MenuItem(MenuInsertDataSection)->isChecked() ? 1 : 0;
    s.InsertIncludeBinary = MenuItem(MenuInsertIncludeBinary)->isChecked() ? 1 : 0;
    s.PackLevel = packLevel_->value();
    return s;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The program decides when it ends; the window never closes on its own.
    event->ignore();
    emit CloseRequested();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Qt sends the moves and the drop only to a widget that accepted the drag on entry, so a drag
    // without local paths ends here.
    if (!LocalPaths(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (!LocalPaths(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    // The paths are copied out before the signal goes out, so receivers do not depend on the
    // event's data.
    const QStringList paths = LocalPaths(event->mimeData());
    if (paths.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    emit PathsDropped(paths);
}

}  // namespace dumfr
