// Events of the main window reach their operations: menus, options, keys, drops, the way out.

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>

#include <functional>

#include "app/main_window.h"
#include "app/program_directory.h"
#include "app/shown_text.h"
#include "app/window_ports.h"
#include "filelist/adding.h"
#include "filelist/entries.h"
#include "url_recorder.h"
#include "window_test_support.h"

namespace dumfr::testing {
namespace {

using DispatchTest = WindowTest;

// Choosing the include mode clears the compress tick and disables both packing controls. Going
// back enables them but does not bring the tick back.
TEST_F(DispatchTest, InsertModeSwitchesThePackingControls) {
    MainWindow& window = Start().Window();
    // The tick must be set at the start, or the cleared box further down would prove nothing.
    ASSERT_TRUE(window.Check(CheckCompress)->isChecked());
    window.MenuItem(MenuInsertIncludeBinary)->trigger();
    EXPECT_TRUE(window.MenuItem(MenuInsertIncludeBinary)->isChecked());
    EXPECT_FALSE(window.MenuItem(MenuInsertDataSection)->isChecked());
    EXPECT_FALSE(window.Check(CheckCompress)->isEnabled());
    EXPECT_FALSE(window.PackLevelBar()->isEnabled());
    EXPECT_FALSE(window.Check(CheckCompress)->isChecked());

    window.MenuItem(MenuInsertDataSection)->trigger();
    EXPECT_TRUE(window.Check(CheckCompress)->isEnabled());
    EXPECT_TRUE(window.PackLevelBar()->isEnabled());
    EXPECT_FALSE(window.Check(CheckCompress)->isChecked()) << "the tick stays cleared";
}

TEST_F(DispatchTest, MenuPairsBehaveLikeRadioChoices) {
    // Written before Start, which reads it. Both dialects are marked, a state the menu itself does
    // not produce but a file can hold, and the first choice has to resolve it.
    WriteFile(Work("Datenumformer.ini"),
              "[PB-Version]\r\nVersion 3.9x = 1\r\nVersion 4.00 = 1\r\n");
    MainWindow& window = Start().Window();
    window.MenuItem(MenuDialect400)->trigger();
    EXPECT_FALSE(window.MenuItem(MenuDialect39)->isChecked());
    EXPECT_TRUE(window.MenuItem(MenuDialect400)->isChecked());
    // A checkable QAction toggles itself when triggered, so choosing the marked item again would
    // clear it unless the window sets the mark back.
    window.MenuItem(MenuDialect400)->trigger();
    EXPECT_TRUE(window.MenuItem(MenuDialect400)->isChecked()) << "never clears its own mark";
    window.MenuItem(MenuDialect39)->trigger();
    EXPECT_TRUE(window.MenuItem(MenuDialect39)->isChecked());
    EXPECT_FALSE(window.MenuItem(MenuDialect400)->isChecked());
}

TEST_F(DispatchTest, ExtractAllStaysTickedWhileTheDialogIsOn) {
    MainWindow& window = Start().Window();
    QCheckBox* extractAll = window.Check(CheckExtractAll);
    QCheckBox* dialog = window.Check(CheckDialog);
    ASSERT_TRUE(dialog->isChecked());
    // The click unticks the box at first; the window has to tick it again as long as the dialog
    // option is on.
    extractAll->click();
    EXPECT_TRUE(extractAll->isChecked());
    dialog->click();
    EXPECT_FALSE(dialog->isChecked());
    EXPECT_TRUE(extractAll->isChecked());
    extractAll->click();
    EXPECT_FALSE(extractAll->isChecked()) << "free once the dialog is off";
    dialog->click();
    EXPECT_TRUE(extractAll->isChecked()) << "ticking the dialog ticks it again";
}

// One key press and whether it removes the selected row.
struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool removes;
};

class RemoveKeyTest : public WindowTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(RemoveKeyTest, OnlyDeleteAndTheKeypadDecimalKeyRemoveTheSelectedRow) {
    Program& program = Start();
    AddRows(program, {"a.txt", "b.txt", "c.txt"});
    QTableView* list = program.Window().List();
    list->setFocus();
    list->selectRow(1);
    // The cast picks the overload that takes a Qt::Key, as keyClick also accepts a plain
    // character.
    QTest::keyClick(list, static_cast<Qt::Key>(GetParam().key), GetParam().modifiers);
    const int expected = GetParam().removes ? 2 : 3;
    ASSERT_EQ(EntryCount(program.List()), expected);
    if (GetParam().removes) {
        // With row 1 gone, c.txt moves up from row 2 to row 1. Its number cell must follow and
        // reads 2, since shown numbers count from 1 and rows from 0.
        EXPECT_EQ(EntryFileName(program.List(), 1), "c.txt");
        EXPECT_EQ(program.List().rows.CellText(1, ColumnNumber), "2");
    }
}

// The keypad's decimal key sends a comma or a period depending on the keyboard layout, so both
// count, but only with the keypad modifier. Delete counts with or without that modifier and not
// with Shift.
INSTANTIATE_TEST_SUITE_P(
    Keys, RemoveKeyTest,
    ::testing::Values(KeyCase{"Delete", Qt::Key_Delete, Qt::NoModifier, true},
                      KeyCase{"KeypadDelete", Qt::Key_Delete, Qt::KeypadModifier, true},
                      KeyCase{"KeypadComma", Qt::Key_Comma, Qt::KeypadModifier, true},
                      KeyCase{"KeypadPeriod", Qt::Key_Period, Qt::KeypadModifier, true},
                      KeyCase{"Period", Qt::Key_Period, Qt::NoModifier, false},
                      KeyCase{"Comma", Qt::Key_Comma, Qt::NoModifier, false},
                      KeyCase{"Backspace", Qt::Key_Backspace, Qt::NoModifier, false},
                      KeyCase{"ShiftDelete", Qt::Key_Delete, Qt::ShiftModifier, false},
                      KeyCase{"KeypadMinus", Qt::Key_Minus, Qt::KeypadModifier, false},
                      KeyCase{"LetterD", Qt::Key_D, Qt::NoModifier, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DispatchTest, RemovingARowLeavesNothingSelected) {
    Program& program = Start();
    AddRows(program, {"a.txt", "b.txt", "c.txt"});
    QTableView* list = program.Window().List();
    list->setFocus();
    list->selectRow(0);
    // The first press removes a.txt and clears the selection. The second press and the button then
    // find no selected row, so two of the three rows stay.
    QTest::keyClick(list, Qt::Key_Delete);
    QTest::keyClick(list, Qt::Key_Delete);
    QTest::mouseClick(program.Window().Button(ButtonRemoveFile), Qt::LeftButton);
    ASSERT_EQ(EntryCount(program.List()), 2);
    EXPECT_EQ(EntryFileName(program.List(), 0), "b.txt");
    EXPECT_EQ(program.Ports().SelectedRow(), -1);
}

TEST_F(DispatchTest, DeleteKeyWorksWhereverTheFocusIs) {
    Program& program = Start();
    AddRows(program, {"a.txt"});
    program.Window().List()->selectRow(0);
    // The key goes to the start button, which has nothing to do with the list, and still removes
    // the row selected there.
    QTest::keyClick(program.Window().Button(ButtonStart), Qt::Key_Delete);
    EXPECT_EQ(EntryCount(program.List()), 0);
}

// Sends the window the two events of a drop directly, in the order a real drag gives them. Both
// events point to the same mime data, which therefore has to live until the second is handled. An
// assertion that fails here ends only this function, not the test that called it.
void Drop(MainWindow& window, const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at(300, 100);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
}

TEST_F(DispatchTest, DroppedFilesBecomeRowsInDropOrder) {
    Program& program = Start();
    QList<QUrl> urls;
    // The order z, x, y is neither ascending nor descending, so a list that sorted its rows would
    // fail.
    for (const char* name : {"z.txt", "x.txt", "y.txt"}) {
        WriteFile(Work(name), "123");
        urls << QUrl::fromLocalFile(QString::fromStdString(Work(name)));
    }
    Drop(program.Window(), urls);
    ASSERT_EQ(EntryCount(program.List()), 3);
    EXPECT_EQ(EntryPath(program.List(), 0), Work("z.txt"));
    EXPECT_EQ(EntryPath(program.List(), 1), Work("x.txt"));
    EXPECT_EQ(EntryPath(program.List(), 2), Work("y.txt"));
    // Three files of three bytes each make 9 bytes, shown as 0.009 kB.
    EXPECT_EQ(program.Window().StatusField()->text(),
              QString::fromUtf8("Ready - Dateien: 3  Gesamtgröße: 0.009 kB"));
}

TEST_F(DispatchTest, DroppedFolderIsScannedIntoSubfoldersOnlyWhenTicked) {
    QDir(work_.path()).mkpath(QStringLiteral("tree/sub"));
    WriteFile(Work("tree/top.txt"), "1");
    WriteFile(Work("tree/sub/deep.txt"), "22");
    Program& program = Start();
    const QUrl tree = QUrl::fromLocalFile(QString::fromStdString(Work("tree")));
    // The box for subfolders is still unticked, so only top.txt is found.
    Drop(program.Window(), {tree});
    ASSERT_EQ(EntryCount(program.List()), 1);
    EXPECT_EQ(EntryPath(program.List(), 0), Work("tree/top.txt"));

    program.Window().Check(CheckSubfolders)->click();
    Drop(program.Window(), {tree});
    // The second drop adds top.txt once more and deep.txt: 1 + 2 = 3. Adding does not filter out a
    // path that is already listed.
    EXPECT_EQ(EntryCount(program.List()), 3);
}

TEST_F(DispatchTest, InfoAboutLeftOutNamesShowsThemAsTheSystemHasThem) {
    Program& program = Start();
    // Leaves only the boxes that the drop itself brings up for the count below.
    dialogs_.messages.clear();
    // Neither the Japanese name nor the emoji can be written in Windows-1252, so those two files
    // are left out of the list and named in one message, while ok.txt gets its row.
    const std::string japanese = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.txt";
    const std::string emoji = "emoji\xF0\x9F\x98\x80.bin";
    QList<QUrl> urls;
    for (const std::string& name : {japanese, emoji, std::string("ok.txt")}) {
        WriteFile(Work(name), "123");
        urls << QUrl::fromLocalFile(QString::fromStdString(Work(name)));
    }
    Drop(program.Window(), urls);
    EXPECT_EQ(EntryCount(program.List()), 1);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].title, QStringLiteral("Info"));
    const QString text = dialogs_.messages[0].text;
    EXPECT_TRUE(text.contains(QString::fromStdString(Work(japanese)))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(Work(emoji)))) << text.toStdString();
    // A question mark would be the trace of a name forced through the narrower character set.
    EXPECT_FALSE(text.contains(QLatin1Char('?'))) << text.toStdString();
}

