// A run reports what happens as values: every file step, every failure with what it concerns,
// the list check's findings and the summary. The window's German texts follow from them.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/german_report.h"
#include "base/ids.h"
#include "base/run_report.h"
#include "filelist/entries.h"
#include "generator/generated_source.h"
#include "generator/generation_run.h"
#include "generator/run_fixture.h"

namespace dumfr::testing {
namespace {

// Keeps the values of each callback in a list of its own. Order within one kind is preserved;
// order between kinds is not recorded.
class RecordingReport : public RunReport {
  public:
    void Tell(const Report& report) override { reports.push_back(report); }
    void FileStep(const FileProgress& step) override { steps.push_back(step); }
    void CheckStep(const CheckProgress& step) override { checkSteps.push_back(step); }
    void Finished(const RunSummary& summary) override { summaries.push_back(summary); }

    std::vector<Report> reports;
    std::vector<FileProgress> steps;
    std::vector<CheckProgress> checkSteps;
    std::vector<RunSummary> summaries;
};

class RunReportTest : public RunFixture {
  protected:
    // Works like Generate but hands the run a report, and takes a full output path, so a test can
    // name a missing folder or one of the sources.
    bool GenerateWith(RunReport& report, const std::string& output) {
        // Drops an answer that an earlier round may have left unused, so this run gets its own
        // output path.
        shell.saveAnswers.clear();
        shell.AnswerSave(output);
        result = controls.IsMenuChecked(MenuInsertDataSection)
                     ? GenerateDataSectionSource(list, shell, controls, report, gen)
                     : GenerateIncludeBinarySource(list, shell, controls, report, gen);
        return result;
    }

    // Two files to pack, a missing row and a repeated name, with the list unchecked.
    void AddRowsForACheckedRun() {
        SetOptions(true, false, false, true);
        first = AddFile("erste.txt", std::string(5000, 'e'));
        second = AddFile("zweite.bin", "zz");
        AddRow(sources + "/fehlt.txt", 9);
        AddRow(tmp.File("andere/erste.txt", "x"), 1);
        // Without this the run would skip the check, and the missing row would end it as a
        // failure.
        list.ListChecked = false;
    }

