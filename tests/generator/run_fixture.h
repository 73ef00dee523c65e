#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_controls.h"
#include "fakes/fake_shell.h"
#include "filelist/file_list_state.h"
#include "filelist/temp_folder.h"
#include "generator/dialect.h"
#include "generator/generator_state.h"
#include "support/documents.h"

namespace dumfr::testing {

// A shell that also keeps every progress value it was given.
class RecordingShell : public FakeShell {
  public:
    void SetProgress(int value) override {
        FakeShell::SetProgress(value);
        progressLog.push_back(value);
    }
    std::vector<int> progressLog;
};

// One generation's world: a temporary folder with the sources, an output folder and a scratch
// folder of its own, the fakes with every option off, and a generator with a fixed seed.
class RunFixture : public ::testing::Test {
  protected:
    RunFixture();

    // Writes a source file and appends its row.
    std::string AddFile(const std::string& name, const std::string& bytes);
    // Appends a row for a path that need not exist.
    void AddRow(const std::string& nativePath, int32_t size);

    void SetOptions(bool extractAll, bool deleteAll, bool dialog, bool compress);
    void SetDialect(Dialect dialect);
    void SetIncludeBinary();

    // Answers the requester with out/<name> and runs GenerateSource; gives its result.
    bool Generate(const std::string& name = "out.pb");
    std::string Output(const std::string& name = "out.pb") const;
    bool OutputExists(const std::string& name = "out.pb") const;
    std::vector<std::string> OutputFolder() const;
    std::vector<std::string> ScratchFolder() const;
    // The backfiles this process holds open: the name each was made under in the scratch
    // folder, and a path that reaches the open file. On Windows, where a backfile keeps its
    // name until it is closed, these are the files in the scratch folder.
    struct OpenBackfile {
        std::string name;
        std::string fdPath;
        bool named;  // false once nothing in the scratch folder bears the name
    };
    std::vector<OpenBackfile> OpenBackfiles() const;

    // The texts of every message box shown.
    std::vector<std::string> MessageTexts() const;

    // Empties the list (and the options' effects on it) for another round in the same test.
    void ClearEntriesForNextRound();

    // The run ended early: nothing left behind and the window back in its idle state.
    void ExpectCleanEnding();

    TempFolder tmp;
    std::string sources;
    std::string outputs;
    std::string scratch;
    RecordingShell shell;
    FakeControls controls;
    FileListState list;
    GeneratorState gen{20240601u};
    DialogTemplates templates;
    bool result = false;
};

// A fixture text expanded for one dialect: CR LF line ends, Windows-1252, placeholders filled.
std::string ExpandFixture(const char* fixture, Dialect dialect, int64_t id,
                          const std::string& label, const std::string& name);

}  // namespace dumfr::testing
