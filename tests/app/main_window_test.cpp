// The window as it opens: size, controls, texts, menus, focus order and the settings in it.

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QTableView>
#include <QToolTip>
#include <QtTest/QTest>

#include <vector>

#include "app/main_window.h"
#include "app/main_window_layout.h"
#include "app/window_ports.h"
#include "filelist/adding.h"
#include "filelist/file_list.h"
#include "window_test_support.h"

namespace dumfr::testing {
namespace {

using MainWindowTest = WindowTest;

// Starts the program once per test through the fixture and compares the window it gets with two
// sources: the layout table kControlLayout and the literal texts, sizes and orders written in the
// tests. Controls are reached by gadget number, so a number from the table or from a loop leads to
// the widget, and small helpers turn a widget into a kind, a caption or a count of colours.
// Whatever must shape the window as it opens, such as a settings file or the application font, has
// to be in place before Start(). Two tests also save a picture of the window under
// DUMFR_SCREENSHOT_DIR.
bool IsFrame(ControlKind kind) {
    return kind == ControlKind::Frame || kind == ControlKind::CaptionedFrame;
}

// Whether the built control is of the kind its row names.
bool IsOfKind(QWidget* widget, ControlKind kind) {
    switch (kind) {
        case ControlKind::Frame:
            // The exact class is compared, because QLabel and QTableView derive from QFrame too
            // and a qobject_cast would accept them as plain frames.
            return widget->metaObject() == &QFrame::staticMetaObject;
        case ControlKind::CaptionedFrame:
            return qobject_cast<QGroupBox*>(widget) != nullptr;
        case ControlKind::ProgressBar:
            return qobject_cast<QProgressBar*>(widget) != nullptr;
        case ControlKind::List:
            return qobject_cast<QTableView*>(widget) != nullptr;
        case ControlKind::Button:
            // Both button kinds are QPushButtons; what separates them is a child QLabel, which
            // draws the wrapped caption in the other kind.
            return qobject_cast<QPushButton*>(widget) != nullptr &&
                   widget->findChild<QLabel*>() == nullptr;
        case ControlKind::WrappingButton:
            return qobject_cast<QPushButton*>(widget) != nullptr &&
                   widget->findChild<QLabel*>() != nullptr;
        case ControlKind::CheckBox:
            return qobject_cast<QCheckBox*>(widget) != nullptr;
        case ControlKind::ScrollBar: {
            auto* bar = qobject_cast<QScrollBar*>(widget);
            return bar != nullptr && bar->orientation() == Qt::Horizontal;
        }
    }
    // A kind without a case lands here and fails the check instead of passing unnoticed.
    return false;
}

// Asks for a check box, then a group box, then a button. Anything else gives an empty string, so
// the table rows of bars, the list and plain frames must have an empty caption to pass the
// comparison in ControlsAreBuiltAsTheTableSays.
QString CaptionOf(MainWindow& window, int gadget) {
    if (QCheckBox* check = window.Check(gadget)) {
        return check->text();
    }
    if (auto* frame = qobject_cast<QGroupBox*>(window.Gadget(gadget))) {
        return frame->title();
    }
    if (window.Button(gadget) != nullptr) {
        // text() would not do here: the buttons with a wrapping label keep their own text empty.
        return window.ButtonCaption(gadget);
    }
    return QString();
}

// Every caption can be read whole in its control: one line for buttons and check boxes, one
// line per word for the narrow buttons.
void ExpectCaptionsFit(MainWindow& window) {
    for (int gadget = 0; gadget < kGadgetCount; ++gadget) {
        SCOPED_TRACE(gadget);
        if (QCheckBox* check = window.Check(gadget)) {
            // The size hint of a check box covers the indicator as well as the text, so the whole
            // control is measured and not just the words.
            EXPECT_LE(check->sizeHint().width(), check->width()) << check->text().toStdString();
        } else if (QPushButton* button = window.Button(gadget);
                   button && !button->text().isEmpty()) {
            // initFrom() fills in only the general fields such as state, palette and font metrics,
            // so the caption has to be set by hand. The style then adds its borders and margins to
            // the bare text size, and that sum must fit the button.
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QSize needed = button->style()->sizeFromContents(
                QStyle::CT_PushButton, &option, button->fontMetrics().size(0, button->text()),
                button);
            EXPECT_LE(needed.width(), button->width()) << button->text().toStdString();
        }
    }
    // These two buttons have an empty text() and were passed over above; their captions are
    // measured in the label instead.
    for (int gadget : {ButtonSaveList, ButtonLoadList}) {
        auto* label = window.Button(gadget)->findChild<QLabel*>();
        // ASSERT_NE returns from this helper only. The calling test goes on, so code after the
        // call still runs.
        ASSERT_NE(label, nullptr);
        for (const QString& word : label->text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // Word wrap breaks at the spaces, so a single word wider than the label would be cut
            // even if the text as a whole had enough lines.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(word), label->width());
        }
        // The width check says nothing about the number of lines; this one makes sure that all
        // wrapped lines fit the height.
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
    }
}

TEST_F(MainWindowTest, WindowHasItsFixedSizeTitleAndStyle) {
    MainWindow& window = Start().Window();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Datenumformer v1.21"));
    EXPECT_EQ(window.size(), QSize(656, 505));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "the size is fixed";
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(window.acceptDrops());

    // Control positions count from under the menu bar; the status bar takes its room below.
    QWidget* area = window.ControlArea();
    EXPECT_EQ(area->y(), window.menuBar()->height());
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, so a window 505 high
    // ends at 504.
    EXPECT_EQ(window.statusBar()->geometry().bottom(), 504);
    EXPECT_LE(area->geometry().bottom(), window.statusBar()->geometry().top());

    EXPECT_EQ(window.Progress()->minimum(), 0);
    EXPECT_EQ(window.Progress()->maximum(), 100);
    EXPECT_EQ(window.Progress()->value(), 0);
    EXPECT_EQ(window.PackLevelBar()->minimum(), 1);
    EXPECT_EQ(window.PackLevelBar()->maximum(), 10);
    // Qt's default page step is 10, which would jump across the whole range of 1 to 10; with 1, a
    // page action moves by one level.
    EXPECT_EQ(window.PackLevelBar()->pageStep(), 1);
    EXPECT_EQ(window.StatusField()->text(),
              QString::fromUtf8("Ready - Dateien: 0  Gesamtgröße: 0.000 kB"));
}

TEST_F(MainWindowTest, ControlsAreBuiltAsTheTableSays) {
    MainWindow& window = Start().Window();
    QWidget* area = window.ControlArea();
    for (const ControlLayout& control : kControlLayout) {
        SCOPED_TRACE(control.gadget);
        QWidget* widget = window.Gadget(control.gadget);
        // The lines below use the pointer, so a missing control ends the test here.
        ASSERT_NE(widget, nullptr);
        // Controls drawn inside a frame are still children of the control area, not of the frame.
        // That keeps all rectangles in one coordinate system, which the geometry check below and
        // the overlap test rely on.
        EXPECT_EQ(widget->parentWidget(), area);
        EXPECT_TRUE(IsOfKind(widget, control.kind)) << widget->metaObject()->className();
        EXPECT_EQ(widget->geometry(), control.rect);
        // isVisible() is true only if the parents are shown as well, so this also requires that
        // Start() leaves the window open.
        EXPECT_TRUE(widget->isVisible());
        if (control.gadget != CheckCompress) {
            EXPECT_EQ(CaptionOf(window, control.gadget), QString::fromUtf8(control.caption));
        }
    }
    // The level the scroll bar starts at replaces the caption's at once.
    EXPECT_EQ(window.Check(CheckCompress)->text(),
              QStringLiteral(" Dateien komprimieren  Stufe: 10"));
}

TEST_F(MainWindowTest, ControlsLieInTheClientAreaAndOnlyFramesHoldOthers) {
    MainWindow& window = Start().Window();
    // rect() starts at 0,0, the same origin the rectangles of the table are counted from.
    const QRect client = window.ControlArea()->rect();
    for (const ControlLayout& control : kControlLayout) {
        SCOPED_TRACE(control.gadget);
        EXPECT_TRUE(client.contains(control.rect)) << "outside the client area";
        for (const ControlLayout& other : kControlLayout) {
            // Leaves out the control itself and takes each pair once: gadgets 3 and 7 meet only
            // while control is 3. This needs distinct gadget numbers in the table, since two rows
            // with the same number would not be compared.
            if (other.gadget <= control.gadget || !control.rect.intersects(other.rect)) {
                continue;
            }
            SCOPED_TRACE(other.gadget);
            // Two controls that meet: one is a frame around the whole of the other.
            const bool framesOther = IsFrame(control.kind) && control.rect.contains(other.rect);
            // Both directions are tried because a frame may have a higher number than the control
            // it surrounds. A frame that only cuts across a control fails, as contains() needs the
            // whole rectangle inside.
            const bool framedByOther = IsFrame(other.kind) && other.rect.contains(control.rect);
            EXPECT_TRUE(framesOther || framedByOther) << "overlapping controls";
        }
    }
}

TEST_F(MainWindowTest, CaptionsFitTheirControls) {
    ExpectCaptionsFit(Start().Window());
}

TEST_F(MainWindowTest, NarrowListButtonsShowEachWordOnItsOwnLine) {
    MainWindow& window = Start().Window();
    for (int gadget : {ButtonSaveList, ButtonLoadList}) {
        auto* label = window.Button(gadget)->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->wordWrap());
        EXPECT_TRUE(window.Button(gadget)->text().isEmpty()) << "the caption is drawn once";
        const int lineHeight = label->fontMetrics().height();
        // With a line height of 15, for example, the label must ask for at least 30 pixels at its
        // width, which shows that the caption really breaks.
        EXPECT_GE(label->heightForWidth(label->width()), 2 * lineHeight);
    }
}

// Desktops often use a larger font than the one the rectangles were made for; the texts of
// the fixed controls must still be read whole.
TEST_F(MainWindowTest, CaptionsFitTheirControlsUnderALargerDesktopFont) {
    // The application font is shared by the whole process, so the old one is kept for putting back
    // at the end.
    const QFont previous = QApplication::font();
    QFont large = previous;
    large.setPixelSize(16);
    // Set before Start() so that the window is built with the larger font.
    QApplication::setFont(large);
    MainWindow& window = Start().Window();
    // Moving the bar rewrites the caption of the compression check box, so a text set after the
    // start is measured too.
    window.PackLevelBar()->setValue(3);
    window.Button(ButtonCheck)->click();  // "Abbrechen" while it runs, then back
    ExpectCaptionsFit(window);
    // The macro must be a string literal, because it is joined with the file name at compile time.
    // The folder must exist already, since save() does not create it.
    const QString path = QStringLiteral(DUMFR_SCREENSHOT_DIR "/datenumformer-large-font.png");
    EXPECT_TRUE(window.grab().save(path));
    // The checks above do not leave this test early, so this line is reached after a failed one
    // too and later tests get the usual font.
    QApplication::setFont(previous);
}

TEST_F(MainWindowTest, ListHasFiveColumnsWithHeadersAndWidths) {
    MainWindow& window = Start().Window();
    QTableView* list = window.List();
    const char* headers[] = {"Nr.:", "Datei", "Pfad", "Größe", "Verhältnis"};
    const int widths[] = {50, 190, 160, 100, 121};
    // Ends the test before the loop would ask for columns the model does not have.
    ASSERT_EQ(list->model()->columnCount(), 5);
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(list->model()->headerData(column, Qt::Horizontal).toString(),
                  QString::fromUtf8(headers[column]));
        EXPECT_EQ(list->columnWidth(column), widths[column]);
    }
    EXPECT_TRUE(list->showGrid());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
}

