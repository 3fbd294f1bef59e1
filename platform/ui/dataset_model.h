// TDataSetModel: a dataset as a Qt table model, for grids.
//
// Columns are the dataset's visible fields, or the columns given with
// SetColumns. Rows are the dataset's records in its order; a row is read on
// demand into a scratch buffer (TDataSet::ReadRecordAt), so a grid over
// 100,000 records reads only the rows it paints and never moves the dataset.
// The current record is the dataset's: SetCurrentRow moves it, and
// OnCurrentRowChanged reports its moves. While the dataset edits, the current
// row shows the pending values; a record being inserted shows as an extra
// last row until it is posted. Editing a cell runs Edit, sets the field's
// text and Post; a refused value leaves the record unchanged, and an edit or
// insert already pending (a new row, other fields typed in) stays pending. A
// text holding a character CP1252 lacks is refused before the edit.
#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset.h"

class TDataSetModel : public QAbstractTableModel {
public:
    struct TColumn {
        std::string FieldName;
        std::string Title;  // empty: the field's display name
    };

    explicit TDataSetModel(QObject* Parent = nullptr);
    ~TDataSetModel() override;

    void SetDataSource(TDataSource* Source);
    TDataSource* DataSource() const;
    void SetColumns(std::vector<TColumn> columns);
    // The columns given with SetColumns, whether the dataset is open or not:
    // a grid's titles are set when its window is made, before it opens.
    const std::vector<TColumn>& Columns() const { return wantedColumns_; }
    // The title of column `index` of SetColumns, shown at once when its
    // field is there and at the dataset's next opening otherwise.
    void SetColumnTitle(std::size_t Index, const std::string& title);
    // No editing through the grid (the fuel list edits in a dialog).
    bool ReadOnly = false;

    int CurrentRow() const;
    void SetCurrentRow(int Row);
    std::function<void(int)> OnCurrentRowChanged;
    TField* FieldAt(int Column) const;

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation orientation, int Role) const override;
    // A column's title; with SetColumns it outlives a reopening of the dataset.
    bool setHeaderData(int Section, Qt::Orientation orientation, const QVariant& Value,
                       int Role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;

private:
    class Link;
    friend class Link;

    void Rebuild();
    void Refresh();
    void CurrentRowMoved();
    // Reads `row` into the scratch buffer (or finds it in the active buffer);
    // null when it cannot be read.
    TRecordBuffer RowBuffer(int Row) const;
    // Makes the record shown in `row` current, posting a pending record
    // first; false when that record cannot be shown any more.
    bool MoveToRowRecord(int Row);
    int PendingRow() const;
    void FreeScratch();

    std::unique_ptr<Link> link_;
    std::vector<TColumn> wantedColumns_;
    std::vector<TField*> fields_;
    std::vector<QString> titles_;
    std::vector<int> columnSources_;  // index into wantedColumns_, or -1
    int rows_ = 0;
    int lastCurrentRow_ = -1;
    TDataSet* scratchOwner_ = nullptr;
    TRecordBuffer scratch_ = nullptr;
    mutable int cachedRow_ = -1;
};
