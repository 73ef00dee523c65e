/*
 * Saves the list's paths as text lines and loads such a file back as rows added to those already
 * there. Only paths are stored, so loading looks up each size anew. Both directions show a status
 * text while they work and put the normal status line back before reporting problems.
 */
#include "filelist/list_file.h"

#include "base/file_system.h"
#include "base/german_report.h"
#include "base/ids.h"
#include "base/path_parts.h"
#include "filelist/adding.h"
#include "filelist/entries.h"

namespace dumfr {
namespace {

// A lone separator names no file, so it counts as a cancelled requester just like an empty name.
bool IsCancelled(const std::string& name) {
    return name.empty() || name == "/" || name == "\\";
}

}  // namespace

// "names.txt" becomes "names.txt.lst": another extension is kept, not replaced.
std::string ListFileName(std::string_view chosen) {
    std::string name(chosen);
    if (ExtensionPart(chosen) != "lst")
        name += ".lst";
    return name;
}

std::vector<std::string> SplitListLines(std::string_view bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Runs one step past the last byte, so a final line without a line end is also taken; the size
    // test comes first to keep bytes[i] in range.
    for (size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n' && bytes[i] != '\0')
            continue;
        // In "a\r\nb" the CR ends "a" and sets start to 2; the LF at 2 then finds nothing between
        // and adds no line.
        if (i > start)
            lines.emplace_back(bytes.substr(start, i - start));
        start = i + 1;
    }
    return lines;
}

void SaveList(FileListState& state, Shell& shell, RunReport& report) {
    if (EntryCount(state) == 0) {
        report.Tell({Outcome::kListEmpty, {}});
        return;
    }
    const std::string chosen = shell.SaveFileRequester("Liste speichern unter...",
                                                       ToNativePath(state.ListSaveFolder), "*.lst");
    if (IsCancelled(chosen))
        return;
    // The list replaces a file of that name whole or not at all.
    const std::string name = ListFileName(chosen);
    OutputFile file;
    if (!file.Create(name)) {
        report.Tell({Outcome::kListNotSaved, name});
        return;
    }
    shell.ShowStatus("Liste speichern...", 100);
    const int n = EntryCount(state);
    for (int i = 0; i < n; ++i) {
        file.Write(state.rows.Row(i).path);
        file.Write("\r\n");
    }
    // The results of the single writes are not looked at; Close alone tells whether the list was
    // written.
    const bool written = file.Close();
    RefreshStatusLine(state, shell);
    // A list that silently lost its end would be found out only when it is loaded.
    if (!written)
        report.Tell({Outcome::kListNotFullySaved, name});
}

void LoadList(FileListState& state, Shell& shell, RunReport& report) {
    const std::vector<std::string> chosen =
        shell.OpenFilesRequester("Liste laden...", "", "FileList (*.lst)|*.lst", false);
    if (chosen.empty() || IsCancelled(chosen.front()))
        return;
    // Only a regular file is read: a pipe or a device under the name may never end.
    std::string bytes;
    const ReadResult read = ReadWholeFile(chosen.front(), bytes);
    // Among read failures only lack of memory gets a message; the others end the load with the
    // list unchanged.
    if (read.failure == ReadFailure::kOutOfMemory)
        shell.MessageOk("Fehler", kNotEnoughMemory);
    if (!read)
        return;
    shell.ShowStatus("Liste laden...", 100);
    SkippedNames skipped;
    for (const std::string& line : SplitListLines(bytes)) {
        const int64_t size = PathSize(line);
        // Only the size limit is tested here. Rows whose file is missing are sorted out by
        // CheckList.
        if (size >= kRowSizeLimit) {
            skipped.tooLarge.push_back(ToNativePath(line));
        } else {
            AppendEntry(state, line, RowSize(size));
        }
        // The event is taken and dropped, so no click ends the loading early.
        shell.TakeEvent();
    }
    RefreshStatusLine(state, shell);
    skipped.ReportIfAny(report);
}

void SaveList(FileListState& state, Shell& shell) {
    GermanReport report(shell);
    SaveList(state, shell, report);
}

void LoadList(FileListState& state, Shell& shell) {
    GermanReport report(shell);
    LoadList(state, shell, report);
}

}  // namespace dumfr
