// What a run writes: the banner, the file blocks of both modes and dialects, the procedures
// after them, and the statistics line.

#include <gtest/gtest.h>

#include <string>

#include "base/file_system.h"
#include "base/ids.h"
#include "base/number_text.h"
#include "base/text_codec.h"
#include "filelist/entries.h"
#include "generator/block_fixtures.h"
#include "generator/generated_source.h"
#include "generator/generation_run.h"
#include "generator/run_fixture.h"

namespace dumfr::testing {
namespace {

// The literals here are UTF-8 while the generated text and the messages are CP1252. The result is
// dereferenced unchecked, so the text must consist of characters that CP1252 has.
std::string Cp(const std::string& utf8) {
    return *Utf8ToCp1252(utf8);
}

struct BlockCase {
    bool includeBinary;
    Dialect dialect;
    bool compress;
};

class BlockLayoutTest : public RunFixture, public ::testing::WithParamInterface<BlockCase> {};

// Becomes part of a test name, where GoogleTest takes letters, digits and underscores.
std::string DialectName(Dialect dialect) {
    return dialect == Dialect::kPB39 ? "PB39" : dialect == Dialect::kPB400 ? "PB400" : "NoDialect";
}

// "DataSection_PB400_Packed", "IncludeBinary_PB39".
std::string BlockCaseName(const ::testing::TestParamInfo<BlockCase>& info) {
    // compress does not show in an IncludeBinary name. Two such cases that differ in it alone
    // would get the same name, which GoogleTest rejects.
    const BlockCase& c = info.param;
    return std::string(c.includeBinary ? "IncludeBinary_" : "DataSection_") +
           DialectName(c.dialect) +
           (c.includeBinary ? ""
            : c.compress    ? "_Packed"
                            : "_Plain");
}

// Builds the whole expected output and compares it in one go, so an extra or missing line anywhere
// fails. What can't be known beforehand, the random block id and the packed data, is taken from
// the parsed output.
TEST_P(BlockLayoutTest, WritesTheBlockLineByLine) {
    const BlockCase c = GetParam();
    SetDialect(c.dialect);
    if (c.includeBinary) {
        SetIncludeBinary();
    }
    SetOptions(false, false, false, c.compress);
    // Blanks, brackets, the hyphen and the dot each become one underscore in the label, and the
    // umlaut becomes "ae"; hence the double underscores around the 2.
    const std::string name = Cp("Mein Bild (2)-ä.png");
    // 3000 equal bytes are sure to be stored packed, which the flag check below relies on. Eight
    // letters fill two Data.l values exactly, so the plain case has no padding.
    const std::string content = c.compress ? std::string(3000, 'x') : "ABCDEFGH";
    const std::string path = AddFile(Cp1252ToUtf8(name), content);
    ASSERT_TRUE(Generate());
    const std::string out = Output();
    const auto blocks = ParseBlocks(out);
    ASSERT_EQ(blocks.size(), 1u);
    const ParsedBlock& b = blocks[0];
    const std::string label = Cp("Mein_Bild__2__ae_png");
    EXPECT_EQ(b.label, label);

    std::string expected = c.includeBinary ? kBannerIncludeBinary : kBannerDataSection;
    expected = ExpandFixture(expected.c_str(), c.dialect, 0, "", "");
    expected += ExpandFixture(c.includeBinary ? kIncludeBinaryHead : kDataSectionHead, c.dialect,
                              b.blockId, label, name);
    expected += Cp("  Data.l " + std::to_string(content.size()) +
                   "   ;Originallänge der Datei in Byte\r\n");
    const std::string id = std::to_string(b.blockId);
    if (c.includeBinary) {
        expected += "  Data.b 0   ;Datei ist unkomprimiert\r\n  File" + id + ":\r\n";
        // The block carries the path in the form the list uses, not the native one that AddFile
        // returns.
        expected += "   IncludeBinary \"" + *ToCorePath(path) + "\"\r\n";
    } else if (c.compress) {
        ASSERT_EQ(b.flag, 1);
        // Calculated in double and narrowed to float just before formatting, as the last digit can
        // depend on it. A packSize of 45 would give 45 / 3000 * 100, shown as "1.50".
        const std::string ratio =
            StrF(static_cast<float>(static_cast<double>(b.packSize) / 3000.0 * 100.0), 2);
        expected += "  Data.b 1   ;Datei ist komprimiert\r\n  File" + id +
                    ":   ; Packrate: " + ratio +
                    "%  OriginalSize: 3000  PackSize: " + std::to_string(b.packSize) + "\r\n";
        // The data lines themselves are checked by the round trips.
        for (size_t i = 54; i < b.lines.size() && b.lines[i] != "  Ende" + id + ":"; ++i) {
            // b.lines counts from the Procedure line, so the head and the length, flag and File
            // lines take up 0 to 53. If the head gains or loses a line, the 54 must change with
            // it.
            expected += b.lines[i] + "\r\n";
        }
        // Needed because the data lines were copied from the output itself: without decoding them,
        // the comparison at the end would prove nothing about them.
        EXPECT_EQ(DecodeBlock(b), std::vector<uint8_t>(content.begin(), content.end()));
        EXPECT_EQ(list.rows.CellText(0, 4), ratio + "%");
    } else {
        expected += "  Data.b 0   ;Datei ist unkomprimiert\r\n  File" + id + ":\r\n";
        // The letters ABCD and EFGH as little-endian values: 0x44434241 and 0x48474645.
        expected += "  Data.l 1145258561, 1212630597\r\n";
    }
    expected += ExpandFixture(kBlockTail, c.dialect, b.blockId, label, name);
    EXPECT_EQ(out, expected);
    if (!c.compress) {
        EXPECT_EQ(list.rows.CellText(0, 4), "100%");
    }
}

INSTANTIATE_TEST_SUITE_P(ModesAndDialects, BlockLayoutTest,
                         ::testing::Values(BlockCase{false, Dialect::kPB400, false},
                                           BlockCase{false, Dialect::kPB39, false},
                                           BlockCase{false, Dialect::kNone, false},
                                           BlockCase{false, Dialect::kPB400, true},
                                           BlockCase{false, Dialect::kPB39, true},
                                           BlockCase{true, Dialect::kPB400, false},
                                           BlockCase{true, Dialect::kPB39, false},
                                           BlockCase{true, Dialect::kNone, false}),
                         BlockCaseName);

// --- the pieces after the last block ---

std::string ExtractAllText(const std::vector<std::string>& labels) {
    // Begins with an empty line of its own, unlike Delete_All. With no labels the frame alone
    // remains, which is what a run whose list check removed every row writes.
    std::string text =
        "\r\nProcedure Extract_All(Zielpfad.s)\r\n  If Right(Zielpfad.s, 1) <> \"\\\"\r\n"
        "    Zielpfad.s+\"\\\"\r\n  EndIf\r\n";
    for (const auto& l : labels) {
        // The calls stand in block order and use the labels as the blocks bear them, after they
        // were made unique.
        text += "  Extract_" + l + "(Zielpfad.s, 0)\r\n";
    }
    return text + "  Procedurereturn 1\r\nEndProcedure\r\n\r\n";
}

std::string DeleteAllText(const std::vector<std::string>& names) {
    std::string text =
        "Procedure Delete_All(Zielpfad.s)\r\n  If Right(Zielpfad.s, 1) <> \"\\\"\r\n"
        "    Zielpfad.s+\"\\\"\r\n  EndIf\r\n";
    for (const auto& n : names) {
        // Works on file names and not on labels, so two files whose labels clash still appear here
        // under their own names.
        text += "  If FileSize(Zielpfad.s+\"" + n + "\") > 0\r\n    DeleteFile(Zielpfad.s+\"" + n +
                "\")\r\n  EndIf\r\n";
    }
    return text + "  Procedurereturn 1\r\nEndProcedure\r\n\r\n";
}

struct EndingCase {
    bool extractAll, deleteAll, dialog;
    Dialect dialect;
};

class EndingTest : public RunFixture, public ::testing::WithParamInterface<EndingCase> {};

// "ExtractAll_DeleteAll_Dialog_PB39", "Nothing_PB400".
std::string EndingCaseName(const ::testing::TestParamInfo<EndingCase>& info) {
    const EndingCase& c = info.param;
    // Every ticked box adds its part with an underscore behind it, so the dialect can follow
    // directly: deleteAll alone with PB400 gives "DeleteAll_PB400".
    std::string name = std::string(c.extractAll ? "ExtractAll_" : "") +
                       (c.deleteAll ? "DeleteAll_" : "") + (c.dialog ? "Dialog_" : "");
    return (name.empty() ? "Nothing_" : name) + DialectName(c.dialect);
}

// Looks at the text behind the last block alone; the blocks themselves are covered by
// BlockLayoutTest. The order is fixed: Extract_All, Delete_All, then the dialog.
TEST_P(EndingTest, WritesTheTickedProceduresAfterTheLastBlock) {
    const EndingCase c = GetParam();
    SetDialect(c.dialect);
    SetOptions(c.extractAll, c.deleteAll, c.dialog, false);
    AddFile("a-b.txt", "1");
    AddFile("a b.txt", "22");
    ASSERT_TRUE(Generate());
    const std::string out = Output();
    const std::string lastTail = "EndDataSection\r\nProcedureReturn 1\r\nEndProcedure\r\n\r\n";
    // The search runs from the end because every block closes with this text. Were it missing,
    // npos plus the length would wrap round to a small offset, and nearly the whole output would
    // be compared with the expected ending.
    const size_t endOfBlocks = out.rfind(lastTail) + lastTail.size();
    std::string expected;
    if (c.extractAll) {
        // Both names give the label a_b_txt: the later one's procedure is made unique.
        expected += ExtractAllText({"a_b_txt", "a_b_txt_2"});
    }
    if (c.deleteAll) {
        expected += DeleteAllText({"a-b.txt", "a b.txt"});
    }
    if (c.dialog) {
        // The empty lines before and after the template belong to the ticked box, not to the
        // template. Without a dialect no template is chosen and just these two remain.
        expected += "\r\n";
        if (c.dialect == Dialect::kPB39) {
            expected += std::string(templates.pb39->bytes());
        } else if (c.dialect == Dialect::kPB400) {
            expected += std::string(templates.pb400->bytes());
        }
        expected += "\r\n";
    }
    EXPECT_EQ(out.substr(endOfBlocks), expected);
}

INSTANTIATE_TEST_SUITE_P(CheckBoxes, EndingTest,
                         ::testing::Values(EndingCase{false, false, false, Dialect::kPB400},
                                           EndingCase{true, false, false, Dialect::kPB400},
                                           EndingCase{false, true, false, Dialect::kPB400},
                                           EndingCase{true, true, false, Dialect::kPB39},
                                           EndingCase{true, true, true, Dialect::kPB400},
                                           EndingCase{true, true, true, Dialect::kPB39},
                                           EndingCase{true, false, true, Dialect::kNone},
                                           EndingCase{false, false, true, Dialect::kPB39}),
                         EndingCaseName);

// The template holds a zero byte in its middle. Code that handles it as a C string would cut it
// off there, which the size and the comparison of the complete tail both show.
TEST_F(RunFixture, DialogCarriesTheTemplateWithItsZeroByte) {
    SetOptions(true, true, true, false);
    AddFile("x", "x");
    ASSERT_TRUE(Generate());
    const std::string out = Output();
    ASSERT_TRUE(templates.pb400.has_value());
    ASSERT_EQ(templates.pb400->bytes().size(), 1805u);
    const std::string tail = "\r\n" + std::string(templates.pb400->bytes()) + "\r\n";
    // Stops the test before the subtraction below could wrap round.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    // The explicit length is needed: built from the pointer alone, the string would end at the
    // zero byte.
    EXPECT_NE(out.find(std::string("Open_Window_DUMFR_Entpacken()\0\r\n; jaPBe", 38)),
              std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 7), "; EOF\r\n");
}

TEST_F(RunFixture, DialogWithoutAPreparedTemplateWritesOnlyItsEmptyLines) {
    gen.dialog400.reset();
    SetOptions(false, false, true, false);
    AddFile("x", "x");
    ASSERT_TRUE(Generate());
    // The first two line ends are those of the block's own tail, the other two are the empty lines
    // that frame the absent template.
    EXPECT_TRUE(Output().ends_with("EndProcedure\r\n\r\n\r\n\r\n"));
}

// --- dialect ---

TEST_F(RunFixture, WithoutAMenuMarkKeepsTheDialectOfThePreviousRun) {
    // The dialect lives in the generator state and outlasts a run. The first run has none yet and
    // writes neither file check; the third has no mark either but goes on with the 3.9x of the
    // second.
    AddFile("x", "x");
    SetDialect(Dialect::kNone);
    ASSERT_TRUE(Generate("first.pb"));
    EXPECT_EQ(Output("first.pb").find("FileSize(Zielpfad"), std::string::npos);
    EXPECT_EQ(Output("first.pb").find("FileExists(Zielpfad"), std::string::npos);
    SetDialect(Dialect::kPB39);
    ASSERT_TRUE(Generate("second.pb"));
    SetDialect(Dialect::kNone);
    ASSERT_TRUE(Generate("third.pb"));
    EXPECT_NE(Output("third.pb").find("    If FileExists(Zielpfad.s+\"x\") = 1\r\n"),
              std::string::npos);
    SetDialect(Dialect::kPB39);
    controls.menuChecks[MenuDialect400] = true;  // both marks: 3.9x wins
    ASSERT_TRUE(Generate("fourth.pb"));
    EXPECT_NE(Output("fourth.pb").find("FileExists"), std::string::npos);
}

// --- the run around the blocks ---

TEST_F(RunFixture, ShowsStatusTextsAndProgressPerFile) {
    SetOptions(false, false, false, false);
    AddFile("eins.bin", std::string(1000, 'a'));
    AddFile("zwei.bin", "b");
    AddFile("drei.bin", "");
    ASSERT_TRUE(Generate());
    // The share counts the file just begun, so the first of three shows 33.3 % and the last shows
    // 100.0 % while it is still being written.
    EXPECT_EQ(shell.statusTexts,
              (std::vector<std::string>{"Erstelle Sourcefile",
                                        "33.3 % >1/3<   Schreibe Source 'eins.bin'",
                                        "66.7 % >2/3<   Schreibe Source 'zwei.bin'",
                                        "100.0 % >3/3<   Schreibe Source 'drei.bin'"}));
    // 1000 bytes: four lines starting at 0, 25.6, 51.2 and 76.8 %; then one line each.
    EXPECT_EQ(shell.progressLog, (std::vector<int>{0, 0, 26, 51, 77, 0, 0}));
    // Each row is scrolled to once, in list order.
    EXPECT_EQ(shell.scrolledTo, (std::vector<int>{0, 1, 2}));
    // One poll for each data line: four for the 1000 bytes, then one for each of the other two
    // files, the empty one included.
    EXPECT_EQ(shell.polls, 6);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(list.rows.CellText(row, 4), "100%");
    }
    // The complete log: the button turns to Stop once and back to Start once, with no change
    // between files.
    EXPECT_EQ(controls.captionLog, (std::vector<std::pair<int, std::string>>{
                                       {ButtonStart, "Stop"}, {ButtonStart, "Start"}}));
}