// Long names and paths are cut in their cells; the tooltip of every cell gives its whole text.
TEST_F(MainWindowTest, EveryCellHasATooltipWithItsWholeText) {
    const std::string folder = "ein Ordner mit einem recht langen Namen/und noch einer darunter";
    // The path is relative to the work folder, and mkpath() creates both levels of it.
    QDir(work_.path()).mkpath(QString::fromStdString(folder));
    // The file name has 180 + 4 = 184 characters, long for a cell but below the 255 that common
    // file systems allow for one name.
    const std::string longName = folder + "/" + std::string(180, 'n') + ".txt";
    Program& program = Start();
    MainWindow& window = program.Window();
    QTableView* list = window.List();
    // Taken before the rows are added, so that the comparison at the end shows whether the long
    // texts changed a column.
    std::vector<int> widths;
    for (int column = 0; column < 5; ++column) {
        widths.push_back(list->columnWidth(column));
    }
    AddRows(program, {"a.txt", longName.c_str()});
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 5; ++column) {
            SCOPED_TRACE(::testing::Message() << row << "," << column);
            const QModelIndex cell = model->index(row, column);
            const QString text = model->data(cell, Qt::DisplayRole).toString();
            const QString tip = model->data(cell, Qt::ToolTipRole).toString();
            EXPECT_EQ(text.toStdString(), program.List().rows.CellText(row, column));
            // The tooltip may break a long text into lines, so the line breaks are taken out
            // first. remove() edits in place, hence the copy of the constant string.
            EXPECT_EQ(QString(tip).remove(QLatin1Char('\n')), text);
        }
    }
    // The view shows the cell's tooltip where the mouse rests on it.
    window.show();
    const QModelIndex pathCell = model->index(1, ColumnFolder);
    // visualRect() counts from the viewport, so the event goes to the viewport with this point,
    // and the screen position is mapped from the viewport as well.
    const QPoint at = list->visualRect(pathCell).center();
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), model->data(pathCell, Qt::ToolTipRole).toString());
    // The tooltip belongs to the application and not to this window, so it is put away before the
    // test goes on.
    QToolTip::hideText();

    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(list->columnWidth(column), widths[static_cast<size_t>(column)])
            << "columns keep their widths";
    }
}

