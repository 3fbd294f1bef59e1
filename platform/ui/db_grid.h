// TDBGrid: the grid over a dataset. Its current row and the dataset's
// current record are one: the row the user selects, by mouse or keys, becomes
// the dataset's current record, and a move of the record (a search, a
// navigator button, a post) moves the row. Whatever reads the dataset after a
// selection (a picker's OK, a double click) reads the record the user chose.
//
// The grid owns its model (a TDataSetModel, or one derived from it that the
// window hands in); a window gives it the data source and, if it wants, the
// columns, and leaves the wiring to the grid.
#pragma once

#include <QTableView>
#include <vector>

class TDataSetModel;
class TDataSource;

class TDBGrid : public QTableView {
public:
    explicit TDBGrid(QWidget* Parent = nullptr, TDataSetModel* model = nullptr);
    ~TDBGrid() override;

    TDataSetModel& Model() const { return *model_; }
    void SetDataSource(TDataSource* Source);
    // The columns' widths in pixels, from the first column on. They hold
    // when the rows are laid anew: a reset of the model would put every
    // column back to the default width. Columns past the list keep theirs.
    // A column is never narrower than its title, in the language it is in.
    void SetColumnWidths(std::vector<int> Widths);
    const std::vector<int>& ColumnWidths() const { return columnWidths_; }

private:
    // The user moved to `row`: the dataset follows, or, when it cannot (a
    // pending record the dataset refuses to post), the row goes back to
    // the dataset's record.
    void RowSelected(int Row);
    // The dataset's record moved to `row`.
    void RecordMoved(int Row);

    void ApplyColumnWidths();

    TDataSetModel* model_;
    bool following_ = false;
    std::vector<int> columnWidths_;
};