    std::string first;
    std::string second;
};

TEST_F(RunReportTest, FileStepsCheckFindingsAndTheSummaryAreValues) {
    AddRowsForACheckedRun();
    RecordingReport report;
    ASSERT_TRUE(GenerateWith(report, outputs + "/out.pb"));

    EXPECT_EQ(report.reports,
              (std::vector<Report>{
                  {Outcome::kMissingFileRemoved, *ToCorePath(sources + "/fehlt.txt")},
                  {Outcome::kRepeatedNameLeftOut, *ToCorePath(tmp / "andere/erste.txt")}}));
    EXPECT_EQ(report.steps, (std::vector<FileProgress>{
                                {1, 2, 50.0f, "erste.txt", FilePhase::kPacking},
                                {1, 2, 50.0f, "erste.txt", FilePhase::kWriting},
                                {2, 2, 100.0f, "zweite.bin", FilePhase::kPacking},
                                {2, 2, 100.0f, "zweite.bin", FilePhase::kWriting},
                            }));
    ASSERT_FALSE(report.checkSteps.empty());
    EXPECT_EQ(report.checkSteps.front(), (CheckProgress{CheckPhase::kMissingFiles, true, 0.0f}));
    EXPECT_EQ(report.checkSteps.back(),
              (CheckProgress{CheckPhase::kRemovingRepeats, false, 100.0f}));
    ASSERT_EQ(report.summaries.size(), 1u);
    const RunSummary& s = report.summaries[0];
    EXPECT_TRUE(s.dataSection);
    EXPECT_EQ(s.files, 2);
    EXPECT_EQ(s.totalBytes, 5002);
    EXPECT_EQ(s.packedBytes, gen.packedBytes);
    EXPECT_LT(s.packedBytes, 5002);
    EXPECT_EQ(s.packRatio, gen.packRatio);
    EXPECT_FLOAT_EQ(s.savedKB, static_cast<float>(5002 - s.packedBytes) / 1000.0f);

    // Nothing of it went to the shell in German.
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(shell.statusTexts, std::vector<std::string>{"Erstelle Sourcefile"});

    // The same run in the window shows each value in its German words, in the same order.
    ClearEntriesForNextRound();
    shell = RecordingShell();
    AddRowsForACheckedRun();
    ASSERT_TRUE(Generate());
    std::vector<std::string> texts = {"Erstelle Sourcefile"};
    for (const FileProgress& step : report.steps) {
        texts.push_back(GermanStatusText(step));
    }
    EXPECT_EQ(shell.statusTexts, texts);
    ASSERT_EQ(shell.messages.size(), 1u);  // a repeated name shows no message
    EXPECT_EQ(shell.messages[0].text, GermanMessageFor(report.reports[0]).text);
    // The check runs first: its steps are the first statuses shown.
    ASSERT_GT(shell.shown.size(), report.checkSteps.size());
    for (size_t i = 0; i < report.checkSteps.size(); ++i) {
        EXPECT_EQ(shell.shown[i].text, GermanStatusText(report.checkSteps[i])) << i;
    }
    EXPECT_EQ(shell.shown.back().text, GermanStatisticsLine(report.summaries[0]));
}

TEST_F(RunReportTest, EachFailureNamesWhatItConcerns) {
    const std::string nameWithQuote = tmp.File("sources/a\"b.txt", "q");
    const std::string code = tmp.File("outputs/code.pb", "; mine\r\n");
    const struct {
        const char* name;
        std::vector<std::string> rows;  // native paths; missing ones are rows all the same
        std::string output;
        Report expected;
    } cases[] = {
        {"NoRows", {}, outputs + "/out.pb", {Outcome::kNoFiles, ""}},
        {"OutputFolderMissing",
         {tmp.File("sources/a.txt", "a")},
         outputs + "/no/out.pb",
         {Outcome::kCannotCreateOutput, outputs + "/no/out.pb", {}, ENOENT}},
        {"OutputIsASource", {code}, code, {Outcome::kOutputIsASource, code}},
        {"NameWithAQuote",
         {nameWithQuote},
         outputs + "/out.pb",
         {Outcome::kNameBreaksSource, *ToCorePath(nameWithQuote)}},
        {"NameWindowsCannotHold",
         {sources + "/aux.txt"},
         outputs + "/out.pb",
         {Outcome::kNameWindowsCannotHold, *ToCorePath(sources + "/aux.txt")}},
        {"SourceGone",
         {sources + "/gone.txt"},
         outputs + "/out.pb",
         {Outcome::kCannotOpenSource, *ToCorePath(sources + "/gone.txt")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearEntriesForNextRound();
        for (const std::string& row : c.rows) {
            AddRow(row, 1);
        }
        RecordingReport report;
        EXPECT_FALSE(GenerateWith(report, c.output));
        EXPECT_EQ(report.reports, std::vector<Report>{c.expected});
        EXPECT_TRUE(IsFailure(c.expected.outcome));
        EXPECT_TRUE(report.summaries.empty());
        EXPECT_TRUE(shell.messages.empty());
        EXPECT_EQ(ReadFileBytes(code), "; mine\r\n");
    }
}

// A long list is compared with the output by several threads; the output is found wherever it
// stands, and nothing is written.
TEST_F(RunReportTest, OutputAnywhereInALongListIsASourceWithAnyNumberOfWorkers) {
    const std::string code = tmp.File("outputs/code.pb", "; mine\r\n");
    constexpr int kRows = 5000;
    for (int workers : {1, 3, 8}) {
        // Covers both ends and places where even shares would meet: 5000 / 3 is about 1666.7, with
        // edges near 1666 and 3333, and eight shares of 625 have an edge at 2500.
        for (int at : {0, 1, 999, 1000, 1666, 1667, 2500, 3333, 3334, kRows - 1}) {
            SCOPED_TRACE(std::to_string(workers) + " workers, output at row " + std::to_string(at));
            ClearEntriesForNextRound();
            gen.packWorkers = workers;
            for (int i = 0; i < kRows; ++i) {
                // The other rows name files that do not exist. As the output is expected to be the
                // only report, it must be compared with the rows before sources are opened;
                // otherwise a missing row 0 would be reported first.
                AddRow(i == at ? code : sources + "/none" + std::to_string(i), 1);
            }
            RecordingReport report;
            EXPECT_FALSE(GenerateWith(report, code));
            EXPECT_EQ(report.reports, (std::vector<Report>{{Outcome::kOutputIsASource, code}}));
            EXPECT_EQ(ReadFileBytes(code), "; mine\r\n");
        }
    }
}

}  // namespace
}  // namespace dumfr::testing
