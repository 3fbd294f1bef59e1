// TDBGrid: the grid over a dataset; see db_grid.h.
#include "platform/ui/db_grid.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include "platform/ui/dataset_model.h"

TDBGrid::TDBGrid(QWidget* parent, TDataSetModel* model)
    : QTableView(parent), model_(model != nullptr ? model : new TDataSetModel(this)) {
    model_->setParent(this);
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setDefaultSectionSize(20);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) RowSelected(current.row());
            });
    model_->OnCurrentRowChanged = [this](int row) { RecordMoved(row); };
}

TDBGrid::~TDBGrid() {
    // The model outlives the view by a moment (it is a child); its last
    // moves must not reach a grid that is gone.
    model_->OnCurrentRowChanged = nullptr;
}

void TDBGrid::SetDataSource(TDataSource* source) {
    model_->SetDataSource(source);
}

void TDBGrid::RowSelected(int row) {
    if (following_ || row == model_->CurrentRow()) return;
    model_->SetCurrentRow(row);
    const int recordRow = model_->CurrentRow();
    if (recordRow != row) RecordMoved(recordRow);
}

void TDBGrid::RecordMoved(int row) {
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() == row) return;
    following_ = true;
    if (row < 0) {
        selectionModel()->clearCurrentIndex();
        clearSelection();
    } else {
        const int column = current.isValid() ? current.column() : 0;
        setCurrentIndex(model_->index(row, column));
    }
    following_ = false;
}
