// What the core reports, worded twice: in German for the window and in English for the tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "base/german_report.h"
#include "base/run_report.h"
#include "base/text_codec.h"
#include "cli/english_report.h"
#include "fakes/fake_shell.h"

namespace dumfr::testing {
namespace {

// The result is dereferenced without a test, so a text given here has to fit Windows-1252. The
// literals in this file are UTF-8, and this turns them into what the core holds in its rows.
std::string Cp(const std::string& utf8) {
    return *Utf8ToCp1252(utf8);
}

// Repeats a whole text, which std::string(n, c) can't do for "ä": in UTF-8 that is two bytes, not
// one char. With times at 0 or below the result is empty.
std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// One outcome with everything both wordings must make of it. `failure` also decides the prefix the
// English text has to begin with, and germanTitle is compared only when germanText is not empty.
struct WordingCase {
    Report report;
    bool failure;
    std::string germanTitle;
    std::string germanText;  // UTF-8 here; empty when the window shows nothing
    std::string english;
};

// A row path with a character outside ASCII shows that each wording takes the right encoding.
const std::string kRow =
    Cp("/daten/b\xC3\xBC"
       "cher/k\xC3\xA4se.txt");  // /daten/bücher/käse.txt
// The literal is split after the escape because "b" and "e" are hexadecimal digits too: written in
// one piece, \xBC would go on into "ber". Unlike kRow this path is not converted, since an output
// path is held in the system's own encoding.
const std::string kOut =
    "/bau/\xC3\xBC"
    "ber.pb";  // native: /bau/über.pb
const std::string kList =
    "/bau/\xC3\xBC"
    "ber.lst";  // native

// The table is built at the first call and then kept, so the reference stays valid for the whole
// run. A new outcome needs a row here with its title, both texts and its failure flag. Two
// outcomes have a row with errno 0 and another with a real errno, because only the English text
// changes with it.
const std::vector<WordingCase>& Cases() {
    static const std::vector<WordingCase> cases = {
        {{Outcome::kNoFiles, ""},
         true,
         "Info",
         "Erst eine Datei hinzufügen!",
         "error: no input files"},
        {{Outcome::kCannotCreateOutput, kOut},
         true,
         "Fehler",
         "Konnte die Zieldatei nicht erstellen!",
         "error: cannot create the output file '/bau/über.pb'"},
        {{Outcome::kCannotWriteOutput, kOut},
         true,
         "Fehler",
         "Konnte die Zieldatei nicht schreiben!",
         "error: cannot write the output file '/bau/über.pb' (disk full?); an earlier file of "
         "that name stays as it was"},
        // With the system's reason when it is known.
        {{Outcome::kCannotCreateOutput, kOut, {}, ENOENT},
         true,
         "Fehler",
         "Konnte die Zieldatei nicht erstellen!",
         "error: cannot create the output file '/bau/über.pb': No such file or directory"},
        {{Outcome::kCannotWriteOutput, kOut, {}, EFBIG},
         true,
         "Fehler",
         "Konnte die Zieldatei nicht schreiben!",
         "error: cannot write the output file '/bau/über.pb': the file is larger than this "
         "process may write (file-size limit); an earlier file of that name stays as it was"},
        {{Outcome::kOutputIsASource, kOut},
         true,
         "Fehler",
         "Die Zieldatei steht selbst in der Liste der Quelldateien!",
         "error: the output file '/bau/über.pb' is one of the inputs"},
        {{Outcome::kNameBreaksSource, Cp("/daten/a\"ü.txt")},
         true,
         "Fehler",
         "Der Name '/daten/a\"ü.txt' enthält ein Anführungszeichen oder ein Steuerzeichen und "
         "kann nicht in den Quelltext geschrieben werden!",
         "error: the name '/daten/a\"ü.txt' holds a double quote or a control character, which "
         "the source can't carry"},
        {{Outcome::kNameWindowsCannotHold, Cp("/daten/über:alles.txt")},
         true,
         "Fehler",
         "Der Name '/daten/über:alles.txt' kann unter Windows nicht als Datei angelegt werden "
         "(ein Gerätename wie NUL oder COM1, eines der Zeichen \\ / : * ? \" < > | oder ein "
         "Punkt oder Leerzeichen am Ende), und das erzeugte Programm könnte sie nicht entpacken!",
         "error: the file name of '/daten/über:alles.txt' cannot be made on Windows, where the "
         "generated source writes its files (it holds the character ':')"},
        {{Outcome::kCannotOpenSource, kRow},
         true,
         "Fehler",
         "Konnte die Quelldatei nicht öffnen!",
         "error: cannot open the input file '/daten/bücher/käse.txt'"},
        {{Outcome::kCannotReadSource, kRow},
         true,
         "Fehler",
         "Konnte die Quelldatei nicht lesen!",
         "error: the input file '/daten/bücher/käse.txt' changed or could not be read while it "
         "was written out"},
        {{Outcome::kSourceTooLarge, kRow},
         true,
         "Fehler",
         "Die Datei 'käse.txt' ist zu groß: Dateien ab 2 GiB können nicht eingefügt werden!",
         "error: the input file '/daten/bücher/käse.txt' is 2 GiB or larger and cannot be "
         "embedded"},
        {{Outcome::kNotEnoughMemory, kOut},
         true,
         "Fehler",
         "Nicht genug Arbeitsspeicher!",
         "error: not enough memory; the output '/bau/über.pb' was not written"},
        {{Outcome::kBackfileNotCreated, kRow},
         false,
         "Error",
         "Das Backfile konnte nicht angelegt werden!",
         "warning: cannot create the temporary file for '/daten/bücher/käse.txt'; its packed "
         "data is written from memory"},
        {{Outcome::kMissingFileRemoved, kRow},
         false,
         "Fehler",
         "Die Datei '/daten/bücher/käse.txt' existiert nicht!",
         "warning: skipping missing input '/daten/bücher/käse.txt'"},
        {{Outcome::kLabelMadeUnique, kRow, {}, 0, Cp("k\xC3\xA4se_txt_2")},
         false,
         "Info",
         "Die Prozedur der Datei '/daten/bücher/käse.txt' heißt Extract_käse_txt_2: ihr Name "
         "ergibt dieselbe Prozedur wie eine frühere Datei.",
         "warning: the procedure of '/daten/bücher/käse.txt' is Extract_käse_txt_2: its name "
         "gives the same procedure as an earlier file's"},
        {{Outcome::kRepeatedNameLeftOut, kRow},
         false,
         "",
         "",
         "warning: '/daten/bücher/käse.txt' repeats the file name of an earlier input and is "
         "left out"},
        {{Outcome::kListEmpty, ""},
         true,
         "Info",
         "Keine Einträge in der Liste!",
         "error: the list has no entries to save"},
        {{Outcome::kListNotSaved, kList},
         true,
         "Fehler",
         "Die Liste konnte nicht gespeichert werden!",
         "error: cannot create the list file '/bau/über.lst'"},
        {{Outcome::kListNotFullySaved, kList},
         true,
         "Fehler",
         "Die Liste konnte nicht vollständig gespeichert werden!",
         "error: cannot write the list file '/bau/über.lst'; an earlier file of that name stays "
         "as it was"},
        // Names as the file system has them: the window shows '?' for what Windows-1252 can't
        // hold, the terminal the name itself.
        {{Outcome::kNamesLeftOut, "", {{"/d/\xE6\x97\xA5.txt", "/d/\xC3\xBC\xE6\x97\xA5"}, {}}},
         true,
         "Info",
         "Nicht alle Dateien wurden hinzugefügt.\n\nDiese Namen lassen sich nicht in "
         "Windows-1252 schreiben:\n/d/?.txt\n/d/ü?",
         "error: '/d/日.txt' has a name Windows-1252 cannot hold\nerror: '/d/ü日' has a name "
         "Windows-1252 cannot hold"},
        {{Outcome::kNamesLeftOut, "", {{}, {kOut}}},
         true,
         "Info",
         "Nicht alle Dateien wurden hinzugefügt.\n\nDiese Dateien sind 2 GB oder größer:\n"
         "/bau/über.pb",
         "error: '/bau/über.pb' is 2 GiB or larger"},
        {{Outcome::kNamesLeftOut, "", {{"/d/\xE6\x97\xA5"}, {"/big"}}},
         true,
         "Info",
         "Nicht alle Dateien wurden hinzugefügt.\n\nDiese Namen lassen sich nicht in "
         "Windows-1252 schreiben:\n/d/?\n\nDiese Dateien sind 2 GB oder größer:\n/big",
         "error: '/d/日' has a name Windows-1252 cannot hold\nerror: '/big' is 2 GiB or larger"},
    };
    return cases;
}

// Each row goes through the pure functions first and through the window's adapter after that, so a
// failure tells whether the wording or the way to the message box is wrong. The trace carries the
// English text, which names the row.
TEST(ReportWording, EveryOutcomeInGermanAndInEnglish) {
    for (const WordingCase& c : Cases()) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(IsFailure(c.report.outcome), c.failure);
        const GermanMessage german = GermanMessageFor(c.report);
        // The window's text is Windows-1252. Turning it back to UTF-8 makes it comparable with the
        // table and keeps a failure readable in a terminal.
        EXPECT_EQ(Cp1252ToUtf8(german.text), c.germanText);
        // With no text there is no message box, so such a row says nothing about the title.
        if (!c.germanText.empty()) {
            EXPECT_EQ(german.title, c.germanTitle);
        }
        EXPECT_EQ(EnglishMessage(c.report), c.english);
        // Searching backwards from position 0 can match at the very start only, so the result is 0
        // or npos and this is a prefix test. For texts of several lines it looks at the first
        // line; the full comparison above covers the others.
        EXPECT_EQ(c.english.rfind(c.failure ? "error: " : "warning: ", 0), 0u);

        // The window's adapter shows exactly that message box, or none.
        FakeShell shell;
        GermanReport(shell).Tell(c.report);
        // This has to be an ASSERT, because messages[0] is read next and must exist. A failure
        // here leaves the test, and the rows after it are not run.
        ASSERT_EQ(shell.messages.size(), c.germanText.empty() ? 0u : 1u);
        if (!c.germanText.empty()) {
            EXPECT_EQ(shell.messages[0].title, c.germanTitle);
            // Compared with the unconverted Windows-1252 text, since the shell is to receive the
            // bytes just as GermanMessageFor made them.
            EXPECT_EQ(shell.messages[0].text, german.text);
            EXPECT_FALSE(shell.messages[0].yesNo);
        }
        // Telling an outcome takes no event from the queue and leaves the status line alone.
        EXPECT_EQ(shell.polls, 0);
        EXPECT_TRUE(shell.shown.empty());
    }
}

// The window shows left-out names through the shell's naming message, so that a screen can show
// them as the file system has them; a long list is cut in the window, never in the terminal.
TEST(ReportWording, LeftOutNamesReachTheWindowAsNamesAndAreCutAfterTwenty) {
    // One name that can't be written and 25 files that are too large, 26 names in all, so that
    // only the second list goes over the limit of twenty.
    LeftOutNames names;
    names.unrepresentable = {"/d/\xE6\x97\xA5"};
    for (int i = 0; i < 25; ++i) {
        names.tooLarge.push_back("/big" + std::to_string(i));
    }
    const Report report{Outcome::kNamesLeftOut, "", names};
    const GermanMessage german = GermanMessageFor(report);
    ASSERT_FALSE(german.pieces.empty());
    // The pieces and the flat text are two forms of one message. The pieces hold native names,
    // while the text has '?' for what Windows-1252 can't hold, so joining has to convert the
    // native ones.
    EXPECT_EQ(MessagePiecesText(german.pieces), german.text);
    std::vector<std::string> native;
    for (const MessagePiece& piece : german.pieces) {
        if (piece.native) {
            native.push_back(piece.text);
        }
    }
    // The limit counts for each list by itself: 1 name from the first and 20 from the second make
    // 21. The last one kept is therefore "/big19", and 25 - 20 = 5 are only counted.
    ASSERT_EQ(native.size(), 21u);
    EXPECT_EQ(native[0], "/d/\xE6\x97\xA5");
    EXPECT_EQ(native[20], "/big19");
    EXPECT_NE(german.text.find("\n... und 5 weitere"), std::string::npos);
    EXPECT_EQ(german.text.find("/big20"), std::string::npos);

    const std::string english = EnglishMessage(report);
    // Each of the 26 names has a line of its own and line breaks stand only between them, so there
    // are 25 and none at the end.
    EXPECT_EQ(std::count(english.begin(), english.end(), '\n'), 25);
    EXPECT_NE(english.find("error: '/big24' is 2 GiB or larger"), std::string::npos);

    // Nothing left out: the window says nothing.
    FakeShell shell;
    // With both lists empty the outcome alone must not open a box, and the English text is empty
    // instead of a lone "error: ".
    GermanReport(shell).Tell({Outcome::kNamesLeftOut, "", {}});
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(EnglishMessage({Outcome::kNamesLeftOut, "", {}}), "");
}

TEST(ReportWording, FileStepsGiveTheStatusTextAndTheBar) {
    // The German text takes its percentage from the step, the bar takes the separate `progress`
    // argument, and the two may differ: 75.0 % stands beside 60%. The bar has 30 places and rounds
    // down: 60 gives 18 marks, and 5 gives 1.5 and so a single one.
    const struct {
        FileProgress step;
        int progress;
        std::string german;
        std::string bar;
    } cases[] = {
        {{3, 4, 75.0f, "bild.png", FilePhase::kWriting},
         60,
         "75.0 % >3/4<   Schreibe Source 'bild.png'",
         "[##################............]  60%  3/4 writing bild.png"},
        {{1, 3, 100.0f / 3.0f, Cp("grüße.txt"), FilePhase::kPacking},
         5,
         Cp("33.3 % >1/3<   Packe Datei 'grüße.txt'"),
         "[#.............................]   5%  1/3 packing grüße.txt"},
        {{12, 12, 100.0f, "z", FilePhase::kWriting},
         100,
         "100.0 % >12/12<   Schreibe Source 'z'",
         "[##############################] 100%  12/12 writing z"},
        // A long name keeps its end, cut before a whole character.
        {{1, 1, 100.0f, Cp(std::string(10, 'a') + Repeat("ä", 20) + ".bin"), FilePhase::kPacking},
         0,
         Cp("100.0 % >1/1<   Packe Datei '" + std::string(10, 'a') + Repeat("ä", 20) + ".bin'"),
         "[..............................]   0%  1/1 packing ..." + Repeat("ä", 16) + ".bin"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GermanStatusText(c.step), c.german);
        // The bar is UTF-8 for a terminal although the step's name is Windows-1252. In the last
        // case the name has 34 characters; the bar shows "..." and the last 20 of them, while the
        // German text keeps the name whole.
        EXPECT_EQ(EnglishProgressBar(c.step, c.progress), c.bar);
        FakeShell shell;
        GermanReport(shell).FileStep(c.step);
        // The fake keeps plain status texts apart from `shown`, which also holds a bar value. A
        // file step may add to the first list only.
        EXPECT_EQ(shell.statusTexts, std::vector<std::string>{c.german});
        EXPECT_TRUE(shell.shown.empty()) << "a file step takes no event";
        EXPECT_EQ(shell.polls, 0);
    }
}

TEST(ReportWording, CheckStepsShowTheirPassWithTheBarRoundedHalfToEven) {
    using Status = FakeShell::Status;
    // While the flag is true the text is "Prüfe Liste --> 0 %" whatever the phase, and without a
    // decimal. Otherwise the phase picks the wording and one decimal is shown. The two halves tell
    // the rounding apart: 12.5 goes down to 12 and 37.5 up to 38, where rounding half up would
    // give 13 for the first.
    const struct {
        CheckProgress step;
        Status shown;
    } cases[] = {
        {{CheckPhase::kMissingFiles, true, 0.0f}, {Cp("Prüfe Liste --> 0 %"), 0}},
        {{CheckPhase::kFindingRepeats, true, 0.0f}, {Cp("Prüfe Liste --> 0 %"), 0}},
        {{CheckPhase::kRemovingRepeats, true, 0.0f}, {Cp("Prüfe Liste --> 0 %"), 0}},
        {{CheckPhase::kMissingFiles, false, 12.5f}, {Cp("Prüfe Liste --> 12.5 %"), 12}},
        {{CheckPhase::kFindingRepeats, false, 37.5f}, {"Suche doppelte Dateien --> 37.5 %", 38}},
        {{CheckPhase::kRemovingRepeats, false, 100.0f},
         {"Entferne doppelte Dateien --> 100.0 %", 100}},
    };
    for (const auto& c : cases) {
        FakeShell shell;
        GermanReport(shell).CheckStep(c.step);
        // Comparing the whole list also proves that a step shows its status exactly once.
        EXPECT_EQ(shell.shown, std::vector<Status>{c.shown});
        EXPECT_EQ(GermanStatusText(c.step), c.shown.text);
    }
}

TEST(ReportWording, TheSummaryInBothWordings) {
    // Sizes are given in bytes and shown in units of 1000 with three decimals, so 1520 becomes
    // 1.520. Ratio and saving are printed from the summary and not worked out again: 40.0f and
    // 0.9f become 40.00% and 0.900. Counts of 0, 1 and 2 cover the English plural, which only 1
    // does without.
    const struct {
        RunSummary summary;
        std::string german;
        std::string english;
    } cases[] = {
        {{true, 2, 1520, 1520, 100.0f, 0.0f},
         "Ready - Dateien: 2   Gesamtgröße: 1.520kB   Gepackt: 1.520kB   Gespart: 0.000kB   "
         "Verhältnis: 100.00%",
         "wrote o.pb: 2 files, 1.520 kB, packed 1.520 kB, saved 0.000 kB, ratio 100.00%"},
        {{true, 1, 1500, 600, 40.0f, 0.9f},
         "Ready - Dateien: 1   Gesamtgröße: 1.500kB   Gepackt: 0.600kB   Gespart: 0.900kB   "
         "Verhältnis: 40.00%",
         "wrote o.pb: 1 file, 1.500 kB, packed 0.600 kB, saved 0.900 kB, ratio 40.00%"},
        {{true, 0, 0, 0, 0.0f, 0.0f},
         "Ready - Dateien: 0   Gesamtgröße: 0.000kB   Gepackt: 0.000kB   Gespart: 0.000kB   "
         "Verhältnis: 0.00%",
         "wrote o.pb: 0 files, 0.000 kB, packed 0.000 kB, saved 0.000 kB, ratio 0.00%"},
        {{false, 3, 5370, 0, 0.0f, 0.0f},
         "Ready - Dateien: 3   Gesamtgröße: 5.370kB",
         "wrote o.pb: 3 files, 5.370 kB"},
    };
    // In the last case the summary's own flag is false, and the pack figures are left out although
    // the third argument is true. The check after the loop has it the other way round, so both
    // must be true for the figures to show.
    for (const auto& c : cases) {
        EXPECT_EQ(Cp1252ToUtf8(GermanStatisticsLine(c.summary)), c.german);
        EXPECT_EQ(EnglishSummary(c.summary, "o.pb", true), c.english);
        FakeShell shell;
        GermanReport(shell).Finished(c.summary);
        // The summary is shown once, in Windows-1252, and puts the bar back to 0.
        EXPECT_EQ(shell.shown, (std::vector<FakeShell::Status>{{Cp(c.german), 0}}));
    }
    // Without packing there are no pack figures to tell.
    EXPECT_EQ(EnglishSummary(cases[0].summary, "o.pb", false), "wrote o.pb: 2 files, 1.520 kB");
}

}  // namespace
}  // namespace dumfr::testing