TEST_F(RunFixture, PackedFileShowsPackingThenWriting) {
    SetOptions(false, false, false, true);
    AddFile("bild.png", std::string(5000, 'q'));
    ASSERT_TRUE(Generate());
    EXPECT_EQ(
        shell.statusTexts,
        (std::vector<std::string>{"Erstelle Sourcefile", "100.0 % >1/1<   Packe Datei 'bild.png'",
                                  "100.0 % >1/1<   Schreibe Source 'bild.png'"}));
    // The data lines of a packed stream start the bar at 50.
    const auto blocks = ParseBlocks(Output());
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0].flag, 1);
    // back() on an empty vector is undefined, so this has to stop the test.
    ASSERT_FALSE(shell.progressLog.empty());
    // The last value is also the first of the writing half: 5000 equal bytes pack into so few that
    // one data line holds them.
    EXPECT_EQ(shell.progressLog.back(), 50);
    EXPECT_TRUE(ScratchFolder().empty());
}

struct StatisticsCase {
    bool includeBinary;
    bool compress;
    std::vector<std::string> contents;
    const char* line;  // UTF-8; "{P}" is the packed size in kB, "{S}" the saving, "{R}" the ratio
};

class StatisticsTest : public RunFixture, public ::testing::WithParamInterface<StatisticsCase> {};

