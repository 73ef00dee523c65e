#include "filelist/entries.h"

#include "base/ids.h"
#include "base/number_text.h"

namespace dumfr {
namespace {

// The quotient and the sum in double, rounded once to single precision when stored.
void AddToTotal(FileListState& state, int32_t size, int sign) {
    // A kB is 1000 bytes here: 1500 bytes change the total by 1.5.
    double kb = static_cast<double>(size) / 1000.0;
    state.TotalKB = static_cast<float>(static_cast<double>(state.TotalKB) + sign * kb);
}

}  // namespace

void AppendEntry(FileListState& state, const std::string& path, int32_t size) {
    AddToTotal(state, size, +1);
    state.rows.Append(path, size);
}

int EntryCount(const FileListState& state) {
    return state.rows.Count();
}

std::string EntryPath(const FileListState& state, int index) {
    return state.rows.Row(index).path;
}

std::string EntryFileName(const FileListState& state, int index) {
    return state.rows.CellText(index, ColumnFile);
}

int32_t EntrySize(const FileListState& state, int index) {
    return state.rows.Row(index).size;
}

void RemoveEntry(FileListState& state, int index) {
    if (index < 0 || index >= EntryCount(state))
        return;
    // The size must be read while the row still exists.
    AddToTotal(state, EntrySize(state, index), -1);
    state.rows.Remove(index);
}

void RemoveEntries(FileListState& state, const std::vector<int>& ascending) {
    for (const int index : ascending)
        AddToTotal(state, EntrySize(state, index), -1);
    state.rows.RemoveRows(ascending);
    state.rows.Renumber();
}

void RenumberEntries(FileListState& state) {
    state.rows.Renumber();
}

void RemoveSelectedEntry(FileListState& state, Shell& shell, const Controls& controls) {
    int index = controls.SelectedRow();
    if (index >= 0 && index < EntryCount(state))
        RemoveEntry(state, index);
    RenumberEntries(state);
    // Rounding can leave a small remainder below zero after subtractions. The negated test also
    // resets a total that is not a number.
    if (!(state.TotalKB > 0.0f))
        state.TotalKB = 0.0f;
    RefreshStatusLine(state, shell);
}

void ClearEntries(FileListState& state, Shell& shell) {
    state.rows.Clear();
    state.ListChecked = false;
    state.TotalKB = 0.0f;
    RefreshStatusLine(state, shell);
}

std::string StatusLine(const FileListState& state) {
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows, and "e" is one.
    return "Ready - Dateien: " + Str(EntryCount(state)) +
           "  Gesamtgr\xF6\xDF"
           "e: " +
           StrF(state.TotalKB, 3) + " kB";
}

void RefreshStatusLine(const FileListState& state, Shell& shell) {
    shell.ShowStatus(StatusLine(state), 0);
}

}  // namespace dumfr
