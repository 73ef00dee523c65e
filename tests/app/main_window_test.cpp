// The window as it opens: size, controls, texts, menus, focus order and the settings in it.

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QTableView>
#include <QtTest/QTest>

#include "app/main_window.h"
#include "app/window_ports.h"
#include "filelist/adding.h"
#include "window_test_support.h"

namespace dumfr::testing {
namespace {

using MainWindowTest = WindowTest;

struct ControlRow {
    int gadget;
    QRect rect;
    const char* text;  // nullptr: no caption to compare
};

const ControlRow kControls[] = {
    {FrameList, {5, 5, 645, 400}, nullptr},
    {FrameProgress, {5, 415, 645, 40}, nullptr},
    {ProgressBar, {10, 426, 635, 25}, nullptr},
    {FileListView, {15, 20, 625, 210}, nullptr},
    {ButtonAddFile, {15, 240, 130, 35}, "Datei hinzufügen"},
    {ButtonRemoveFile, {155, 240, 130, 35}, "Datei entfernen"},
    {ButtonExit, {155, 360, 130, 35}, "Exit"},
    {ButtonStart, {15, 360, 130, 35}, "Start"},
    {ButtonClearList, {155, 280, 130, 35}, "Liste löschen"},
    {ButtonCheck, {15, 320, 130, 35}, "Prüfen"},
    {FrameSettings, {295, 235, 345, 160}, nullptr},
    {CheckExtractAll, {305, 255, 325, 15}, " Peozedur einfügen um alle Dateien zu entpacken"},
    {CheckDeleteAll, {305, 280, 325, 15}, " Prozedur einfügen um alle Dateien zu löschen"},
    {CheckCompress, {305, 355, 325, 15}, " Dateien komprimieren  Stufe: 10"},
    {CheckSubfolders, {305, 330, 325, 15}, " Bei 'Ordner hinzufügen' Unterordner einbeziehen"},
    {ButtonAddFolder, {15, 280, 130, 35}, "Ordner hinzufügen"},
    {CheckDialog, {305, 305, 325, 15}, " Dialog zum Entpacken einfügen"},
    {ScrollPackLevel, {305, 373, 325, 15}, nullptr},
    {ButtonSaveList, {155, 320, 60, 35}, "Liste        speichern"},
    {ButtonLoadList, {225, 320, 60, 35}, "Liste   laden"},
};

TEST_F(MainWindowTest, ControlsStandAtTheirRectanglesWithTheirTexts) {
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
    EXPECT_GE(area->height(), 455) << "the progress frame ends at 455";
    EXPECT_EQ(window.statusBar()->geometry().bottom(), 504);

    for (const ControlRow& control : kControls) {
        SCOPED_TRACE(control.gadget);
        QWidget* widget = window.Gadget(control.gadget);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget(), area);
        EXPECT_EQ(widget->geometry(), control.rect);
        if (control.text != nullptr) {
            const QString caption = window.Check(control.gadget) != nullptr
                                        ? window.Check(control.gadget)->text()
                                        : window.ButtonCaption(control.gadget);
            EXPECT_EQ(caption, QString::fromUtf8(control.text));
        }
    }
    EXPECT_EQ(qobject_cast<QGroupBox*>(window.Gadget(FrameSettings))->title(),
              QStringLiteral("Einstellungen"));
    EXPECT_EQ(window.Progress()->minimum(), 0);
    EXPECT_EQ(window.Progress()->maximum(), 100);
    EXPECT_EQ(window.Progress()->value(), 0);
    EXPECT_EQ(window.PackLevelBar()->minimum(), 1);
    EXPECT_EQ(window.PackLevelBar()->maximum(), 10);
    EXPECT_EQ(window.PackLevelBar()->pageStep(), 1);
    EXPECT_EQ(window.StatusField()->text(),
              QString::fromUtf8("Ready - Dateien: 0  Gesamtgröße: 0.000 kB"));
}

TEST_F(MainWindowTest, NarrowListButtonsShowEachWordOnItsOwnLine) {
    MainWindow& window = Start().Window();
    for (int gadget : {ButtonSaveList, ButtonLoadList}) {
        auto* label = window.Button(gadget)->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->wordWrap());
        EXPECT_TRUE(window.Button(gadget)->text().isEmpty()) << "the caption is drawn once";
        const int lineHeight = label->fontMetrics().height();
        EXPECT_GE(label->heightForWidth(label->width()), 2 * lineHeight);
    }
}