TEST_F(DispatchTest, OptionsSurviveARestart) {
    {
        // The references live in this block only, because the program they point to is destroyed
        // before the second start.
        Program& program = Start();
        MainWindow& window = program.Window();
        window.move(230, 170);
        window.MenuItem(MenuDialect39)->trigger();
        window.MenuItem(MenuInsertIncludeBinary)->trigger();
        window.Check(CheckDeleteAll)->click();
        window.Check(CheckSubfolders)->click();
        window.PackLevelBar()->setValue(6);
        window.close();  // the close box
        EXPECT_EQ(exits_, 1);
        EXPECT_TRUE(program.Ended());
    }
    // Destroys the first program, so that what the second one shows can only come from the
    // settings file.
    program_.reset();
    Program& again = Start();
    MainWindow& window = again.Window();
    EXPECT_EQ(window.pos(), QPoint(230, 170));
    EXPECT_TRUE(window.MenuItem(MenuDialect39)->isChecked());
    EXPECT_FALSE(window.MenuItem(MenuDialect400)->isChecked());
    EXPECT_TRUE(window.MenuItem(MenuInsertIncludeBinary)->isChecked());
    // The compress box was not clicked above. It is clear and disabled because the include mode
    // was saved, and that mode must act on the controls at the start as it does from the menu.
    EXPECT_FALSE(window.Check(CheckCompress)->isChecked());
    EXPECT_FALSE(window.Check(CheckCompress)->isEnabled());
    EXPECT_TRUE(window.Check(CheckDeleteAll)->isChecked());
    EXPECT_TRUE(window.Check(CheckSubfolders)->isChecked());
    EXPECT_EQ(window.PackLevelBar()->value(), 6);
}

