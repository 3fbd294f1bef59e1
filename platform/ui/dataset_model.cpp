// TDataSetModel: a dataset as a Qt table model.
#include "platform/ui/dataset_model.h"

#include "platform/ui/qt_text.h"

class TDataSetModel::Link : public TDataLink {
public:
    explicit Link(TDataSetModel& model) : model_(model) {}

protected:
    void ActiveChanged() override { model_.Rebuild(); }
    void LayoutChanged() override { model_.Rebuild(); }
    void DataSetChanged() override { model_.Refresh(); }
    void DataSetScrolled(int) override { model_.CurrentRowMoved(); }
    void EditingChanged() override { model_.Refresh(); }
    void RecordChanged(TField*) override {
        model_.cachedRow_ = -1;
        int row = model_.CurrentRow();
        if (row >= 0 && row < model_.rows_)
            emit model_.dataChanged(model_.index(row, 0),
                                    model_.index(row, std::max(model_.columnCount() - 1, 0)));
    }

private:
    TDataSetModel& model_;
};

TDataSetModel::TDataSetModel(QObject* parent)
    : QAbstractTableModel(parent), link_(std::make_unique<Link>(*this)) {}

TDataSetModel::~TDataSetModel() {
    link_->SetDataSource(nullptr);
    FreeScratch();
}

void TDataSetModel::SetDataSource(TDataSource* source) {
    link_->SetDataSource(source);
    Rebuild();
}

TDataSource* TDataSetModel::DataSource() const {
    return link_->DataSource();
}

void TDataSetModel::SetColumns(std::vector<TColumn> columns) {
    wantedColumns_ = std::move(columns);
    Rebuild();
}

void TDataSetModel::SetColumnTitle(std::size_t index, const std::string& title) {
    if (index >= wantedColumns_.size()) return;
    wantedColumns_[index].Title = title;
    for (std::size_t column = 0; column < columnSources_.size(); ++column) {
        if (columnSources_[column] != static_cast<int>(index)) continue;
        titles_[column] = Cp1252ToQString(title.empty() ? fields_[column]->DisplayName() : title);
        emit headerDataChanged(Qt::Horizontal, static_cast<int>(column), static_cast<int>(column));
    }
}

TField* TDataSetModel::FieldAt(int column) const {
    return column >= 0 && column < static_cast<int>(fields_.size())
               ? fields_[static_cast<std::size_t>(column)]
               : nullptr;
}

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
    rows_ = 0;
    TDataSet* ds = link_->DataSet();
    if (link_->Active() && ds != nullptr) {
        try {
            if (wantedColumns_.empty()) {
                for (TField* f : ds->Fields())
                    if (f->Visible) {
                        fields_.push_back(f);
                        titles_.push_back(Cp1252ToQString(f->DisplayName()));
                        columnSources_.push_back(-1);
                    }
            } else {
                for (std::size_t i = 0; i < wantedColumns_.size(); ++i) {
                    const TColumn& c = wantedColumns_[i];
                    TField* f = ds->FindField(c.FieldName);
                    if (f == nullptr) continue;  // a column whose field is gone stays out
                    fields_.push_back(f);
                    columnSources_.push_back(static_cast<int>(i));
                    titles_.push_back(
                        Cp1252ToQString(c.Title.empty() ? f->DisplayName() : c.Title));
                }
            }
            scratch_ = ds->AllocScratchBuffer();
            scratchOwner_ = ds;
            rows_ = ds->RecordCount() + (ds->State() == dsInsert ? 1 : 0);
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
    }
    lastCurrentRow_ = -1;
    endResetModel();
    CurrentRowMoved();
}

void TDataSetModel::Refresh() {
    cachedRow_ = -1;
    TDataSet* ds = link_->DataSet();
    int rows = 0;
    if (link_->Active() && ds != nullptr) {
        try {
            rows = ds->RecordCount() + (ds->State() == dsInsert ? 1 : 0);
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
    }
    if (rows != rows_) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    } else if (rows_ > 0 && !fields_.empty()) {
        emit dataChanged(index(0, 0), index(rows_ - 1, static_cast<int>(fields_.size()) - 1));
    }
    CurrentRowMoved();
}

int TDataSetModel::PendingRow() const {
    TDataSet* ds = link_->DataSet();
    return ds != nullptr && ds->State() == dsInsert ? rows_ - 1 : -1;
}

