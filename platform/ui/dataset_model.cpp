// TDataSetModel: a dataset as a Qt table model.
#include "platform/ui/dataset_model.h"

#include "platform/ui/cp1252_input.h"
#include "platform/ui/qt_text.h"

// Keeps a Qt table in step with a dataset by turning the dataset's notifications into model
// resets, cell changes and current-row reports. Opening, closing and layout changes go to Rebuild,
// which collects fields, titles and a new scratch buffer; data and state changes go to Refresh,
// which recounts the rows. Painting runs from data() through RowBuffer, which takes a row from the
// active buffer, the cached scratch buffer or a fresh read. Edits run from setData through
// MoveToRowRecord to the dataset, whose notifications then update the view. Whatever changes
// stored records must set cachedRow_ to -1, or old values stay on screen.
class TDataSetModel::Link : public TDataLink {
public:
    explicit Link(TDataSetModel& Model) : model_(Model) {}

protected:
    void ActiveChanged() override { model_.Rebuild(); }
    void LayoutChanged() override { model_.Rebuild(); }
    void DataSetChanged() override { model_.Refresh(); }
    void DataSetScrolled(int) override { model_.CurrentRowMoved(); }
    void EditingChanged() override { model_.Refresh(); }
    // Only the current row is repainted, since a field change touches just the active record. The
    // row test matters because the dataset may already report a row that rows_ does not count yet.
    void RecordChanged(TField*) override {
        model_.cachedRow_ = -1;
        int Row = model_.CurrentRow();
        if (Row >= 0 && Row < model_.rows_)
            emit model_.dataChanged(model_.index(Row, 0),
                                    model_.index(Row, std::max(model_.columnCount() - 1, 0)));
    }

private:
    TDataSetModel& model_;
};

TDataSetModel::TDataSetModel(QObject* Parent)
    : QAbstractTableModel(Parent), link_(std::make_unique<Link>(*this)) {}

TDataSetModel::~TDataSetModel() {
    // Detached while all members are alive: link_ is declared first and so destroyed last, and a
    // notification arriving then would reach vectors already gone.
    link_->SetDataSource(nullptr);
    FreeScratch();
}

void TDataSetModel::SetDataSource(TDataSource* Source) {
    link_->SetDataSource(Source);
    // Rebuilds whatever the link itself has reported, so the model also empties when Source is
    // null.
    Rebuild();
}

TDataSource* TDataSetModel::DataSource() const {
    return link_->DataSource();
}

// An empty list brings back the dataset's visible fields.
void TDataSetModel::SetColumns(std::vector<TColumn> Columns) {
    wantedColumns_ = std::move(Columns);
    Rebuild();
}

// Index counts the columns given to SetColumns, not those shown. If the second of three has no
// field, columnSources_ is {0, 2}, and Index 2 changes the title of shown column 1. An Index past
// the list is ignored.
void TDataSetModel::SetColumnTitle(std::size_t Index, const std::string& title) {
    if (Index >= wantedColumns_.size()) return;
    wantedColumns_[Index].Title = title;
    for (std::size_t Column = 0; Column < columnSources_.size(); ++Column) {
        if (columnSources_[Column] != static_cast<int>(Index)) continue;
        titles_[Column] = Cp1252ToQString(title.empty() ? fields_[Column]->DisplayName() : title);
        emit headerDataChanged(Qt::Horizontal, static_cast<int>(Column), static_cast<int>(Column));
    }
}

// Null for a column out of range, including the -1 of an invalid index; flags and setData rely on
// this.
TField* TDataSetModel::FieldAt(int Column) const {
    return Column >= 0 && Column < static_cast<int>(fields_.size())
               ? fields_[static_cast<std::size_t>(Column)]
               : nullptr;
}

// The buffer goes back to the dataset that allocated it, because the link may point to another
// dataset, or none, by now.
void TDataSetModel::FreeScratch() {
    if (scratch_ != nullptr && scratchOwner_ != nullptr) scratchOwner_->FreeScratchBuffer(scratch_);
    scratch_ = nullptr;
    scratchOwner_ = nullptr;
    cachedRow_ = -1;
}