TEST_F(DispatchTest, ExitButtonAndMenuWriteTheSettingsAndEnd) {
    for (int way : {0, 1}) {
        // Without this the second round would find the file that the first round wrote, and its
        // check would pass for nothing.
        QFile::remove(QString::fromStdString(Work("Datenumformer.ini")));
        Program& program = Start();
        if (way == 0) {
            program.Window().Button(ButtonExit)->click();
        } else {
            program.Window().MenuItem(MenuExit)->trigger();
        }
        EXPECT_TRUE(program.Ended());
        EXPECT_TRUE(QFile::exists(QString::fromStdString(Work("Datenumformer.ini"))));
    }
    // The fixture's counter runs on over both rounds, one exit for each way.
    EXPECT_EQ(exits_, 2);
}

TEST_F(DispatchTest, HelpPageAppearsAndGoesAgain) {
    // Catches addresses with the file scheme, so the help page is recorded and no browser starts.
    UrlRecorder opened("file");
    Program& program = Start();
    program.SetHelpPageLifetime(std::chrono::milliseconds(1500));
    const QString page = QString::fromStdString(program.Config().programDirectory) +
                         QStringLiteral("Datenumformer.html");
    program.Window().MenuItem(MenuHelp)->trigger();
    // The page arrives some time after the command returns. qWaitFor runs the event loop until
    // then, or gives up after three seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.urls.isEmpty(); }, 3000));
    EXPECT_TRUE(QFile::exists(page));
    ASSERT_FALSE(opened.urls.isEmpty());
    EXPECT_EQ(opened.urls.front(), QUrl::fromLocalFile(page));
    // The wait is longer than the 1500 ms lifetime set above, so the page has time to be deleted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(page); }, 5000));

    // Ending the program while a page is shown deletes it at once.
    program.SetHelpPageLifetime(std::chrono::milliseconds(60000));
    program.Window().MenuItem(MenuHelp)->trigger();
    // The page must exist before the exit command, or its absence afterwards would say nothing.
    // Its lifetime of a minute is far longer than the test, so the deletion can only come from the
    // end of the program.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(page); }, 3000));
    program.Window().MenuItem(MenuExit)->trigger();
    EXPECT_FALSE(QFile::exists(page));
    EXPECT_TRUE(dialogs_.messages.empty());
}

