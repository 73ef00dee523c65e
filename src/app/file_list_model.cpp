#include "app/file_list_model.h"

#include "base/text_codec.h"

namespace dumfr {

namespace {

QString FromCore(const std::string& text) {
    const std::string utf8 = Cp1252ToUtf8(text);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

FileListModel::FileListModel(FileList& rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows) {
    rows_.SetObserver(this);
}

FileListModel::~FileListModel() {
    rows_.SetObserver(nullptr);
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_.Count();
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kFileListColumnCount;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_.Count()) {
        return {};
    }
    return FromCore(rows_.CellText(index.row(), index.column()));
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kFileListColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return FromCore(FileListHeader(section));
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
    emit dataChanged(index(firstRow, firstColumn), index(lastRow, lastColumn), {Qt::DisplayRole});
}

}  // namespace dumfr