std::string StatisticsCaseName(const ::testing::TestParamInfo<StatisticsCase>& info) {
    // Indexed by the position of a case in the list below. A new case needs its name here at the
    // same place, or the lookup runs past the array.
    static const char* const kNames[] = {"TwoFilesNotPacked", "IncludeBinary",
                                         "RandomBytesDoNotPack", "TwoEmptyFiles"};
    return kNames[info.index];
}

// The sizes are in thousands of bytes, so 1500 and 20 add up to 1.520kB. Without packing the pack
// fields stay at zero, in IncludeBinary mode they are left out, and two empty files give a ratio
// of 0.00% although there is nothing to divide by.
TEST_P(StatisticsTest, EndsWithTheStatisticsLine) {
    const StatisticsCase& c = GetParam();
    if (c.includeBinary) {
        SetIncludeBinary();
    }
    SetOptions(false, false, false, c.compress);
    int n = 0;
    for (const auto& content : c.contents) {
        // The running number keeps the names distinct even when two contents are equal.
        AddFile("f" + std::to_string(n++), content);
    }
    ASSERT_TRUE(Generate());
    // The whole entry is compared: the line must be the last thing shown, with the progress back
    // at 0.
    EXPECT_EQ(shell.shown.back(), (FakeShell::Status{Cp(c.line), 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StatisticsTest,
    ::testing::Values(
        StatisticsCase{false,
                       false,
                       {std::string(1500, 'a'), std::string(20, 'b')},
                       "Ready - Dateien: 2   Gesamtgröße: 1.520kB   Gepackt: 0.000kB   Gespart: "
                       "0.000kB   Verhältnis: 0.00%"},
        StatisticsCase{true,
                       false,
                       {std::string(1500, 'a'), std::string(20, 'b')},
                       "Ready - Dateien: 2   Gesamtgröße: 1.520kB"},
        // Random bytes do not pack: the file counts with its full size.
        StatisticsCase{false,
                       true,
                       {"\x93\x11\xfe\x07\x65\xa1\x3c\xd2\x88\x5f\x01\xb7"},
                       "Ready - Dateien: 1   Gesamtgröße: 0.012kB   Gepackt: 0.012kB   Gespart: "
                       "0.000kB   Verhältnis: 100.00%"},
        StatisticsCase{false,
                       true,
                       {"", ""},
                       "Ready - Dateien: 2   Gesamtgröße: 0.000kB   Gepackt: 0.000kB   Gespart: "
                       "0.000kB   Verhältnis: 0.00%"}),
    StatisticsCaseName);

TEST_F(RunFixture, PackedStatisticsCountThePackedLengths) {
    SetOptions(false, false, false, true);
    AddFile("a", std::string(1500, 'a'));
    ASSERT_TRUE(Generate());
    const auto blocks = ParseBlocks(Output());
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0].flag, 1);
    // The packed size is read back rather than fixed here, so the test does not depend on how well
    // the packer does. With 30 bytes the line would show 0.030kB packed, 1.470kB saved and 2.00%.
    const int64_t packed = blocks[0].packSize;
    const std::string line =
        Cp("Ready - Dateien: 1   Gesamtgröße: 1.500kB   Gepackt: ") +
        StrF(static_cast<float>(packed / 1000.0), 3) +
        "kB   Gespart: " + StrF(static_cast<float>((1500 - packed) / 1000.0), 3) +
        Cp("kB   Verhältnis: ") + StrF(static_cast<float>(packed / 1500.0 * 100.0), 2) + "%";
    EXPECT_EQ(shell.shown.back().text, line);
}

TEST_F(RunFixture, SameSeedGivesTheSameBytes) {
    SetOptions(true, true, true, true);
    AddFile("a.txt", std::string(2000, 'a') + "tail");
    AddFile("b.txt", "b");
    // Has to be the seed the fixture gives to gen, or the random block ids would differ. The
    // scratch folder and the dialog template do not follow from the seed and are copied over.
    GeneratorState again(20240601u);
    again.scratchFolder = gen.scratchFolder;
    again.dialog400 = gen.dialog400;
    ASSERT_TRUE(Generate("one.pb"));
    // Generate works on the member gen, so the unused state is moved in there for the second run.
    std::swap(gen, again);
    ASSERT_TRUE(Generate("two.pb"));
    EXPECT_EQ(Output("one.pb"), Output("two.pb"));
    const auto blocks = ParseBlocks(Output("one.pb"));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_NE(blocks[0].blockId, blocks[1].blockId);
    for (const auto& b : blocks) {
        // The lower bound also catches a block without a readable id, which the parser leaves at
        // -1.
        EXPECT_GE(b.blockId, 0);
        EXPECT_LE(b.blockId, 2147483647);
    }
}

// --- preconditions and the output name ---

TEST(OutputFileName, AppendsPbUnlessTheExtensionIsExactlyPb) {
    // The comparison is case-sensitive, so ".PB" gets a second extension. A dot in a folder name
    // does not count, a bare ".pb" is kept as it is, and a name ending in a dot gets ".pb" after
    // that dot.
    const std::pair<const char*, const char*> cases[] = {
        {"/out/code", "/out/code.pb"},         {"/out/code.PB", "/out/code.PB.pb"},
        {"/out/data.tar", "/out/data.tar.pb"}, {"/out/code.pb", "/out/code.pb"},
        {"/out.d/code", "/out.d/code.pb"},     {"/out/.pb", "/out/.pb"},
        {"/out/code.", "/out/code..pb"},
    };
    for (auto [chosen, result] : cases) {
        EXPECT_EQ(OutputFileName(chosen), result) << chosen;
    }
}

TEST_F(RunFixture, EmptyListAsksForAFileFirst) {
    EXPECT_FALSE(GenerateDataSectionSource(list, shell, controls, gen));
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{Cp("Info: Erst eine Datei hinzufügen!")}));
    // The list is looked at before the requester opens, so the user is not asked for a name in
    // vain.
    EXPECT_TRUE(shell.requests.empty());
}