// The offscreen platform has no program for any document, as a desktop without a browser.
TEST_F(DispatchTest, HelpPageNoProgramCanOpenIsReported) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        GTEST_SKIP() << "needs a platform that opens no documents";
    }
    Program& program = Start();
    // Keeps the page's own deletion out of the time this test waits.
    program.SetHelpPageLifetime(std::chrono::milliseconds(60000));
    program.Window().MenuItem(MenuHelp)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs_.messages.empty(); }, 3000));
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].title, QStringLiteral("Fehler"));
    EXPECT_EQ(dialogs_.messages[0].text,
              QString::fromUtf8("Konnte die Hilfe nicht öffnen: Für HTML-Seiten ist kein "
                                "Programm eingerichtet!"));
    EXPECT_FALSE(dialogs_.messages[0].yesNo);

    // A page that arrives after the end is neither opened nor reported.
    dialogs_.messages.clear();
    program.Window().MenuItem(MenuHelp)->trigger();
    program.Window().MenuItem(MenuExit)->trigger();
    // Runs the event loop for a moment, so that a page still on its way would be delivered and
    // show itself as a message.
    QTest::qWait(300);
    EXPECT_TRUE(dialogs_.messages.empty());
}

// The page is requested and the program destroyed right after. Whether the page is ready before or
// after that moment varies, so five rounds give the late arrival several chances. The recorder
// outlives every one of these programs and would see an address opened late.
TEST_F(DispatchTest, HelpPageArrivingWhenTheProgramIsGoneIsDropped) {
    UrlRecorder opened("file");
    for (int i = 0; i < 5; ++i) {
        Program& program = Start();
        program.SetHelpPageLifetime(std::chrono::milliseconds(0));
        program.Window().MenuItem(MenuHelp)->trigger();
        program_.reset();
    }
    QTest::qWait(300);
    EXPECT_TRUE(opened.urls.isEmpty());
    EXPECT_TRUE(dialogs_.messages.empty());
}

