// Whole generation runs through the window: the output decodes back to the listed files, a
// stop leaves nothing behind, and nothing else starts while a run goes on.

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/about_window.h"
#include "app/main_window.h"
#include "app/window_ports.h"
#include "filelist/adding.h"
#include "filelist/entries.h"
#include "packer/packer.h"
#include "window_test_support.h"

namespace dumfr::testing {
namespace {

// One file block of a generated source, read back from its DataSection.
struct DecodedBlock {
    // Size of the file before packing. For a packed block it differs from the number of bytes
    // stored in the source, and it sets the size of the buffer the block is unpacked into.
    uint32_t length = 0;
    bool packed = false;
    std::string bytes;        // the file as the generated program would extract it
    std::string includePath;  // mode IncludeBinary
};

// Scans the source for label lines that begin with "  Start" and end with a colon, then reads the
// block by position: the length one line below, the packed flag two below, the data label three
// below and the data from the fourth on. A label with fewer than three lines after it is skipped.
// Blocks come back in source order, so a test can compare them with the list by index.
std::vector<DecodedBlock> DecodeSource(const QByteArray& source) {
    std::vector<DecodedBlock> blocks;
    const QList<QByteArray> lines = source.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        line.chop(line.endsWith('\r') ? 1 : 0);
        if (!line.startsWith("  Start") || !line.endsWith(':') || i + 3 >= lines.size()) {
            continue;
        }
        DecodedBlock block;
        const QByteArray lengthLine = lines[i + 1].trimmed();
        // The trimmed line has a seven-character prefix, "Data.l ", so the number runs from index
        // 7 to the next space.
        block.length = lengthLine.mid(7, lengthLine.indexOf(' ', 7) - 7).toUInt();
        block.packed = lines[i + 2].startsWith("  Data.b 1");
        uint32_t stored = block.length;
        const QByteArray label = lines[i + 3];
        // A packed block stores fewer bytes than the file has, and the label line then carries
        // that count after "PackSize: " (ten characters). Without it the stored size stays equal
        // to the length.
        if (const qsizetype at = label.indexOf("PackSize: "); at >= 0) {
            stored = label.mid(at + 10).trimmed().toUInt();
        }
        std::string data;
        qsizetype j = i + 4;
        for (; j < lines.size() && lines[j].startsWith("  Data.l "); ++j) {
            for (const QByteArray& value : lines[j].mid(9).trimmed().split(',')) {
                // The values are signed 32-bit numbers whose memory bytes are the file's bytes. On
                // a little-endian machine 1 becomes 01 00 00 00 and -1 becomes FF FF FF FF.
                const int32_t v = value.trimmed().toInt();
                char le[4];
                std::memcpy(le, &v, 4);
                data.append(le, 4);
            }
        }
        if (j < lines.size() && lines[j].startsWith("   IncludeBinary \"")) {
            // The trimmed line starts with IncludeBinary, a space and a quote, 15 characters in
            // total. Trimming has also removed a trailing carriage return, so the chop below takes
            // off just the closing quote.
            QByteArray path = lines[j].trimmed().mid(15);
            path.chop(path.endsWith('\r') ? 2 : 1);
            block.includePath = path.toStdString();
        }
        // Data shorter than the stored size is filled up with zero bytes; longer data is kept,
        // since whole 32-bit values can overshoot. A 5-byte file written as two values gives 8
        // bytes here, and substr below cuts them back to 5.
        data.resize(std::max<size_t>(data.size(), stored));
        if (block.packed) {
            block.bytes.resize(block.length);
            const uint32_t n = UnpackBufferChecked(
                reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                reinterpret_cast<uint8_t*>(block.bytes.data()), block.bytes.size());
            // Cut to the count the unpacker reports, so that an unpack which ends short shows up
            // as a difference from the original file instead of being hidden by zero bytes.
            block.bytes.resize(n);
        } else if (block.includePath.empty()) {
            block.bytes = data.substr(0, block.length);
        }
        blocks.push_back(block);
    }
    return blocks;
}

// A file that cannot be opened gives the same empty result as an empty file. A test that needs the
// output to exist therefore has to check for that separately.
QByteArray ReadAll(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Shared steps for tests that drive a run through the window. The click on Start returns when the
// run is over, so requester answers and DuringRun hooks have to be in place before it.
class GenerationWindowTest : public WindowTest {
  protected:
    // Points the generator's temporary files at a folder inside the test's own work folder, so
    // that ScratchEmpty can tell whether a run left something behind. It has to come before the
    // run starts.
    Program& StartWithScratch() {
        Program& program = Start();
        QDir(work_.path()).mkdir(QStringLiteral("scratch"));
        program.Generator().scratchFolder = Work("scratch/");
        return program;
    }

    // Adds straight to the list, without the window's buttons or a requester. A folder works as
    // well as a file.
    void Add(Program& program, const std::string& path) {
        AddPath(program.List(), program.Ports(), program.Ports(), path);
    }

    // A file that takes the packer a while: text that repeats only loosely.
    std::string LargeFile(int megabytes) {
        // Copies of the sample are joined until the size is reached, and in each copy one byte in
        // 97 is replaced, starting at the round's number, so the copies differ. Round 0 puts 'A'
        // at offset 0 and 'T' at 97 (97 % 26 = 19); round 1 starts with 'C' at offset 1. The
        // sample must not be empty, because the loop ends only when the text has grown. The last
        // copy is added whole, so the file can exceed the requested size.
        QByteArray text;
        const QByteArray base = ReadAll(SampleFile("lcet10.txt"));
        for (int round = 0; text.size() < megabytes * (1 << 20); ++round) {
            QByteArray copy = base;
            for (qsizetype k = round; k < copy.size(); k += 97) {
                copy[k] = static_cast<char>('A' + (k + round) % 26);
            }
            text += copy;
        }
        WriteFile(Work("large.txt"), text);
        return Work("large.txt");
    }

    bool ScratchEmpty() const {
        // Hidden files count too. A missing folder would also list as empty, so the result means
        // something only after StartWithScratch.
        return QDir(QString::fromStdString(Work("scratch")))
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
            .isEmpty();
    }

    // Runs `action` once while the run shows "Stop" and the bar first meets `when`.
    void DuringRun(Program& program, std::function<bool(int)> when, std::function<void()> action) {
        // Shared because the connected handler outlives this call. The handler runs inside the
        // bar's valueChanged signal, thus in the middle of the run, and the caption test ignores
        // changes of the bar outside a run.
        auto fired = std::make_shared<bool>(false);
        QObject::connect(program.Window().Progress(), &QProgressBar::valueChanged,
                         program.Window().Progress(), [&program, when, action, fired](int value) {
                             if (*fired || program.Window().ButtonCaption(ButtonStart) != "Stop" ||
                                 !when(value)) {
                                 return;
                             }
                             *fired = true;
                             // The flag is already set at this point, so if the action itself
                             // moves the bar, the nested signal returns at once instead of
                             // repeating the action.
                             action();
                         });
    }
};

// Runs text, random bytes, very small files and an empty one through the generator and decodes the
// result. The comparison holds whether a block was packed or stored plain.
TEST_F(GenerationWindowTest, WholeRunDecodesBackToTheListedFiles) {
    Program& program = StartWithScratch();
    const std::vector<std::string> files = {SampleFile("alice29.txt"),
                                            SampleFile("random_org_10k.bin"), SampleFile("x"),
                                            SampleFile("64x"), SampleFile("empty")};
    for (const std::string& file : files) {
        Add(program, file);
    }
    program.Window().PackLevelBar()->setValue(4);
    // The answer has no extension, while the result is read from out.pb, so this also checks that
    // the program adds the extension. The answer must be queued before the click that asks for it.
    dialogs_.AnswerNextRequester({QString::fromStdString(Work("out"))});
    program.Window().Button(ButtonStart)->click();

    const QByteArray source = ReadAll(Work("out.pb"));
    ASSERT_FALSE(source.isEmpty());
    EXPECT_TRUE(source.startsWith(";*****"));
    const std::vector<DecodedBlock> blocks = DecodeSource(source);
    // The loop below indexes both lists with the same number, so a wrong count has to end the test
    // here.
    ASSERT_EQ(blocks.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const QByteArray original = ReadAll(files[i]);
        EXPECT_EQ(blocks[i].length, static_cast<uint32_t>(original.size()));
        EXPECT_EQ(blocks[i].bytes, original.toStdString());
    }
    EXPECT_TRUE(blocks[0].packed) << "text packs";
    EXPECT_TRUE(source.contains("Procedure Extract_All("));
    EXPECT_TRUE(source.contains("Open_Window_DUMFR_Entpacken()"));
    EXPECT_EQ(program.Window().ButtonCaption(ButtonStart), QStringLiteral("Start"));
    EXPECT_TRUE(program.Window().StatusField()->text().startsWith(
        QString::fromUtf8("Ready - Dateien: 5   Gesamtgröße: ")));
    EXPECT_TRUE(program.List().rows.CellText(0, ColumnRatio).ends_with("%"));
    EXPECT_EQ(program.Window().Progress()->value(), 0);
    EXPECT_TRUE(ScratchEmpty()) << "no backfile stays";
}

// With many small files the bar still changes file by file, but it is painted only
// when the window's events are pumped, not at once on every change: painting it on each of
// them made a run of 5 000 small files take 18 s instead of a fraction of one.
TEST_F(GenerationWindowTest, ManySmallFilesChangeTheBarFileByFileWithoutAPaintForEach) {
    Program& program = StartWithScratch();
    QDir(QString::fromStdString(Work())).mkdir(QStringLiteral("small"));
    constexpr int kFiles = 400;
    for (int i = 0; i < kFiles; ++i) {
        // Sizes run from 100 to 149 bytes and the fill letter changes with the index: file 0 is
        // 100 times 'a', file 51 is 101 times 'z'. Starting at 1000 keeps the names equally long.
        WriteFile(Work("small/f" + std::to_string(1000 + i) + ".txt"),
                  QByteArray(100 + i % 50, static_cast<char>('a' + i % 26)));
    }
    Add(program, Work("small"));
    ASSERT_EQ(EntryCount(program.List()), kFiles);
    int changes = 0;
    QObject::connect(program.Window().Progress(), &QProgressBar::valueChanged,
                     program.Window().Progress(), [&changes](int) { ++changes; });
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            // False lets the event go on to the bar; true would swallow the paint that is being
            // counted.
            return false;
        }
    } counter;
    program.Window().Progress()->installEventFilter(&counter);
    dialogs_.AnswerNextRequester({QString::fromStdString(Work("small.pb"))});
    program.Window().Button(ButtonStart)->click();
    ASSERT_FALSE(ReadAll(Work("small.pb")).isEmpty());
    // The bar shows the whole run: it passes every percent on the way.
    EXPECT_GE(changes, 100);
    // The limit grows with the number of changes: with 100 changes at most 24 paints pass.
    EXPECT_LT(counter.paints, changes / 4) << changes << " changes";
}

