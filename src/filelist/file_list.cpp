/*
 * Keeps the file list's rows in one vector and tells the observer, if one is set, of changes to
 * them. A row stores its full path once with the offset of the name, and the cell texts are cut or
 * formatted from that on request. Appending and removing leave the numbers of the other rows as
 * they are, so callers renumber afterwards.
 */
#include "filelist/file_list.h"

#include "base/number_text.h"
#include "base/path_parts.h"

namespace dumfr {

const char* FileListHeader(int column) {
    switch (column) {
        case ColumnNumber:
            return "Nr.:";
        case ColumnFile:
            return "Datei";
        case ColumnFolder:
            return "Pfad";
        case ColumnSize:
            // The literal is split because an e straight after \xDF would be read as one more hex
            // digit.
            return "Gr\xF6\xDF"
                   "e";
        case ColumnRatio:
            return "Verh\xE4"
                   "ltnis";
        default:
            return "";
    }
}

// With path "C:\a\b.txt" and nameOffset 5, "Pfad" is "C:\a\" and "Datei" is "b.txt". Whoever
// changes path must set nameOffset again.
std::string FileEntry::CellText(int column) const {
    switch (column) {
        case ColumnNumber:
            return Str(number);
        case ColumnFile:
            return path.substr(nameOffset);
        case ColumnFolder:
            return path.substr(0, nameOffset);
        case ColumnSize:
            return Str(size) + " Byte";
        case ColumnRatio:
            return ratio;
        default:
            return std::string();
    }
}

void FileList::Append(const std::string& path, int32_t size) {
    // The count before the append is the new row's index: with 3 rows it is 3, and the number
    // becomes 4.
    const int index = Count();
    if (observer_)
        observer_->BeforeRowsInserted(index, index);
    FileEntry entry;
    entry.path = path;
    entry.nameOffset = static_cast<uint32_t>(FolderPart(path).size());
    entry.number = index + 1;
    entry.size = size;
    rows_.push_back(std::move(entry));
    if (observer_)
        observer_->AfterRowsInserted();
}

void FileList::Remove(int index) {
    // Tested before the observer hears anything, so a Before call is not left without its After.
    if (index < 0 || index >= Count())
        return;
    if (observer_)
        observer_->BeforeRowsRemoved(index, index);
    rows_.erase(rows_.begin() + index);
    if (observer_)
        observer_->AfterRowsRemoved();
}

// Kept rows move down over removed ones: for rows A B C D and indices 1 and 3, C moves to place 1
// and the list is cut to 2. The indices must rise strictly; after a repeated or smaller one, next
// no longer advances and the later rows stay.
void FileList::RemoveRows(const std::vector<int>& ascending) {
    if (ascending.empty())
        return;
    if (observer_)
        observer_->BeforeReset();
    size_t next = 0;
    size_t out = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (next < ascending.size() && static_cast<size_t>(ascending[next]) == i) {
            ++next;
            continue;
        }
        if (out != i)
            rows_[out] = std::move(rows_[i]);
        ++out;
    }
    rows_.resize(out);
    if (observer_)
        observer_->AfterReset();
}

void FileList::Clear() {
    if (observer_)
        observer_->BeforeReset();
    rows_.clear();
    // clear() alone keeps the capacity, which is large after a long list.
    rows_.shrink_to_fit();
    if (observer_)
        observer_->AfterReset();
}

void FileList::Renumber() {
    // An empty list would report -1 as its last changed row.
    if (rows_.empty())
        return;
    for (size_t i = 0; i < rows_.size(); ++i)
        rows_[i].number = static_cast<int32_t>(i + 1);
    if (observer_)
        observer_->CellsChanged(0, Count() - 1, ColumnNumber, ColumnNumber);
}

void FileList::RenumberRow(int index) {
    if (index < 0 || index >= Count())
        return;
    rows_[static_cast<size_t>(index)].number = index + 1;
    if (observer_)
        observer_->CellsChanged(index, index, ColumnNumber, ColumnNumber);
}

void FileList::SetRatio(int index, const std::string& text) {
    if (index < 0 || index >= Count())
        return;
    rows_[static_cast<size_t>(index)].ratio = text;
    if (observer_)
        observer_->CellsChanged(index, index, ColumnRatio, ColumnRatio);
}

}  // namespace dumfr
