/*
 * Adapts the core's file list to Qt's table model without keeping a copy of the rows. Views pull
 * counts and cell texts straight from the list, while the list, through its observer calls,
 * announces changes that are passed on as Qt's model notifications. The Before and After calls
 * must come in pairs around the actual change, or attached views lose track of their rows.
 */
#include "app/file_list_model.h"

#include "app/shown_text.h"
#include "app/text_conversion.h"

namespace dumfr {

FileListModel::FileListModel(FileList& rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows) {
    rows_.SetObserver(this);
}

FileListModel::~FileListModel() {
    // The list outlives the model and must not go on calling a destroyed observer.
    rows_.SetObserver(nullptr);
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : rows_.Count();
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kFileListColumnCount;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    // The row check also covers an index kept from before the list became shorter.
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid() ||
        index.row() >= rows_.Count()) {
        return {};
    }
    // The columns keep their widths; a text cut off in its cell is read whole in the tooltip.
    const QString text = ShownCoreText(rows_.CellText(index.row(), index.column()));
    if (role == Qt::ToolTipRole) {
        // An invalid QVariant means that no tooltip appears over an empty cell.
        return text.isEmpty() ? QVariant() : QVariant(ToolTipText(text));
    }
    return text;
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kFileListColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return FromCoreText(FileListHeader(section));
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

void FileListModel::BeforeRowsInserted(int first, int last) {
    beginInsertRows({}, first, last);
}
void FileListModel::AfterRowsInserted() {
    endInsertRows();
}
void FileListModel::BeforeRowsRemoved(int first, int last) {
    beginRemoveRows({}, first, last);
}
void FileListModel::AfterRowsRemoved() {
    endRemoveRows();
}
void FileListModel::BeforeReset() {
    beginResetModel();
}
void FileListModel::AfterReset() {
    endResetModel();
}

void FileListModel::CellsChanged(int firstRow, int lastRow, int firstColumn, int lastColumn) {
    // Both corners are inclusive. The tooltip carries the same text as the cell, so both roles
    // change together.
    emit dataChanged(index(firstRow, firstColumn), index(lastRow, lastColumn),
                     {Qt::DisplayRole, Qt::ToolTipRole});
}

}  // namespace dumfr