// In this mode the source refers to the files by path instead of holding their bytes, so the
// decoder returns includePath and the test compares it with the path as listed. The status line
// still sums the sizes of the listed files.
TEST_F(GenerationWindowTest, IncludeBinaryRunNamesEachFile) {
    Program& program = StartWithScratch();
    program.Window().MenuItem(MenuDialect39)->trigger();
    program.Window().MenuItem(MenuInsertIncludeBinary)->trigger();
    Add(program, SampleFile("alice29.txt"));
    Add(program, SampleFile("x"));
    dialogs_.AnswerNextRequester({QString::fromStdString(Work("inc.pb"))});
    program.Window().Button(ButtonStart)->click();
    const std::vector<DecodedBlock> blocks = DecodeSource(ReadAll(Work("inc.pb")));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].includePath, SampleFile("alice29.txt"));
    EXPECT_EQ(blocks[1].includePath, SampleFile("x"));
    EXPECT_EQ(program.Window().StatusField()->text(),
              QString::fromUtf8("Ready - Dateien: 2   Gesamtgröße: 152.090kB"));
}

struct StopCase {
    const char* name;
    bool pack;
    int from;  // the stop click comes when the bar first reaches this value
    // Exclusive upper bound for that value, which keeps the click within the intended phase of the
    // run.
    int below;
};