TEST_F(RunFixture, CancelledRequesterChangesNothing) {
    AddFile("a", "a");
    list.LastPath = "/somewhere/old.pb";
    // Set to false so that a list check made before the requester is answered would show: a check
    // turns it to true.
    list.ListChecked = false;
    EXPECT_FALSE(GenerateIncludeBinarySource(list, shell, controls, gen));
    // No answer was given to the shell, which stands for a cancelled requester. The title, the
    // pattern and the remembered path must still have reached it.
    ASSERT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.requests[0].title, "PureBasic Source-Code speichern");
    EXPECT_EQ(shell.requests[0].pattern, "PureBasic Source|*.pb");
    EXPECT_EQ(shell.requests[0].startPath, "/somewhere/old.pb");
    EXPECT_EQ(list.LastPath, "/somewhere/old.pb");
    EXPECT_FALSE(list.ListChecked);
    EXPECT_TRUE(controls.captionLog.empty());
    EXPECT_TRUE(shell.statusTexts.empty());
    EXPECT_TRUE(shell.shown.empty());
}

TEST_F(RunFixture, ReplacesAnExistingOutputAndRemembersItsName) {
    AddFile("a", "a");
    // Much longer than the new output, so old bytes left behind the new ones would show in the
    // size.
    tmp.File("outputs/old.PB.pb", std::string(100000, 'o'));
    ASSERT_TRUE(Generate("old.PB"));
    EXPECT_EQ(OutputFolder(), (std::vector<std::string>{"old.PB.pb"}));
    EXPECT_LT(Output("old.PB.pb").size(), 100000u);
    // Remembered with the extension that was added, not as it was chosen.
    EXPECT_EQ(list.LastPath, outputs + "/old.PB.pb");
}

