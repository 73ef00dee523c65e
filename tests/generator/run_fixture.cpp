#include "generator/run_fixture.h"

#include <filesystem>

#include "base/file_system.h"
#include "base/ids.h"
#include "base/text_codec.h"
#include "filelist/entries.h"
#include "generator/generated_source.h"
#include "generator/generation_run.h"
#include "platform/system.h"

namespace dumfr::testing {
namespace {

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // Searching resumes behind the inserted text, so a replacement that contains the pattern is
    // not expanded again. The pattern must not be empty, or the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

RunFixture::RunFixture() {
    sources = tmp.Folder("sources");
    outputs = tmp.Folder("outputs");
    scratch = tmp.Folder("scratch");
    gen.scratchFolder = scratch + "/";
    templates = PrepareDialogTemplates();
    if (templates.pb39) {
        gen.dialog39 = templates.pb39->bytes();
    }
    if (templates.pb400) {
        gen.dialog400 = templates.pb400->bytes();
    }
    // Counts the list as already checked, so a run skips the list check unless the test clears
    // this.
    list.ListChecked = true;
    SetOptions(false, false, false, false);
}

std::string RunFixture::AddFile(const std::string& name, const std::string& bytes) {
    const std::string path = tmp.File("sources/" + name, bytes);
    AddRow(path, static_cast<int32_t>(bytes.size()));
    return path;
}

void RunFixture::AddRow(const std::string& nativePath, int32_t size) {
    AppendEntry(list, *ToCorePath(nativePath), size);
}

void RunFixture::SetOptions(bool extractAll, bool deleteAll, bool dialog, bool compress) {
    controls.checks[CheckExtractAll] = extractAll;
    controls.checks[CheckDeleteAll] = deleteAll;
    controls.checks[CheckDialog] = dialog;
    controls.checks[CheckCompress] = compress;
}

void RunFixture::SetDialect(Dialect dialect) {
    controls.menuChecks[MenuDialect39] = dialect == Dialect::kPB39;
    controls.menuChecks[MenuDialect400] = dialect == Dialect::kPB400;
}

void RunFixture::SetIncludeBinary() {
    // Generate looks at this entry alone to choose the generator.
    controls.menuChecks[MenuInsertDataSection] = false;
    controls.menuChecks[MenuInsertIncludeBinary] = true;
}

bool RunFixture::Generate(const std::string& name) {
    shell.AnswerSave(outputs + "/" + name);
    const bool dataSection = controls.IsMenuChecked(MenuInsertDataSection);
    result = dataSection ? GenerateDataSectionSource(list, shell, controls, gen)
                         : GenerateIncludeBinarySource(list, shell, controls, gen);
    return result;
}

std::string RunFixture::Output(const std::string& name) const {
    return ReadFileBytes(outputs + "/" + name);
}

bool RunFixture::OutputExists(const std::string& name) const {
    sys::Status status;
    return sys::PathStatus(outputs + "/" + name, status);
}

std::vector<std::string> RunFixture::OutputFolder() const {
    return FolderEntries(outputs);
}
std::vector<std::string> RunFixture::ScratchFolder() const {
    return FolderEntries(scratch);
}

std::vector<RunFixture::OpenBackfile> RunFixture::OpenBackfiles() const {
    std::vector<OpenBackfile> open;
#if defined(_WIN32)
    // Windows deletes a backfile as it is closed and leaves it its name until then: the files
    // in the scratch folder are the ones held open (a file left behind would be counted too,
    // which the tests rule out through ScratchFolder).
    for (const std::string& name : ScratchFolder()) {
        open.push_back({name, scratch + "\\" + name, true});
    }
#else
    const std::string prefix = scratch + "/";
    const std::string deleted = " (deleted)";
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        std::string to = std::filesystem::read_symlink(entry.path(), error).string();
        if (error || !to.starts_with(prefix)) {
            continue;
        }
        const bool named = !to.ends_with(deleted);
        if (!named) {
            to.resize(to.size() - deleted.size());
        }
        open.push_back({to.substr(prefix.size()), entry.path().string(), named});
    }
#endif
    return open;
}

std::vector<std::string> RunFixture::MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : shell.messages) {
        texts.push_back(m.title + ": " + m.text);
    }
    return texts;
}

void RunFixture::ClearEntriesForNextRound() {
    list.rows.Clear();
    list.TotalKB = 0.0f;
    // The same start as in the constructor; options, shell and written files stay as they were.
    list.ListChecked = true;
    list.StopRequested = false;
}

void RunFixture::ExpectCleanEnding() {
    EXPECT_FALSE(result);
    EXPECT_TRUE(OutputFolder().empty());
    EXPECT_TRUE(ScratchFolder().empty());
    EXPECT_TRUE(OpenBackfiles().empty());
    EXPECT_TRUE(gen.sourcePaths.empty());
    EXPECT_TRUE(gen.procedureLabels.empty());
    EXPECT_EQ(controls.ButtonText(ButtonStart), kCaptionStart);
    ASSERT_FALSE(shell.shown.empty());
    EXPECT_EQ(shell.shown.back(), (FakeShell::Status{"Ready", 0}));
}

// Lines tagged {39} or {400} are kept for that dialect alone, without the tag; untagged lines go
// to both. The lines "{39}a" and "b" give both for kPB39 but just "b" for kPB400.
std::string ExpandFixture(const char* fixture, Dialect dialect, int64_t id,
                          const std::string& label, const std::string& name) {
    std::string text;
    std::string_view rest = fixture;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string line(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        bool keep = true;
        for (auto [tag, d] : {std::pair{"{39}", Dialect::kPB39}, {"{400}", Dialect::kPB400}}) {
            if (line.rfind(tag, 0) == 0) {
                keep = dialect == d;
                line.erase(0, std::string(tag).size());
            }
        }
        if (keep) {
            text += line;
            text += "\r\n";
        }
    }
    ReplaceAll(text, "{ID}", std::to_string(id));
    // Label and name go in after the conversion, so they must already be Windows-1252 bytes. An
    // {ID} inside a name stays as it is.
    std::string out = *Utf8ToCp1252(text);
    ReplaceAll(out, "{LABEL}", label);
    ReplaceAll(out, "{NAME}", name);
    return out;
}

}  // namespace dumfr::testing