// Gives each folder exactly one file, so the number of rows tells how many folders a scan got
// through.
void MakeTree(const QString& root, int folders) {
    for (int i = 0; i < folders; ++i) {
        const QString folder = root + QStringLiteral("/d%1").arg(i);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/f.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
}

TEST_F(DispatchTest, CloseDuringAFolderScanEndsAtOnceWithoutSettings) {
    MakeTree(QString::fromStdString(Work("tree")), 20);
    Program& program = Start();
    program.Window().Check(CheckSubfolders)->click();
    dialogs_.AnswerNextRequester({QString::fromStdString(Work("tree"))});
    // A timer of 0 ms fires when events are next processed. That first happens inside the scan
    // started by the click below, so the close arrives in the middle of it.
    QTimer::singleShot(0, &program.Window(), [&] { program.Window().close(); });
    // Returns only after the scan has ended, which is why the results can be checked at once.
    program.Window().Button(ButtonAddFolder)->click();
    EXPECT_EQ(exits_, 1);
    EXPECT_TRUE(program.Ended());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Work("Datenumformer.ini"))));
    // With one file in each of 20 folders, fewer than 20 rows mean the scan stopped early.
    EXPECT_LT(EntryCount(program.List()), 20);
}

TEST_F(DispatchTest, AddFolderClickDuringAScanStopsEnteringSubfolders) {
    MakeTree(QString::fromStdString(Work("tree")), 20);
    Program& program = Start();
    MainWindow& window = program.Window();
    window.Check(CheckSubfolders)->click();
    dialogs_.AnswerNextRequester({QString::fromStdString(Work("tree"))});
    // The menu starts the scan and the button of the same command, clicked while it runs, stops
    // it. Only one requester answer is queued, and the click must not ask for another.
    QTimer::singleShot(0, &window, [&] { window.Button(ButtonAddFolder)->click(); });
    window.MenuItem(MenuAddFolder)->trigger();
    // Stopping works by clearing the option for subfolders, and the box shows that afterwards.
    // Unlike closing the window, it leaves the program running with its usual status line.
    EXPECT_FALSE(window.Check(CheckSubfolders)->isChecked());
    EXPECT_LT(EntryCount(program.List()), 20);
    EXPECT_EQ(exits_, 0);
    EXPECT_TRUE(window.StatusField()->text().startsWith(QStringLiteral("Ready - Dateien: ")));
}

TEST_F(DispatchTest, AbbrechenStopsTheCheck) {
    Program& program = Start();
    WriteFile(Work("same.txt"), "1");
    // The rows are appended directly, all with the same path. A check that ran to its end would
    // remove the duplicates and leave one row, so more than one row at the end shows the stop.
    for (int i = 0; i < 3000; ++i) {
        AppendEntry(program.List(), Work("same.txt"), 1);
    }
    MainWindow& window = program.Window();
    // Runs inside the check, at the first moment it handles events. By then the button's caption
    // has changed, and the same button now stops the check.
    QTimer::singleShot(0, &window, [&] {
        EXPECT_EQ(window.ButtonCaption(ButtonCheck), QStringLiteral("Abbrechen"));
        window.Button(ButtonClearList)->click();  // ignored while the check runs
        window.Button(ButtonCheck)->click();
    });
    window.Button(ButtonCheck)->click();
    EXPECT_EQ(window.ButtonCaption(ButtonCheck), QString::fromUtf8("Prüfen"));
    EXPECT_EQ(window.StatusField()->text(), QStringLiteral("Ready"));
    // The stop request stays set after the check has returned, and the list does not count as
    // checked.
    EXPECT_TRUE(program.List().StopRequested);
    EXPECT_FALSE(program.List().ListChecked);
    EXPECT_GT(EntryCount(program.List()), 1) << "stopped before all duplicates went";
}