TEST_F(MainWindowTest, MenusCarryTheirTextsAndMnemonics) {
    MainWindow& window = Start().Window();
    const QList<QAction*> menus = window.menuBar()->actions();
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("Datei"));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(menus[2]->text(), QStringLiteral("Hilfe"));
    // The position in this array is the number of the menu item. A new item needs its text at the
    // same place, or the loop up to kMenuItemCount compares wrong texts or reads past the end.
    const char* texts[] = {"&Datei hinzufügen",
                           "&Ordner hinzufügen",
                           "&Liste speichern",
                           "&Liste laden",
                           "&PureBasic Source-Code erstellen",
                           "&Exit",
                           "Source für PB 3.9x",
                           "Source für PB 4.00",
                           "Dateien einfügen als Datasection",
                           "Dateien einfügen mit IncludeFile",
                           "&Datenumformer v1.21",
                           "Auf Updates prüfen",
                           "&About"};
    for (int item = 0; item < kMenuItemCount; ++item) {
        EXPECT_EQ(window.MenuItem(item)->text(), QString::fromUtf8(texts[item]));
        // The items that can be ticked must have consecutive numbers, from the first dialect to
        // the last way of inserting files.
        EXPECT_EQ(window.MenuItem(item)->isCheckable(),
                  item >= MenuDialect39 && item <= MenuInsertIncludeBinary);
    }
    // Separators stand after items 1, 3 and 4 of "Datei" and after item 7.
    const QList<QAction*> file = menus[0]->menu()->actions();
    // Six items and three separators. Each separator shifts what follows: the one after item 1 is
    // entry 2, the one after item 3 is entry 5 and the one after item 4 is entry 7.
    ASSERT_EQ(file.size(), 9);
    EXPECT_TRUE(file[2]->isSeparator());
    EXPECT_TRUE(file[5]->isSeparator());
    EXPECT_TRUE(file[7]->isSeparator());
    const QList<QAction*> options = menus[1]->menu()->actions();
    ASSERT_EQ(options.size(), 5);
    EXPECT_TRUE(options[2]->isSeparator());
}