TEST_F(RunFixture, ChecksAnUncheckedListFirst) {
    SetOptions(true, false, false, false);
    AddFile("a", "a");
    // The check has to drop this missing file as well as one of the two files named "a", which
    // leaves a single entry and a single message.
    AddRow(sources + "/missing", 5);
    AddFile("sub/a", "other a");
    list.ListChecked = false;
    ASSERT_TRUE(Generate());
    EXPECT_TRUE(list.ListChecked);
    EXPECT_EQ(EntryCount(list), 1);
    EXPECT_EQ(ParseBlocks(Output()).size(), 1u);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].title, "Fehler");
    EXPECT_TRUE(shell.shown.back().text.starts_with("Ready - Dateien: 1   "));
}

TEST_F(RunFixture, CheckThatEmptiesTheListStillWritesTheFrame) {
    SetOptions(true, false, false, false);
    AddRow(sources + "/gone1", 1);
    AddRow(sources + "/gone2", 1);
    list.ListChecked = false;
    // Succeeds, unlike a run begun with an empty list: that refusal comes before the check, and
    // here the list had rows at that point.
    ASSERT_TRUE(Generate());
    EXPECT_EQ(Output(),
              ExpandFixture(kBannerDataSection, Dialect::kPB400, 0, "", "") + ExtractAllText({}));
    EXPECT_TRUE(shell.shown.back().text.starts_with("Ready - Dateien: 0   "));
}

TEST_F(RunFixture, IncludeBinaryKeepsThePathAsTheListHoldsIt) {
    SetIncludeBinary();
    // The umlauts and the sharp s stay in the path, while the label spells them out as ue, ss and
    // oe.
    const std::string path = AddFile(Cp1252ToUtf8(Cp("Grüße aus Köln.txt")), "");
    ASSERT_TRUE(Generate());
    const auto blocks = ParseBlocks(Output());
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].includePath, *ToCorePath(path));
    EXPECT_EQ(blocks[0].length, 0);
    EXPECT_EQ(blocks[0].label, "Gruesse_aus_Koeln_txt");
    EXPECT_EQ(shell.polls, 0);  // no events are taken while the blocks of this mode are written
    // The one value comes from the start of the run; without data lines nothing moves the bar any
    // further.
    EXPECT_TRUE(shell.progressLog == std::vector<int>{0});
}

}  // namespace
}  // namespace dumfr::testing