class StopTest : public GenerationWindowTest, public ::testing::WithParamInterface<StopCase> {};

// Clicks the Start button a second time from inside the run, while its caption reads "Stop", and
// then checks that the output, the scratch files, the status line and the caption are as if no run
// had taken place.
TEST_P(StopTest, StopLeavesNoOutputAndNoBackfile) {
    const StopCase& c = GetParam();
    Program& program = StartWithScratch();
    Add(program, LargeFile(2));
    program.Window().Button(ButtonCheck)->click();  // so the run starts with the file at once
    if (!c.pack) {
        program.Window().Check(CheckCompress)->click();
    }
    // The click above only toggles the box, so this confirms that it was ticked at the start and
    // now matches the case.
    ASSERT_EQ(program.Window().Check(CheckCompress)->isChecked(), c.pack);
    // Lies below the lowest starting value of the cases, so a run in which the stop click never
    // came fails the check after it.
    int valueAtStop = -1;
    DuringRun(
        program, [&](int v) { return v >= c.from && v < c.below; },
        [&] {
            valueAtStop = program.Window().Progress()->value();
            program.Window().Button(ButtonStart)->click();
        });
    dialogs_.AnswerNextRequester({QString::fromStdString(Work("stopped.pb"))});
    program.Window().Button(ButtonStart)->click();

    EXPECT_GE(valueAtStop, c.from) << "the run was stopped while it worked";
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Work("stopped.pb"))));
    EXPECT_TRUE(ScratchEmpty());
    EXPECT_EQ(program.Window().StatusField()->text(), QStringLiteral("Ready"));
    EXPECT_EQ(program.Window().ButtonCaption(ButtonStart), QStringLiteral("Start"));
    EXPECT_FALSE(program.Window().Button(ButtonStart)->text().isEmpty());
}