// Desktops often use a larger font than the one the rectangles were made for; the texts of
// the fixed controls must still be read whole.
TEST_F(MainWindowTest, CaptionsFitTheirControlsUnderALargerDesktopFont) {
    const QFont previous = QApplication::font();
    QFont large = previous;
    large.setPixelSize(16);
    QApplication::setFont(large);
    MainWindow& window = Start().Window();
    window.PackLevelBar()->setValue(3);
    window.Button(ButtonCheck)->click();  // "Abbrechen" while it runs, then back
    for (int gadget = 0; gadget < kGadgetCount; ++gadget) {
        SCOPED_TRACE(gadget);
        if (QCheckBox* check = window.Check(gadget)) {
            EXPECT_LE(check->sizeHint().width(), check->width()) << check->text().toStdString();
        } else if (QPushButton* button = window.Button(gadget);
                   button && !button->text().isEmpty()) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QSize needed = button->style()->sizeFromContents(
                QStyle::CT_PushButton, &option, button->fontMetrics().size(0, button->text()),
                button);
            EXPECT_LE(needed.width(), button->width()) << button->text().toStdString();
        }
    }
    for (int gadget : {ButtonSaveList, ButtonLoadList}) {
        auto* label = window.Button(gadget)->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        for (const QString& word : label->text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(word), label->width());
        }
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
    }
    const QString path = QStringLiteral(DUMFR_SCREENSHOT_DIR "/datenumformer-large-font.png");
    EXPECT_TRUE(window.grab().save(path));
    QApplication::setFont(previous);
}

TEST_F(MainWindowTest, ListHasFiveColumnsWithHeadersAndWidths) {
    MainWindow& window = Start().Window();
    QTableView* list = window.List();
    const char* headers[] = {"Nr.:", "Datei", "Pfad", "Größe", "Verhältnis"};
    const int widths[] = {50, 190, 160, 100, 121};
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

TEST_F(MainWindowTest, MenusCarryTheirTextsAndMnemonics) {
    MainWindow& window = Start().Window();
    const QList<QAction*> menus = window.menuBar()->actions();
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("Datei"));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(menus[2]->text(), QStringLiteral("Hilfe"));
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
        EXPECT_EQ(window.MenuItem(item)->isCheckable(),
                  item >= MenuDialect39 && item <= MenuInsertIncludeBinary);
    }
    // Separators stand after items 1, 3 and 4 of "Datei" and after item 7.
    const QList<QAction*> file = menus[0]->menu()->actions();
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
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled()) {
            int found = -1;
            for (int gadget = 0; gadget < kGadgetCount; ++gadget) {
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
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.Gadget(ButtonLoadList)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window.Gadget(FileListView));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window.Gadget(ButtonAddFile));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), window.Gadget(ButtonLoadList));
    EXPECT_EQ(window.Gadget(ScrollPackLevel)->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(window.Gadget(ProgressBar)->focusPolicy(), Qt::NoFocus);
}

struct StartCase {
    const char* name;
    const char* ini;  // nullptr: no settings file
    Settings expected;
    int level;
};

class MainWindowStartTest : public WindowTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(MainWindowStartTest, SettingsGoIntoTheControls) {
    const StartCase& c = GetParam();
    if (c.ini != nullptr) {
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

Settings BothMarks() {
    Settings s;
    s.WindowX = 40;
    s.WindowY = 60;
    s.Dialect39 = 1;
    s.Dialect400 = 1;
    return s;
}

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
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(window.Check(CheckCompress)->text(),
              QStringLiteral(" Dateien komprimieren  Stufe: 9"));
    bar->setSliderDown(true);
    bar->setSliderPosition(4);  // dragging the thumb
    EXPECT_EQ(window.Check(CheckCompress)->text(),
              QStringLiteral(" Dateien komprimieren  Stufe: 4"));
    bar->setSliderDown(false);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(bar->value(), 3);
    EXPECT_EQ(window.Check(CheckCompress)->text(),
              QStringLiteral(" Dateien komprimieren  Stufe: 3"));
}

TEST_F(MainWindowTest, ScreenshotOfTheWindow) {
    Program& program = Start();
    for (const char* name : {"alice29.txt", "asyoulik.txt", "random_org_10k.bin"}) {
        AddPath(program.List(), program.Ports(), program.Ports(), SampleFile(name));
    }
    // After a run the ratios stand in the list and the statistics in the status bar.
    seams::SetNextFileNames({QString::fromStdString(Work("shot.pb"))});
    program.Window().Button(ButtonStart)->click();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Work("shot.pb"))));
    program.Window().List()->selectRow(1);
    QTest::qWait(20);
    const QString path = QStringLiteral(DUMFR_SCREENSHOT_DIR "/datenumformer-window.png");
    ASSERT_TRUE(program.Window().grab().save(path));
    EXPECT_TRUE(QFile::exists(path));
}

}  // namespace
}  // namespace dumfr::testing
