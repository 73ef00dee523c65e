#pragma once
// Shows the rows of the core's file list in a Qt item view.

#include <QAbstractTableModel>

#include "filelist/file_list.h"

namespace dumfr {

class FileListModel : public QAbstractTableModel, public FileListObserver {
    Q_OBJECT

  public:
    // Follows `rows` from now on; the list must outlive the model.
    explicit FileListModel(FileList& rows, QObject* parent = nullptr);
    ~FileListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void BeforeRowsInserted(int first, int last) override;
    void AfterRowsInserted() override;
    void BeforeRowsRemoved(int first, int last) override;
    void AfterRowsRemoved() override;
    void BeforeReset() override;
    void AfterReset() override;
    void CellsChanged(int firstRow, int lastRow, int firstColumn, int lastColumn) override;

  private:
    FileList& rows_;
};

}  // namespace dumfr