// The ranges select the phase by the bar's value: 1 to 49 while packing, 55 to 99 for packed data
// lines, 5 to 99 for plain ones. A bar that jumped from 0 to 50 would miss the first range, and
// valueAtStop would stay at -1.
INSTANTIATE_TEST_SUITE_P(Runs, StopTest,
                         ::testing::Values(StopCase{"WhilePacking", true, 1, 50},
                                           StopCase{"DuringPackedDataLines", true, 55, 100},
                                           StopCase{"DuringPlainDataLines", false, 5, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

// Fires menu commands, buttons and a close request from within a run and checks afterwards that
// the list, the options and the program are unchanged. The check boxes are the exception: they
// still react, and a change made early enough reaches the output.
TEST_F(GenerationWindowTest, NoOtherCommandStartsWhileARunGoesOn) {
    Program& program = StartWithScratch();
    const std::string large = LargeFile(1);
    Add(program, large);
    // Turns packing off, so that the bar values from 5 on belong to the writing of plain data
    // lines.
    program.Window().Check(CheckCompress)->click();
    MainWindow& window = program.Window();
    DuringRun(
        program, [](int v) { return v >= 5; },
        [&] {
            window.MenuItem(MenuDialect39)->trigger();
            window.MenuItem(MenuInsertIncludeBinary)->trigger();
            window.MenuItem(MenuAbout)->trigger();
            window.Button(ButtonClearList)->click();
            window.Button(ButtonRemoveFile)->click();
            window.Button(ButtonExit)->click();
            window.close();
            window.Check(CheckDeleteAll)->click();   // a check box still changes its tick
            window.Check(CheckExtractAll)->click();  // but not away from the dialog's need
        });
    dialogs_.AnswerNextRequester({QString::fromStdString(Work("busy.pb"))});
    window.Button(ButtonStart)->click();

    EXPECT_TRUE(QFile::exists(QString::fromStdString(Work("busy.pb"))));
    EXPECT_EQ(EntryCount(program.List()), 1);
    EXPECT_FALSE(window.MenuItem(MenuDialect39)->isChecked());
    EXPECT_TRUE(window.MenuItem(MenuInsertDataSection)->isChecked());
    EXPECT_EQ(exits_, 0);
    EXPECT_FALSE(program.Ended());
    EXPECT_EQ(program.OpenAbout(), nullptr);
    EXPECT_TRUE(window.Check(CheckDeleteAll)->isChecked());
    EXPECT_TRUE(ReadAll(Work("busy.pb")).contains("Procedure Delete_All("))
        << "read after the file blocks, so the change counts in this run";
    EXPECT_TRUE(window.Check(CheckExtractAll)->isChecked());
    EXPECT_TRUE(ReadAll(Work("busy.pb")).contains("Procedure Extract_All("))
        << "the dialog at the end calls it";
}

// Triggering the About menu item returns only when the About window has closed, so the steps are
// queued with a zero timer first and run inside that window's event loop.
TEST_F(GenerationWindowTest, AboutWindowEndsOnAnyControlWithoutItsAction) {
    Program& program = Start();
    MainWindow& window = program.Window();
    bool checked = false;
    QTimer::singleShot(0, [&] {
        AboutWindow* about = program.OpenAbout();
        // A failed ASSERT in a lambda leaves just the lambda, not the test. The flag `checked`
        // therefore has to show afterwards that the steps were reached.
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->windowTitle(), QStringLiteral("About"));
        EXPECT_EQ(about->size(), QSize(240, 96));
        EXPECT_FALSE(about->windowFlags() & Qt::WindowSystemMenuHint);
        EXPECT_FALSE(about->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(about->TextOf(AboutTitleText), QStringLiteral("Datenumformer v1.21"));
        EXPECT_EQ(about->TextOf(AboutAuthorText), QStringLiteral("Test Author"));
        EXPECT_EQ(about->TextOf(AboutHomepageText), QStringLiteral("datenumformer.example"));
        EXPECT_TRUE(window.isEnabled());

        window.MenuItem(MenuDialect39)->trigger();  // menus are inert
        window.MenuItem(MenuExit)->trigger();
        about->close();  // Alt+F4
        window.close();  // the main window's close box
        // The same window is still open after two menu items, its own close and the main window's
        // close, so none of the four ended it.
        EXPECT_EQ(program.OpenAbout(), about);
        EXPECT_FALSE(window.MenuItem(MenuDialect39)->isChecked());
        checked = true;
        window.Button(ButtonStart)->click();  // ends the About window, starts nothing
    });
    window.MenuItem(MenuAbout)->trigger();
    EXPECT_TRUE(checked);
    EXPECT_EQ(program.OpenAbout(), nullptr);
    // The list is empty, so a Start click that was carried out would have brought up this message.
    EXPECT_TRUE(dialogs_.messages.empty()) << "no \"Erst eine Datei hinzufügen!\"";
    EXPECT_EQ(exits_, 0);

    // Opens the window a second time to show that it can be reopened and that its own button ends
    // it as well.
    QTimer::singleShot(0, [&] { program.OpenAbout()->OkButton()->click(); });
    window.MenuItem(MenuAbout)->trigger();
    EXPECT_EQ(program.OpenAbout(), nullptr);
}

struct AboutUseCase {
    const char* name;
    // Operates one control while the About window is open.
    std::function<void(MainWindow&)> use;
    std::function<void(MainWindow&)> check;  // the control's own state afterwards
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages; otherwise it would print the raw bytes of the struct.
void PrintTo(const AboutUseCase& c, std::ostream* os) {
    *os << c.name;
}

class AboutUseTest : public GenerationWindowTest,
                     public ::testing::WithParamInterface<AboutUseCase> {};

// The list stays empty here, so a button whose command ran could show up as a message. The check
// at the end looks at controls that do keep the effect of their use.
TEST_P(AboutUseTest, AnyUseOfAControlEndsTheAboutWindow) {
    Program& program = Start();
    MainWindow& window = program.Window();
    bool closedByOk = false;
    QTimer::singleShot(0, [&] {
        AboutWindow* about = program.OpenAbout();
        ASSERT_NE(about, nullptr);
        GetParam().use(window);
        // Only if the use did not end it.
        QTimer::singleShot(300, about, [&closedByOk, about] {
            // Fallback for a use that did not close the window: after 300 ms OK is clicked, so the
            // test fails on closedByOk instead of waiting forever. Qt drops the call if the window
            // is destroyed sooner.
            closedByOk = true;
            about->OkButton()->click();
        });
    });
    window.MenuItem(MenuAbout)->trigger();
    EXPECT_FALSE(closedByOk);
    EXPECT_EQ(program.OpenAbout(), nullptr);
    EXPECT_TRUE(dialogs_.messages.empty());
    GetParam().check(window);
}

// For cases whose control has no state of its own to look at afterwards.
void NoCheck(MainWindow&) {}

INSTANTIATE_TEST_SUITE_P(
    Controls, AboutUseTest,
    ::testing::Values(
        AboutUseCase{"ClickBesideTheRows",
                     [](MainWindow& w) {
                         // Nothing has been added to the list, so this click meets no row and
                         // changes no selection, yet it has to count as a use.
                         QTest::mouseClick(w.List()->viewport(), Qt::LeftButton, {},
                                           QPoint(100, 100));
                     },
                     NoCheck},
        AboutUseCase{"RightClickOnTheList",
                     [](MainWindow& w) {
                         QTest::mouseClick(w.List()->viewport(), Qt::RightButton, {},
                                           QPoint(20, 20));
                     },
                     NoCheck},
        AboutUseCase{"ArrowAtTheEndOfTheLevels",
                     [](MainWindow& w) {
                         // The level already stands at its maximum of 10, so the step changes no
                         // value and Qt sends no valueChanged. The window must therefore end on
                         // the action itself.
                         w.PackLevelBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                     },
                     [](MainWindow& w) { EXPECT_EQ(w.PackLevelBar()->value(), 10); }},
        AboutUseCase{"LevelArrow",
                     [](MainWindow& w) {
                         w.PackLevelBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
                     },
                     [](MainWindow& w) {
                         // One step down from 10 gives 9. The caption shows that the level change
                         // takes effect although the same action ends the About window.
                         EXPECT_EQ(w.Check(CheckCompress)->text(),
                                   QStringLiteral(" Dateien komprimieren  Stufe: 9"));
                     }},
        AboutUseCase{"CheckBox", [](MainWindow& w) { w.Check(CheckDeleteAll)->click(); },
                     [](MainWindow& w) { EXPECT_TRUE(w.Check(CheckDeleteAll)->isChecked()); }},
        AboutUseCase{"ExtractAllWhileTheDialogIsOn",
                     [](MainWindow& w) { w.Check(CheckExtractAll)->click(); },
                     [](MainWindow& w) {
                         // The box was ticked before the click and stays ticked, so a use that
                         // leaves the state as it was ends the window too.
                         EXPECT_TRUE(w.Check(CheckExtractAll)->isChecked())
                             << "the dialog calls Extract_All";
                     }},
        AboutUseCase{"RemoveButton", [](MainWindow& w) { w.Button(ButtonRemoveFile)->click(); },
                     NoCheck}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dumfr::testing