// A list file may hold a line longer than any path, which names no file. The row keeps it and
// the check reports it whole; the window shows only as much of it as it can lay out at once.
TEST_F(DispatchTest, ListLineOfMillionsOfCharactersIsShownShortened) {
    // 1 + 1500000 + 1 + 1500000 + 4 = 3000006 characters, all ASCII, so bytes and shown characters
    // can be compared by their counts.
    const std::string line =
        "/" + std::string(1'500'000, 'd') + "/" + std::string(1'500'000, 'f') + ".txt";
    WriteFile(Work("lang.lst"), QByteArray::fromStdString(line + "\r\n"));
    Program& program = Start();
    dialogs_.AnswerNextRequester({QString::fromStdString(Work("lang.lst"))});
    program.Window().Button(ButtonLoadList)->click();
    ASSERT_EQ(EntryCount(program.List()), 1);
    EXPECT_EQ(EntryPath(program.List(), 0), line);

    // Reads through the view's model what the window would draw, while the list behind it keeps
    // the full text.
    const QAbstractItemModel* model = program.Window().List()->model();
    for (int column = 0; column < model->columnCount(); ++column) {
        SCOPED_TRACE(column);
        const QString cell = model->data(model->index(0, column), Qt::DisplayRole).toString();
        const QString tip = model->data(model->index(0, column), Qt::ToolTipRole).toString();
        EXPECT_LE(cell.size(), kLongestShownText);
        EXPECT_LE(QString(tip).remove(QLatin1Char('\n')).size(), kLongestShownText);
        for (const QString& tipLine : tip.split(QLatin1Char('\n'))) {
            EXPECT_LE(tipLine.size(), kLongestToolTipLine);
        }
        const std::string whole = program.List().rows.CellText(0, column);
        // A cell is shorter than its source exactly when the source has more than 5000 bytes.
        // Short cells, such as the row number, must therefore come through complete.
        EXPECT_EQ(cell.size() < static_cast<qsizetype>(whole.size()), whole.size() > 5000u);
    }

    // No file has this name, so the check reports it and takes the row out, which leaves the list
    // empty.
    program.Window().Button(ButtonCheck)->click();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    const ScriptedDialogs::Message& shown = dialogs_.messages[0];
    EXPECT_EQ(shown.title, QStringLiteral("Fehler"));
    EXPECT_EQ(shown.text, QStringLiteral("Die Datei '") + QString::fromStdString(line) +
                              QStringLiteral("' existiert nicht!"))
        << "the message reaches its box whole";
    EXPECT_LE(DisplayText(shown.text).size(), kLongestShownText);
    EXPECT_EQ(EntryCount(program.List()), 0);

    // The status field lays out no more either.
    program.Ports().SetStatusText("Packe Datei '" + line + "'");
    EXPECT_LE(program.Window().StatusField()->text().size(), kLongestShownText);
    EXPECT_TRUE(program.Window().StatusField()->text().startsWith(QStringLiteral("Packe Datei")));
}