void TDataSetModel::Rebuild() {
    beginResetModel();
    FreeScratch();
    fields_.clear();
    titles_.clear();
    columnSources_.clear();
    // Stays 0 if anything below throws, as the count is assigned last: the model then shows no
    // rows.
    rows_ = 0;
    TDataSet* Ds = link_->DataSet();
    if (link_->Active() && Ds != nullptr) {
        try {
            if (wantedColumns_.empty()) {
                for (TField* F : Ds->Fields())
                    if (F->Visible) {
                        fields_.push_back(F);
                        titles_.push_back(Cp1252ToQString(F->DisplayName()));
                        // No TColumn stands behind this column, so a title set by setHeaderData
                        // lasts only until the next Rebuild.
                        columnSources_.push_back(-1);
                    }
            } else {
                for (std::size_t I = 0; I < wantedColumns_.size(); ++I) {
                    const TColumn& C = wantedColumns_[I];
                    TField* F = Ds->FindField(C.FieldName);
                    if (F == nullptr) continue;  // a column whose field is gone stays out
                    fields_.push_back(F);
                    columnSources_.push_back(static_cast<int>(I));
                    titles_.push_back(
                        Cp1252ToQString(C.Title.empty() ? F->DisplayName() : C.Title));
                }
            }
            scratch_ = Ds->AllocScratchBuffer();
            scratchOwner_ = Ds;
            // RecordCount leaves out a record still being inserted: 100,000 records and one
            // pending give 100,001 rows.
            rows_ = Ds->RecordCount() + (Ds->State() == dsInsert ? 1 : 0);
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
    }
    // The reset has cleared the views' current row, so CurrentRowMoved must report it even if its
    // number is the same. That call comes after endResetModel because the listener asks for an
    // index among the new rows.
    lastCurrentRow_ = -1;
    endResetModel();
    CurrentRowMoved();
}

// Recounts the rows and resets only if the count differs; otherwise the views keep their selection
// and scroll position and just ask for values again. A count that fails leaves Rows at 0 and
// empties the model.
void TDataSetModel::Refresh() {
    cachedRow_ = -1;
    TDataSet* Ds = link_->DataSet();
    int Rows = 0;
    if (link_->Active() && Ds != nullptr) {
        try {
            Rows = Ds->RecordCount() + (Ds->State() == dsInsert ? 1 : 0);
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
    }
    if (Rows != rows_) {
        beginResetModel();
        rows_ = Rows;
        // A reset takes the views' current row away: the current row is
        // told again even when its number stayed (a delete above the end).
        lastCurrentRow_ = -1;
        endResetModel();
    } else if (rows_ > 0 && !fields_.empty()) {
        // The notification names no row, so all cells are reported as changed.
        emit dataChanged(index(0, 0), index(rows_ - 1, static_cast<int>(fields_.size()) - 1));
    }
    CurrentRowMoved();
}

// The pending record takes the last row wherever it will land once posted. This needs rows_ to
// count it already, as Rebuild and Refresh do.
int TDataSetModel::PendingRow() const {
    TDataSet* Ds = link_->DataSet();
    return Ds != nullptr && Ds->State() == dsInsert ? rows_ - 1 : -1;
}

int TDataSetModel::CurrentRow() const {
    TDataSet* Ds = link_->DataSet();
    if (!link_->Active() || Ds == nullptr) return -1;
    if (Ds->State() == dsInsert) return PendingRow();
    try {
        // RecNo counts from 1 and rows from 0: record 5 is row 4, and a RecNo of 0 means no
        // current row.
        int recNo = Ds->RecNo();
        return recNo > 0 ? recNo - 1 : -1;
    } catch (...) {
        return -1;
    }
}

void TDataSetModel::CurrentRowMoved() {
    int Row = CurrentRow();
    if (Row == lastCurrentRow_) return;
    // Stored before the callback, so a callback that leads back here with the same row ends at the
    // test above.
    lastCurrentRow_ = Row;
    if (OnCurrentRowChanged) OnCurrentRowChanged(Row);
}

void TDataSetModel::SetCurrentRow(int Row) {
    TDataSet* Ds = link_->DataSet();
    // Choosing the row that is already current does nothing, so a pending edit or insert there is
    // not posted.
    if (!link_->Active() || Ds == nullptr || Row == CurrentRow()) return;
    try {
        if (Ds->State() == dsEdit || Ds->State() == dsInsert) {
            MoveToRowRecord(Row);
        } else if (Row >= 0 && Row < Ds->RecordCount()) {
            // With nothing pending no row can shift, so the row number is enough to find the
            // record.
            Ds->SetRecNo(Row + 1);
        }
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

// With records 1, 2, 3 and a new one pending before 2, row 2 shows record 3. After the post the
// order is 1, new, 2, 3, and the bookmark leads to row 3, where the row number would have led to
// record 2.
bool TDataSetModel::MoveToRowRecord(int Row) {
    TDataSet* Ds = link_->DataSet();
    TBookmark Target = Ds->BookmarkOfBuffer(RowBuffer(Row));
    if (Target.empty()) return false;
    // Posting a pending record may move or hide rows: the record shown in
    // `row` is found again by its bookmark, not by its row number.
    Ds->CheckBrowseMode();
    // The pending record has been posted by now; only the move is given up, for instance when the
    // post made a filter hide the target.
    if (!Ds->BookmarkValid(Target)) return false;
    Ds->GotoBookmark(Target);
    return true;
}

TRecordBuffer TDataSetModel::RowBuffer(int Row) const {
    TDataSet* Ds = link_->DataSet();
    if (Ds == nullptr || scratch_ == nullptr || Row < 0 || Row >= rows_) return nullptr;
    TDataSetState state = Ds->State();
    // Unposted values exist only in the active buffer; a read by record number would show the
    // stored ones.
    if ((state == dsInsert && Row == PendingRow()) || (state == dsEdit && Row == CurrentRow()))
        return Ds->GetActiveRecordBuffer();
    // A view asks for each cell on its own, so the columns of a row share one read. There is one
    // scratch buffer: reading another row overwrites it.
    if (Row == cachedRow_) return scratch_;
    if (!Ds->ReadRecordAt(Row + 1, scratch_)) return nullptr;
    cachedRow_ = Row;
    return scratch_;
}

int TDataSetModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : rows_;
}

int TDataSetModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(fields_.size());
}

namespace {
bool IsNumeric(TFieldType Type) {
    switch (Type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
        case ftFloat:
        case ftCurrency:
        case ftBCD:
            return true;
        default:
            return false;
    }
}
}  // namespace

QVariant TDataSetModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.column() >= static_cast<int>(fields_.size())) return {};
    TField* Field = fields_[static_cast<std::size_t>(Index.column())];
    // Answered before RowBuffer is called, so alignment costs no record read.
    if (Role == Qt::TextAlignmentRole)
        return QVariant::fromValue(IsNumeric(Field->DataType()) ? Qt::AlignRight | Qt::AlignVCenter
                                                                : Qt::AlignLeft | Qt::AlignVCenter);
    if (Role != Qt::DisplayRole && Role != Qt::EditRole) return {};
    TDataSet* Ds = link_->DataSet();
    try {
        TRecordBuffer Buffer = RowBuffer(Index.row());
        if (Buffer == nullptr) return {};
        // While View lives, the field takes its value from Buffer; without it every row would show
        // the current record.
        TDataSet::TBufferView View(*Ds, Buffer);
        return Cp1252ToQString(Role == Qt::DisplayRole ? Field->DisplayText() : Field->Text());
    } catch (...) {
        // A view asks while it paints; a failing value shows empty.
        return {};
    }
}