int TDataSetModel::CurrentRow() const {
    TDataSet* ds = link_->DataSet();
    if (!link_->Active() || ds == nullptr) return -1;
    if (ds->State() == dsInsert) return PendingRow();
    try {
        int recNo = ds->RecNo();
        return recNo > 0 ? recNo - 1 : -1;
    } catch (...) {
        return -1;
    }
}

void TDataSetModel::CurrentRowMoved() {
    int row = CurrentRow();
    if (row == lastCurrentRow_) return;
    lastCurrentRow_ = row;
    if (OnCurrentRowChanged) OnCurrentRowChanged(row);
}

void TDataSetModel::SetCurrentRow(int row) {
    TDataSet* ds = link_->DataSet();
    if (!link_->Active() || ds == nullptr || row == CurrentRow()) return;
    try {
        if (ds->State() == dsEdit || ds->State() == dsInsert) {
            MoveToRowRecord(row);
        } else if (row >= 0 && row < ds->RecordCount()) {
            ds->SetRecNo(row + 1);
        }
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

bool TDataSetModel::MoveToRowRecord(int row) {
    TDataSet* ds = link_->DataSet();
    TBookmark target = ds->BookmarkOfBuffer(RowBuffer(row));
    if (target.empty()) return false;
    // Posting a pending record may move or hide rows: the record shown in
    // `row` is found again by its bookmark, not by its row number.
    ds->CheckBrowseMode();
    if (!ds->BookmarkValid(target)) return false;
    ds->GotoBookmark(target);
    return true;
}

TRecordBuffer TDataSetModel::RowBuffer(int row) const {
    TDataSet* ds = link_->DataSet();
    if (ds == nullptr || scratch_ == nullptr || row < 0 || row >= rows_) return nullptr;
    TDataSetState state = ds->State();
    if ((state == dsInsert && row == PendingRow()) || (state == dsEdit && row == CurrentRow()))
        return ds->GetActiveRecordBuffer();
    if (row == cachedRow_) return scratch_;
    if (!ds->ReadRecordAt(row + 1, scratch_)) return nullptr;
    cachedRow_ = row;
    return scratch_;
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(fields_.size());
}

namespace {
bool IsNumeric(TFieldType type) {
    switch (type) {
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

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= static_cast<int>(fields_.size())) return {};
    TField* field = fields_[static_cast<std::size_t>(index.column())];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(IsNumeric(field->DataType()) ? Qt::AlignRight | Qt::AlignVCenter
                                                                : Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    TDataSet* ds = link_->DataSet();
    try {
        TRecordBuffer buffer = RowBuffer(index.row());
        if (buffer == nullptr) return {};
        TDataSet::TBufferView view(*ds, buffer);
        return Cp1252ToQString(role == Qt::DisplayRole ? field->DisplayText() : field->Text());
    } catch (...) {
        // A view asks while it paints; a failing value shows empty.
        return {};
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    if (section < 0 || section >= static_cast<int>(titles_.size())) return {};
    return titles_[static_cast<std::size_t>(section)];
}

bool TDataSetModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                  int role) {
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    if (section < 0 || section >= static_cast<int>(titles_.size())) return false;
    const auto column = static_cast<std::size_t>(section);
    titles_[column] = value.toString();
    if (columnSources_[column] >= 0) {
        wantedColumns_[static_cast<std::size_t>(columnSources_[column])].Title =
            QStringToCp1252(titles_[column]);
    }
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    TField* field = FieldAt(index.column());
    try {
        if (!ReadOnly && field != nullptr && field->CanModify()) flags |= Qt::ItemIsEditable;
    } catch (...) {
    }
    return flags;
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TField* field = FieldAt(index.column());
    TDataSet* ds = link_->DataSet();
    if (role != Qt::EditRole || field == nullptr || ds == nullptr || ReadOnly || !link_->Active())
        return false;
    // Only an edit this call started may be dropped on failure: one begun
    // elsewhere (a new row, other fields typed in) holds the user's values.
    bool startedEdit = false;
    try {
        if (index.row() != CurrentRow() && !MoveToRowRecord(index.row())) return false;
        startedEdit = ds->State() != dsEdit && ds->State() != dsInsert;
        ds->Edit();
        field->SetText(QStringToCp1252(value.toString()));
        ds->Post();
        return true;
    } catch (...) {
        try {
            if (startedEdit && (ds->State() == dsEdit || ds->State() == dsInsert)) ds->Cancel();
        } catch (...) {
        }
        HandleApplicationException(std::current_exception());
        return false;
    }
}
