// TDBGrid: the grid over a dataset; see db_grid.h.
#include "platform/ui/db_grid.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <algorithm>
#include <utility>

#include "platform/ui/cp1252_input.h"
#include "platform/ui/dataset_model.h"

TDBGrid::TDBGrid(QWidget* Parent, TDataSetModel* Model)
    : QTableView(Parent), model_(Model != nullptr ? Model : new TDataSetModel(this)) {
    model_->setParent(this);
    setModel(model_);
    // The cells are stored texts: their editors take only what CP1252 holds.
    setItemDelegate(new TCp1252ItemDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setDefaultSectionSize(20);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& Current) {
                if (Current.isValid()) RowSelected(Current.row());
            });
    model_->OnCurrentRowChanged = [this](int Row) { RecordMoved(Row); };
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { ApplyColumnWidths(); });
    connect(model_, &QAbstractItemModel::layoutChanged, this, [this] { ApplyColumnWidths(); });
    // A title in another language may be wider than the one before.
    connect(model_, &QAbstractItemModel::headerDataChanged, this, [this] { ApplyColumnWidths(); });
}

TDBGrid::~TDBGrid() {
    // The model outlives the view by a moment (it is a child); its last
    // moves must not reach a grid that is gone.
    model_->OnCurrentRowChanged = nullptr;
}

void TDBGrid::SetDataSource(TDataSource* Source) {
    model_->SetDataSource(Source);
}

void TDBGrid::SetColumnWidths(std::vector<int> Widths) {
    columnWidths_ = std::move(Widths);
    ApplyColumnWidths();
}

void TDBGrid::ApplyColumnWidths() {
    const int Listed = static_cast<int>(columnWidths_.size());
    for (int Column = 0; Column < model_->columnCount(); ++Column) {
        const int Width =
            Column < Listed ? columnWidths_[static_cast<size_t>(Column)] : columnWidth(Column);
        // Never narrower than the column's title: a cut title names no column.
        const int Title = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sectionSizeHint(Column);
        setColumnWidth(Column, std::max(Width, Title));
    }
}

void TDBGrid::RowSelected(int Row) {
    if (following_ || Row == model_->CurrentRow()) return;
    model_->SetCurrentRow(Row);
    const int RecordRow = model_->CurrentRow();
    if (RecordRow != Row) RecordMoved(RecordRow);
}

void TDBGrid::RecordMoved(int Row) {
    const QModelIndex Current = currentIndex();
    if (Current.isValid() && Current.row() == Row) return;
    following_ = true;
    if (Row < 0) {
        selectionModel()->clearCurrentIndex();
        clearSelection();
    } else {
        const int Column = Current.isValid() ? Current.column() : 0;
        setCurrentIndex(model_->index(Row, Column));
    }
    following_ = false;
}