TEST_F(MainWindowTest, TabVisitsListButtonsAndCheckBoxesInCreationOrder) {
    MainWindow& window = Start().Window();
    const std::vector<int> expected = {
        FileListView,    ButtonAddFile,   ButtonRemoveFile, ButtonExit,     ButtonStart,
        ButtonClearList, ButtonCheck,     CheckExtractAll,  CheckDeleteAll, CheckCompress,
        CheckSubfolders, ButtonAddFolder, CheckDialog,      ButtonSaveList, ButtonLoadList};
    // Every widget that Tab can reach must be one of these controls.
    std::vector<int> visited;
    QWidget* start = window.Gadget(FileListView);
    QWidget* widget = start;
    // The test comes at the end of the loop because the walk begins at start itself. The focus
    // chain is a ring and also passes widgets that Tab skips, so those are filtered here.
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled()) {
            int found = -1;
            for (int gadget = 0; gadget < kGadgetCount; ++gadget) {
                // Keeps an earlier match when the gadget differs; -1 remains for a widget that is
                // no gadget, and it then also spoils the comparison with expected.
                found = window.Gadget(gadget) == widget ? gadget : found;
            }
            EXPECT_GE(found, 0) << widget->metaObject()->className();
            visited.push_back(found);
        }
        widget = widget->nextInFocusChain();
    } while (widget != start && visited.size() < 100);
    EXPECT_EQ(visited, expected);

    // The keys themselves, wrapping from the last control to the first and back.
    window.activateWindow();
    // Without an active window focusWidget() is null and the key presses below would have no
    // target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.Gadget(ButtonLoadList)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window.Gadget(FileListView));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window.Gadget(ButtonAddFile));
    // Two steps back from ButtonAddFile: the first reaches the list, the second wraps round to the
    // last control.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), window.Gadget(ButtonLoadList));
    EXPECT_EQ(window.Gadget(ScrollPackLevel)->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(window.Gadget(ProgressBar)->focusPolicy(), Qt::NoFocus);
}

