#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dumfr {

// Columns of FileListView.
enum FileListColumn : int {
    ColumnNumber = 0,  // "Nr.:"
    ColumnFile = 1,    // "Datei"
    ColumnFolder = 2,  // "Pfad"
    ColumnSize = 3,    // "Größe"
    ColumnRatio = 4,   // "Verhältnis"
};
inline constexpr int kFileListColumnCount = 5;

// Column headers, Windows-1252.
const char* FileListHeader(int column);

// Told of every change, so a view can follow the rows. The Before/After pairs bracket the
// change the way model views want it (rows still old in Before, new in After).
class FileListObserver {
  public:
    virtual ~FileListObserver() = default;
    virtual void BeforeRowsInserted(int first, int last) = 0;
    virtual void AfterRowsInserted() = 0;
    virtual void BeforeRowsRemoved(int first, int last) = 0;
    virtual void AfterRowsRemoved() = 0;
    virtual void BeforeReset() = 0;
    virtual void AfterReset() = 0;
    virtual void CellsChanged(int firstRow, int lastRow, int firstColumn, int lastColumn) = 0;
};

// One row of the list. The five cell texts are derived from what is stored: the "Nr.:" number,
// the full path (split at its last separator into "Pfad" and "Datei"), the size and the
// "Verhältnis" text. This keeps a row small for lists of 100 000 files.
struct FileEntry {
    std::string path;         // full path, Windows-1252
    std::string ratio;        // "Verhältnis" cell
    uint32_t nameOffset = 0;  // start of the "Datei" part in path
    int32_t number = 0;       // "Nr.:" cell
    int32_t size = 0;         // "Größe" cell, without " Byte"

    std::string CellText(int column) const;
};

// The rows of FileListView. Only the list operations (AppendEntry, RemoveEntry, ...) change it;
// a view reads it and follows the observer's notifications.
class FileList {
  public:
    int Count() const { return static_cast<int>(rows_.size()); }
    const FileEntry& Row(int index) const { return rows_[static_cast<size_t>(index)]; }
    std::string CellText(int row, int column) const { return Row(row).CellText(column); }

    void SetObserver(FileListObserver* observer) { observer_ = observer; }

    // Appends a row; the number cell is the row count after the append.
    void Append(const std::string& path, int32_t size);
    void Remove(int index);
    // Removes the rows at the given ascending indices in one pass; a view sees one reset.
    void RemoveRows(const std::vector<int>& ascending);
    void Clear();
    // "Nr.:" of every row := its 1-based position.
    void Renumber();
    // Renumbers one row only (the check renumbers row by row, taking an event after each).
    void RenumberRow(int index);
    void SetRatio(int index, const std::string& text);
    void Reserve(size_t rows) { rows_.reserve(rows); }

  private:
    std::vector<FileEntry> rows_;
    FileListObserver* observer_ = nullptr;
};

}  // namespace dumfr