TEST_F(DispatchTest, ListSavedAndLoadedThroughTheRequesters) {
    Program& program = Start();
    for (const char* name : {"a.txt", "b.txt"}) {
        WriteFile(Work(name), "abc");
        AddPath(program.List(), program.Ports(), program.Ports(), Work(name));
    }
    MainWindow& window = program.Window();
    // The name is given without an extension, and the saved file carries .lst all the same.
    dialogs_.AnswerNextRequester({QString::fromStdString(Work("Meine Liste"))});
    window.Button(ButtonSaveList)->click();
    QFile saved(QString::fromStdString(Work("Meine Liste.lst")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The list holds one full path on each line, in row order, with CR LF after the last one too.
    EXPECT_EQ(saved.readAll(),
              QByteArray::fromStdString(Work("a.txt") + "\r\n" + Work("b.txt") + "\r\n"));

    // Empties the list first, so the rows found afterwards can only come from the file.
    window.Button(ButtonClearList)->click();
    dialogs_.AnswerNextRequester({QString::fromStdString(Work("Meine Liste.lst"))});
    window.MenuItem(MenuLoadList)->trigger();
    ASSERT_EQ(EntryCount(program.List()), 2);
    EXPECT_EQ(EntryPath(program.List(), 1), Work("b.txt"));
    EXPECT_EQ(window.StatusField()->text(),
              QString::fromUtf8("Ready - Dateien: 2  Gesamtgröße: 0.006 kB"));
}

// Showing the new status line lets the window paint, but a click waiting in the queue must
// not start its command in the middle of the one that runs.
TEST_F(DispatchTest, StatusLineOfAShortCommandStartsNoOtherCommand) {
    struct Case {
        const char* name;
        std::function<void(MainWindow&)> command;
    };
    // Three ways to empty a list of one selected row; each ends by writing a new status line.
    const Case cases[] = {
        {"ClearList", [](MainWindow& w) { w.Button(ButtonClearList)->click(); }},
        {"RemoveFile", [](MainWindow& w) { w.Button(ButtonRemoveFile)->click(); }},
        {"DeleteKey", [](MainWindow& w) { QTest::keyClick(w.List(), Qt::Key_Delete); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program& program = Start();
        WriteFile(Work("a.txt"), "data");
        AddPath(program.List(), program.Ports(), program.Ports(), Work("a.txt"));
        MainWindow& window = program.Window();
        window.List()->selectRow(0);
        // The click on the exit button waits in the event queue until the command below handles
        // events for its status line.
        QTimer::singleShot(0, &window, [&] { window.Button(ButtonExit)->click(); });
        c.command(window);
        EXPECT_EQ(EntryCount(program.List()), 0);
        // A click that was still waiting would run now and end the program, so the next line also
        // proves that it was used up during the command.
        QCoreApplication::processEvents();
        EXPECT_FALSE(program.Ended()) << "the waiting click was taken by the status line";
        EXPECT_EQ(exits_, 0);
    }
}

TEST_F(DispatchTest, StopClickWaitsForThePollThatWantsIt) {
    Program& program = Start();
    WindowPorts& ports = program.Ports();
    // From here on clicks are kept for TakeEvent and do not start their commands.
    ports.BeginLongOperation();
    program.Window().Button(ButtonClearList)->click();
    program.Window().Button(ButtonStart)->click();
    program.Window().MenuItem(MenuExit)->trigger();
    // A status update in between takes what it finds but keeps the click a poll watches for.
    ports.ShowStatus("Erstelle Sourcefile", 10);
    // Of the three clicks only the one on the start button is left. The one before it and the exit
    // after it were taken by the status update.
    EXPECT_TRUE(ports.TakeEvent().IsGadget(ButtonStart));
    EXPECT_EQ(ports.TakeEvent().kind, EventKind::None);
    // This click is not polled before the operation ends, and it must not reach the next
    // operation.
    program.Window().Button(ButtonStart)->click();
    ports.EndLongOperation();
    // The exit chosen during the operation was dropped, not put off until its end.
    EXPECT_FALSE(program.Ended());

    ports.BeginLongOperation();
    EXPECT_EQ(ports.TakeEvent().kind, EventKind::None) << "a click of an earlier run is gone";
    ports.EndLongOperation();
}

TEST_F(DispatchTest, ProgramFolderFallsBackToAPrivateFolderWhenNotWritable) {
    // The result ends in a slash whether or not the given path did, so a file name can be appended
    // directly.
    EXPECT_EQ(WritableProgramDirectory(Work("prog")), Work("prog/"));
    EXPECT_EQ(WritableProgramDirectory(Work("prog/")), Work("prog/"));
    // Set before the fallback is looked up, so the cache folder lies in the test's own directory
    // and not in the user's.
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(Work("cache")));
    // Not even root can create files in /proc.
    const std::string fallback = WritableProgramDirectory("/proc");
    EXPECT_EQ(fallback, Work("cache/datenumformer/"));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(fallback)).isWritable());
    // In Qt's permission bits the last two hex digits belong to the group and to others, so 0x0077
    // covers their read, write and execute rights.
    EXPECT_EQ(QFile::permissions(QString::fromStdString(fallback)) & 0x0077, 0)
        << "only its owner may look inside";
    // The variable belongs to the whole process and would redirect the cache folder of later
    // tests.
    qunsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace dumfr::testing