// One start of the program: the settings file it finds and what the controls must show then.
struct StartCase {
    const char* name;
    const char* ini;  // nullptr: no settings file
    Settings expected;
    // Kept apart from expected because the scroll bar limits the value in the file, so the level
    // shown can differ from the one stored.
    int level;
};

// Adds the parameter to the usual fixture, so a TEST_P can use Start(), Work() and WriteFile()
// like the other tests.
class MainWindowStartTest : public WindowTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(MainWindowStartTest, SettingsGoIntoTheControls) {
    const StartCase& c = GetParam();
    if (c.ini != nullptr) {
        // Has to be written before Start(), as the settings are expected in the controls right
        // after it.
        WriteFile(Work("Datenumformer.ini"), QByteArray(c.ini));
    }
    MainWindow& window = Start().Window();
    EXPECT_EQ(window.pos(), QPoint(c.expected.WindowX, c.expected.WindowY));
    EXPECT_EQ(window.Check(CheckExtractAll)->isChecked(), c.expected.ExtractAll != 0);
    EXPECT_EQ(window.Check(CheckDeleteAll)->isChecked(), c.expected.DeleteAll != 0);
    EXPECT_EQ(window.Check(CheckDialog)->isChecked(), c.expected.ExtractDialog != 0);
    EXPECT_EQ(window.Check(CheckSubfolders)->isChecked(), c.expected.Subfolders != 0);
    EXPECT_EQ(window.Check(CheckCompress)->isChecked(), c.expected.Compress != 0);
    EXPECT_EQ(window.MenuItem(MenuDialect39)->isChecked(), c.expected.Dialect39 != 0);
    EXPECT_EQ(window.MenuItem(MenuDialect400)->isChecked(), c.expected.Dialect400 != 0);
    EXPECT_EQ(window.MenuItem(MenuInsertDataSection)->isChecked(),
              c.expected.InsertDataSection != 0);
    EXPECT_EQ(window.MenuItem(MenuInsertIncludeBinary)->isChecked(),
              c.expected.InsertIncludeBinary != 0);
    EXPECT_EQ(window.PackLevelBar()->value(), c.level);
    EXPECT_EQ(window.Check(CheckCompress)->text(),
              QStringLiteral(" Dateien komprimieren  Stufe: ") + QString::number(c.level));
}

// Sets both dialects, so the cases show that the two menu marks are independent and neither clears
// the other. Fields not set here keep their defaults, as do the settings the file leaves out.
Settings BothMarks() {
    Settings s;
    s.WindowX = 40;
    s.WindowY = 60;
    s.Dialect39 = 1;
    s.Dialect400 = 1;
    return s;
}

// The level must end up within 1 to 10: a Packrate of 0 gives 1, 25 gives 10, and no file gives
// 10. The case names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, MainWindowStartTest,
    ::testing::Values(
        StartCase{"NoFile", nullptr, Settings{}, 10},
        StartCase{"BothMarksPackrate0",
                  "[Window]\r\nWindowX = 40\r\nWindowY = 60\r\n[PB-Version]\r\n"
                  "Version 3.9x = 1\r\nVersion 4.00 = 1\r\n[Packrate]\r\nPackrate = 0\r\n",
                  BothMarks(), 1},
        StartCase{"BothMarksPackrate25",
                  "[Window]\r\nWindowX = 40\r\nWindowY = 60\r\n[PB-Version]\r\n"
                  "Version 3.9x = 1\r\nVersion 4.00 = 1\r\n[Packrate]\r\nPackrate = 25\r\n",
                  BothMarks(), 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, LevelCaptionFollowsTheScrollBarWhileItMoves) {
    MainWindow& window = Start().Window();
    QScrollBar* bar = window.PackLevelBar();
    // One step down from the starting level of 10.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(window.Check(CheckCompress)->text(),
              QStringLiteral(" Dateien komprimieren  Stufe: 9"));
    // While the slider is held down, a new position counts as dragging. The caption must change
    // before the release, not after it.
    bar->setSliderDown(true);
    bar->setSliderPosition(4);  // dragging the thumb
    EXPECT_EQ(window.Check(CheckCompress)->text(),
              QStringLiteral(" Dateien komprimieren  Stufe: 4"));
    bar->setSliderDown(false);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    // The page step of 1 takes the level from 4 to 3.
    EXPECT_EQ(bar->value(), 3);
    EXPECT_EQ(window.Check(CheckCompress)->text(),
              QStringLiteral(" Dateien komprimieren  Stufe: 3"));
}