QVariant TDataSetModel::headerData(int Section, Qt::Orientation orientation, int Role) const {
    if (Role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return Section + 1;
    if (Section < 0 || Section >= static_cast<int>(titles_.size())) return {};
    return titles_[static_cast<std::size_t>(Section)];
}

bool TDataSetModel::setHeaderData(int Section, Qt::Orientation orientation, const QVariant& Value,
                                  int Role) {
    if (orientation != Qt::Horizontal || (Role != Qt::EditRole && Role != Qt::DisplayRole))
        return false;
    if (Section < 0 || Section >= static_cast<int>(titles_.size())) return false;
    const auto Column = static_cast<std::size_t>(Section);
    titles_[Column] = Value.toString();
    // Also stored in wantedColumns_, from which Rebuild takes its titles.
    if (columnSources_[Column] >= 0) {
        wantedColumns_[static_cast<std::size_t>(columnSources_[Column])].Title =
            QStringToCp1252(titles_[Column]);
    }
    emit headerDataChanged(orientation, Section, Section);
    return true;
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags Flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    TField* Field = FieldAt(Index.column());
    try {
        if (!ReadOnly && Field != nullptr && Field->CanModify()) Flags |= Qt::ItemIsEditable;
    } catch (...) {
        // The cell is not editable; the view asks for flags while it paints
        // and has nowhere to report to, and the next step on the data set
        // meets the failure.
    }
    return Flags;
}

// Typing into the current row joins an edit already pending there, and Post stores all its fields
// together. Typing into another row first posts what is pending and moves to that row's record.
bool TDataSetModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
    TField* Field = FieldAt(Index.column());
    TDataSet* Ds = link_->DataSet();
    if (Role != Qt::EditRole || Field == nullptr || Ds == nullptr || ReadOnly || !link_->Active())
        return false;
    // A character the field's code page lacks is refused, not stored as "?".
    if (!FitsCp1252(Value.toString())) return false;
    // Only an edit this call started may be dropped on failure: one begun
    // elsewhere (a new row, other fields typed in) holds the user's values.
    bool StartedEdit = false;
    try {
        if (Index.row() != CurrentRow() && !MoveToRowRecord(Index.row())) return false;
        // Read after the move, which ends in browse state: an edit on the newly reached record
        // counts as started here.
        StartedEdit = Ds->State() != dsEdit && Ds->State() != dsInsert;
        Ds->Edit();
        Field->SetText(QStringToCp1252(Value.toString()));
        Ds->Post();
        return true;
    } catch (...) {
        try {
            // The state is asked again because Edit itself may have failed, leaving nothing to
            // cancel.
            if (StartedEdit && (Ds->State() == dsEdit || Ds->State() == dsInsert)) Ds->Cancel();
        } catch (...) {
            // The failure of the edit is the one the user is shown (below);
            // a cancel that fails too leaves the edit for the user to cancel.
        }
        // The inner handler has ended, so current_exception() is again the failure of the edit,
        // not that of the cancel.
        HandleApplicationException(std::current_exception());
        return false;
    }
}