// How many colours the image has inside the rectangle (in window pixels).
int ColourCount(const QImage& image, const QRect& rect, qreal ratio) {
    QSet<QRgb> colours;
    // The image has device pixels: at a ratio of 2, a rectangle at 10,20 of size 100 x 30 becomes
    // 20,40 of size 200 x 60.
    const QRect pixels(rect.topLeft() * ratio, rect.size() * ratio);
    // bottom() and right() are still inside the rectangle, hence <= in both loops.
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    return static_cast<int>(colours.size());
}

// The window after a run, with the ratios in the list and the statistics in the status bar, is
// saved for people to look at; it must show what the window shows.
TEST_F(MainWindowTest, ScreenshotOfTheWindow) {
    Program& program = Start();
    QByteArray text;
    // Only 17 different lines repeat until 60000 bytes are reached, so this file compresses well.
    for (int i = 0; text.size() < 60000; ++i) {
        text += "Ein Satz, der sich mit kleinen Unterschieden wiederholt: " +
                QByteArray::number(i % 17) + "\r\n";
    }
    QByteArray noise(10000, '\0');
    // A xorshift generator with a fixed start value gives the same hardly compressible bytes in
    // each run. The start value must not be 0, because the shifts and XORs would then give 0 for
    // ever.
    uint32_t state = 2463534242u;
    for (qsizetype i = 0; i < noise.size(); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        noise[i] = static_cast<char>(state >> 24);
    }
    WriteFile(Work("brief.txt"), text);
    WriteFile(Work("rauschen.bin"), noise);
    // An empty file puts a row with size zero into the list, where a ratio has no original size to
    // divide by.
    WriteFile(Work("leer.txt"), QByteArray());
    for (const char* name : {"brief.txt", "rauschen.bin", "leer.txt"}) {
        AddPath(program.List(), program.Ports(), program.Ports(), Work(name));
    }
    // The answer must be waiting before the click, since the run asks for the output file during
    // it.
    dialogs_.AnswerNextRequester({QString::fromStdString(Work("shot.pb"))});
    MainWindow& window = program.Window();
    window.Button(ButtonStart)->click();
    // Checked straight after click(), so the run has to be finished when the click returns.
    ASSERT_TRUE(QFile::exists(QString::fromStdString(Work("shot.pb"))));
    window.List()->selectRow(1);
    // Lets waiting events, such as repaints after the new selection, run before the picture is
    // taken.
    QTest::qWait(20);

    const QPixmap shot = window.grab();
    const QString path = QStringLiteral(DUMFR_SCREENSHOT_DIR "/datenumformer-window.png");
    ASSERT_TRUE(shot.save(path));
    // Read back from disk so that the saved picture itself is examined. The ratio comes from the
    // pixmap, as the loaded image does not carry it.
    const QImage image(path);
    const qreal ratio = shot.devicePixelRatio();
    EXPECT_EQ(image.size(), window.size() * ratio);
    // Text stands in the rows, on the buttons, in the frame of options and in the status bar.
    const QWidget* area = window.ControlArea();
    const auto inWindow = [&](const QWidget* widget) {
        return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    };
    const QTableView* list = window.List();
    // The viewport leaves out the header, whose text would add colours even if the three rows were
    // blank.
    const QRect rows(list->viewport()->mapTo(&window, QPoint(0, 0)),
                     QSize(list->viewport()->width(), 3 * list->rowHeight(0)));
    // The type is spelled out because the compiler cannot deduce it from nested braces.
    for (const auto& [name, rect] : std::initializer_list<std::pair<const char*, QRect>>{
             {"rows", rows},
             {"start button", inWindow(window.Gadget(ButtonStart))},
             {"options", inWindow(window.Gadget(FrameSettings))},
             {"status bar", inWindow(window.statusBar())}}) {
        // A blank area has a single colour; background, text and the smoothed edges of letters
        // give at least three.
        EXPECT_GE(ColourCount(image, rect, ratio), 3) << name << " is blank";
    }
    EXPECT_GE(ColourCount(image, inWindow(area), ratio), 8);
}

}  // namespace
}  // namespace dumfr::testing
