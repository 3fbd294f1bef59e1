// An operator's result table: defining, creating and filling it, showing it
// under the select list's names, ordering it and removing duplicates.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "db/components/datasets/vdb_table.h"
#include "db/components/datasets/walk_below_ring.h"
#include "db/expr/field_names.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/protection/random_name.h"
#include "db/foundation/values/data_types.h"
#include "db/sql/operators/ao.h"
#include "db/sql/operators/distinct_rows.h"
#include "db/sql/operators/relational_errors.h"
#include "db/sql/operators/result_row_plan.h"
#include "db/sql/operators/result_table.h"
#include "db/storage/btree/record_index.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/record_image.h"
#include "platform/dataset/field_defs.h"
#include "platform/scope/scope_exit.h"

namespace {

std::string JoinNames(const std::vector<std::string>& Names, const std::vector<std::string>* Flags,
                      const char* Wanted) {
    std::string Text;
    for (size_t I = 0; I < Names.size(); ++I) {
        if (Flags != nullptr && (*Flags)[I] != Wanted) continue;
        if (!Text.empty()) Text += ";";
        Text += Names[I];
    }
    return Text;
}

// The key of an ordering index over a result: short texts whole, longer
// ones as a prefix, so that the key stays well inside an index page
// however wide the declared types (an entry past the page end was written
// over the next block). Keys equal in their prefixes are told apart by the
// whole values, which the index reads from the records.
std::string KeySizes(const TVDBAdvFieldDefs& Defs, const std::string& FieldList) {
    constexpr int32_t KeyBytes = 512;
    constexpr int32_t LeastPrefix = 20;
    std::vector<std::string> Names;
    SplitFieldNames(Names, FieldList);
    std::vector<const TVDBAdvFieldDef*> Found;
    int32_t Texts = 0;
    for (const std::string& Name : Names) {
        const TVDBAdvFieldDef* Def = Defs.FindByName(Name);
        if (Def != nullptr &&
            !((IsStringAdvancedType(Def->DataType) || IsBytesAdvancedType(Def->DataType)) &&
              Def->Size > 0)) {
            Def = nullptr;
        }
        if (Def != nullptr) ++Texts;
        Found.push_back(Def);
    }
    const int32_t Share = std::max(LeastPrefix, KeyBytes / std::max(Texts, 1));
    std::string Sizes;
    for (const TVDBAdvFieldDef* Def : Found) {
        const int32_t Size = Def != nullptr ? std::min(Def->Size, Share) : LeastPrefix;
        if (!Sizes.empty()) Sizes += ";";
        Sizes += std::to_string(Size);
    }
    return Sizes;
}

// A name the table's index definitions do not hold yet.
std::string NewIndexName(const TVDBAdvIndexDefs& Indexes) {
    for (;;) {
        std::string Name = MakeRandomName("TEMPORARY_INDEX_");
        bool Taken = false;
        for (int32_t I = 0; I < Indexes.GetCount(); ++I) {
            Taken = Taken || SameName(Indexes.GetItem(I).Name, Name);
        }
        if (!Taken) return Name;
    }
}

}  // namespace

// --- ordering and duplicate removal

std::string UseOrderIndex(TVDBTable& Table, const TVDBFieldOrder& Order) {
    std::string IndexName;
    bool Created = false;
    Table.FindOrCreateIndexForFields(Order, IndexName, Created);
    Table.SetIndexName(IndexName);
    return IndexName;
}

void TVDBAOBase::ClearOrderLists() {
    OrderFieldNames.clear();
    OrderDirections.clear();
    OrderCaseFlags.clear();
}

void TVDBAOBase::SetOrderBy(const std::string& FieldNames, const std::string& DescFieldNames,
                            const std::string& NoCaseFieldNames) {
    ClearOrderLists();
    std::vector<std::string> Names, Desc, NoCase;
    SplitFieldNames(Names, FieldNames);
    SplitFieldNames(Desc, DescFieldNames);
    SplitFieldNames(NoCase, NoCaseFieldNames);
    auto Has = [](const std::vector<std::string>& List, const std::string& Name) {
        for (const std::string& Item : List) {
            if (Item == Name) return true;
        }
        return false;
    };
    for (const std::string& Name : Names) {
        if (Name.empty()) continue;
        OrderFieldNames.push_back(Name);
        OrderDirections.push_back(Has(Desc, Name) ? "DESC" : "ASC");
        OrderCaseFlags.push_back(Has(NoCase, Name) ? "NO_CASE" : "CASE");
    }
    if (Distinct) SetDistinct(DistinctFieldNames);
}

TVDBFieldOrder TVDBAOBase::OrderListsAsFieldOrder() const {
    TVDBFieldOrder Order;
    Order.FieldNames = OrderFieldNames;
    Order.AscDesc = OrderDirections;
    Order.Case = OrderCaseFlags;
    return Order;
}

void TVDBAOBase::ApplyOrderBy(bool FreeLists) {
    if (!ResultTable) throw EVDBException(VDBError::AOOrderNoResultTable, VDBAOMsg::NilPointer);
    if (!HasOrderFields()) return;
    if (!ResultTable->GetIndexName().empty() || !ResultTable->GetIndexFieldNames().empty()) return;
    UseOrderIndex(*ResultTable, OrderListsAsFieldOrder());
    if (FreeLists) ClearOrderLists();
}

void TVDBAOBase::AddOrderIndex(bool AsDefinition, std::string& IndexName) {
    const std::string All = JoinNames(OrderFieldNames, nullptr, nullptr);
    const std::string Desc = JoinNames(OrderFieldNames, &OrderDirections, "DESC");
    const std::string NoCase = JoinNames(OrderFieldNames, &OrderCaseFlags, "NO_CASE");
    IndexName = NewIndexName(ResultTable->AdvIndexDefs);
    if (AsDefinition) {
        TVDBAdvIndexDef& Index = ResultTable->AdvIndexDefs.AddIndexDef();
        Index.Name = IndexName;
        Index.Fields = All;
        Index.DescFields = Desc;
        Index.CaseInsFields = NoCase;
        Index.MaxIndexedSizes = KeySizes(ResultTable->AdvFieldDefs, All);
        return;
    }
    IndexName = UseOrderIndex(*ResultTable, OrderListsAsFieldOrder());
}

void TVDBAOBase::SetDistinct(const std::string& FieldNames) {
    std::vector<std::string> Names;
    SplitFieldNames(Names, FieldNames);
    if (Names.empty()) return;
    Distinct = true;
    DistinctFieldNames = FieldNames;
    DistinctFieldCount = static_cast<int32_t>(Names.size());
    DistinctFieldNos.clear();
    // A hidden field may carry the same name as a shown one (a group-by's
    // input field and a select-list alias): the shown one is what the
    // result holds, so it is the one compared.
    for (const std::string& Name : Names) {
        int32_t No = -1;
        for (const bool Shown : {true, false}) {
            for (int32_t I = 0; I < FieldCount() && No < 0; ++I) {
                const TVDBFieldLink& Link = Fields[static_cast<size_t>(I)];
                if (Link.Hidden != !Shown) continue;
                if (SameName(Link.Name, Name)) No = I;
            }
        }
        DistinctFieldNos.push_back(No);
    }
}

// --- materialization

void TVDBAOBase::Materialize() {
    if (Materialized) return;
    std::vector<std::string> Names, DisplayNames;
    PrepareResultTable(Names, DisplayNames);
    FillResultTable();
    ApplyProjection(Names, DisplayNames);
}

void TVDBAOBase::AddAdvField(const TVDBFieldLink& Link, uint8_t DataType) {
    TVDBAdvFieldDef& Def = ResultTable->AdvFieldDefs.AddFieldDef();
    Def.Name = Link.Name;
    // A result holds the source's numbers; it never counts on its own.
    Def.DataType = IsAutoincAdvancedType(DataType)
                       ? BaseTypeToAdvancedType(AdvancedTypeToBaseType(DataType))
                       : DataType;
    Def.Size = IsSizedAdvancedType(Def.DataType) ? Link.Size : 0;
    if (Def.DataType == adtGuid) Def.Size = 38;
    Def.BlobCompressionAlgorithm = Link.BlobCompressionAlgorithm;
    Def.BlobCompressionMode = Link.BlobCompressionMode;
    if (Link.BlobBlockSize > 0) Def.BlobBlockSize = Link.BlobBlockSize;
}

// Whether the shown fields' names differ already, told by comparing them
// pairwise while they are few (a statement's usual select list), which costs
// less than the set of names that renames them.
bool TVDBAOBase::StoredNamesDiffer() const {
    constexpr size_t kPairwiseNames = 16;
    const TVDBFieldLink* Shown[kPairwiseNames];
    size_t Count = 0;
    for (const TVDBFieldLink& Link : Fields) {
        if (Link.Hidden) continue;
        if (Count == kPairwiseNames) return false;
        for (size_t I = 0; I < Count; ++I) {
            if (SameName(Shown[I]->Name, Link.Name)) return false;
        }
        Shown[Count++] = &Link;
    }
    return true;
}

// Two select-list entries may carry one alias, and the table stores its
// fields under their names: a repeated name takes the X_1, X_12 form there,
// while the shown names stay the aliases. DISTINCT then names the new ones.
void TVDBAOBase::MakeStoredNamesUnique() {
    if (StoredNamesDiffer()) return;
    bool Renamed = false;
    TUniqueNames Taken;
    for (size_t I = 0; I < Fields.size(); ++I) {
        if (Fields[I].Hidden) continue;
        if (Taken.MakeUnique(Fields[I].Name)) Renamed = true;
    }
    if (!Renamed || !Distinct || VisibleFields.empty()) return;
    std::string Names;
    for (int32_t No : VisibleFields) {
        if (!Names.empty()) Names += ";";
        Names += Fields[static_cast<size_t>(No)].Name;
    }
    SetDistinct(Names);
}

void TVDBAOBase::PrepareResultTable(std::vector<std::string>& Names,
                                    std::vector<std::string>& DisplayNames) {
    MakeStoredNamesUnique();
    Names.reserve(Fields.size());
    DisplayNames.reserve(Fields.size());
    TVDBTable& Table = *ResultTable;
    // A result is read through its fields and cursor, never restructured
    // or copied as a table.
    Table.SetRestructureTargets(false);
    Table.SetEngineFieldsCopy(false);
    Table.FieldDefs().Clear();
    Table.IndexDefs().Clear();
    Table.AdvFieldDefs.Clear();
    Table.AdvIndexDefs.Clear();
    if (!VisibleFields.empty()) {
        if (!(IsTopLevel && IntoImmediate)) {
            IntoTableName.clear();
            IntoDatabaseName.clear();
        }
        for (int32_t No : VisibleFields) {
            const TVDBFieldLink& Link = Fields[static_cast<size_t>(No)];
            if (Link.Hidden) {
                throw EVDBException::CreateFmt(VDBError::AOHiddenFieldDefined,
                                               VDBAOMsg::HiddenField, TableName, Link.Name,
                                               Link.DisplayName, No);
            }
            if (Link.DisplayName.empty()) continue;
            Names.push_back(Link.Name);
            DisplayNames.push_back(Link.DisplayName);
        }
        for (const TVDBFieldLink& Link : Fields) {
            if (!Link.Hidden) AddAdvField(Link, Link.DataType);
        }
    } else {
        for (const TVDBFieldLink& Link : Fields) {
            if (Link.Hidden) continue;
            AddAdvField(Link, Link.DataType);
            Names.push_back(Link.Name);
            DisplayNames.emplace_back();
        }
    }
    std::string OrderIndex;
    if (RowLimit >= 0 && HasOrderFields()) AddOrderIndex(true, OrderIndex);
    if (!IntoTableName.empty()) {
        Table.SetDatabaseName(IntoDatabaseName);
        Table.SetTableName(IntoTableName);
        Table.SetInMemory(IntoInMemory);
    } else {
        Table.SetTemporary(true);
        Table.DisableTempFiles = DisableTempFiles;
        do {
            Table.SetTableName(MakeRandomName("TEMPORARY_TABLE_"));
        } while (Table.GetExists());
    }
    if (Distinct) {
        // Duplicates are told apart by the values' comparison, which a
        // BLOB has not: it is refused as a key, a text cast of it taken.
        std::vector<std::string> Names;
        SplitFieldNames(Names, DistinctFieldNames);
        for (const std::string& Name : Names) {
            const TVDBAdvFieldDef* Def = Table.AdvFieldDefs.FindByName(Name);
            if (Def != nullptr && IsBLOBAdvancedType(Def->DataType)) RaiseBlobKeyField(Name);
        }
    }
    // Set first: a table made by a failed opening is deleted with the rest.
    ResultTableCreated = true;
    if (!OrderIndex.empty()) Table.SetIndexName(OrderIndex);
    if (Table.GetTemporary()) {
        OpenNewStoredTable(Table);
        return;
    }
    CreateStoredTable(Table);
    Table.Open();
}

namespace {

// A result table fresh from PrepareResultTable takes its rows through its
// cursor alone, unless a field needs the component: a BLOB value written
// from an expression goes through the component's BLOB stream.
bool AppendsDirectly(TVDBTable& Table) {
    if (!Table.CanAppendDirectly()) return false;
    const TVDBFieldDefs& Defs = Table.GetCursor()->TableFieldDefs;
    for (int32_t I = 0; I < Defs.GetCount(); ++I) {
        if (Defs.GetFieldDef(I).IsBlob()) return false;
    }
    return true;
}

}  // namespace

// Field places resolved for one fill, forgotten on every way out of it.
// The lists are sized by the first field asked for: most fills (every
// condition handed to the table) ask for none.
class TFillRefsScope {
public:
    explicit TFillRefsScope(TVDBAOBase& Operator, bool Active) : Operator(Operator) {
        Operator.FillRefs.clear();
        Operator.FillRefResolved.clear();
        Operator.FillRefsActive = Active;
    }
    ~TFillRefsScope() {
        Operator.FillRefsActive = false;
        Operator.FillRefs.clear();
        Operator.FillRefResolved.clear();
    }
    TFillRefsScope(const TFillRefsScope&) = delete;
    TFillRefsScope& operator=(const TFillRefsScope&) = delete;

private:
    TVDBAOBase& Operator;
};

namespace {

// Ends the direct appends on every way out; the table's record ring is
// read back from the table.
class TDirectAppends {
public:
    explicit TDirectAppends(TVDBTable* Table) : Table(Table) {}
    ~TDirectAppends() {
        if (Table != nullptr) LogIfRaises([this] { Table->EndDirectAppend(); });
    }
    TDirectAppends(const TDirectAppends&) = delete;
    TDirectAppends& operator=(const TDirectAppends&) = delete;
    void End() {
        TVDBTable* Ending = Table;
        Table = nullptr;
        if (Ending != nullptr) Ending->EndDirectAppend();
    }

private:
    TVDBTable* Table;
};

}  // namespace

// The dataset whose walk the plan's rows are, where nothing but the plan
// stands between the two: a table read in place under an operator that
// walks its rows, with no condition of its own to ask per row.
TVDBDataSet* TVDBAOBase::RowsWalkedBelowRing(const TResultRowPlan& Plan) const {
    if (!WalksLeftRows || Condition || Distinct || !Left || !Left->IsTableOperator ||
        !Left->Materialized || !Left->ResultTable || !Plan.Usable()) {
        return nullptr;
    }
    TVDBDataSet* Walked = Left->ResultTable.get();
    return Plan.OnlySource() == Walked ? Walked : nullptr;
}

void TVDBAOBase::FillResultTable() {
    TVDBTable& Table = *ResultTable;
    // Rows of a temporary result skip the component's insert and post.
    TVDBCursor* Direct = IntoTableName.empty() && ResultTableCreated && AppendsDirectly(Table)
                             ? Table.GetCursor()
                             : nullptr;
    TDirectAppends Appends(Direct != nullptr ? &Table : nullptr);
    const TFillRefsScope FillRefsScope(*this, LinksStayWhileFilling());
    auto CopyFields = [this](TVDBCursor* Into) {
        int32_t ResultNo = 0;
        for (int32_t I = 0; I < FieldCount(); ++I) {
            if (Fields[static_cast<size_t>(I)].Hidden) continue;
            CopyFieldToResult(I, ResultNo++, Into);
        }
    };
    const bool Planned = Direct != nullptr && LinksStayWhileFilling();
    const std::vector<TResultFieldCopy> Copies =
        Planned ? PlanResultCopies(*Direct) : std::vector<TResultFieldCopy>();
    // Worked out at the second row: a result of one row (a key lookup)
    // costs less field by field than the plan costs to make.
    std::optional<TResultRowPlan> RowPlan;
    // With the plan, where the rows are a table's walked as they stand.
    std::optional<TVDBWalkBelowRing> Walk;
    auto MakeRowPlan = [&] {
        std::vector<TResultRowPlan::TField> RowFields;
        RowFields.reserve(Copies.size());
        for (const TResultFieldCopy& Copy : Copies) {
            if (!Copy.ByteCopy) {
                RowFields.clear();
                break;
            }
            RowFields.push_back({&Copy.Source, Copy.TargetTableFieldNo});
        }
        RowPlan.emplace(RowFields, Direct);
        if (TVDBDataSet* Walked = RowsWalkedBelowRing(*RowPlan)) Walk.emplace(*Walked);
    };
    // Duplicates, adjacent or not: the rows kept so far, by hash. A unique
    // index over the result would key each row at its declared width,
    // which a wide text makes more than a page holds.
    std::optional<TVDBDistinctRows> Kept;
    std::optional<TVDBDistinctRowReader> DistinctRow;
    if (Distinct) {
        Kept.emplace(DistinctFieldCount);
        DistinctRow.emplace(*this, DistinctFieldNos, LinksStayWhileFilling());
    }
    int64_t Qualified = 0;
    // The rows stored: the TEMP table's record store charges the result
    // budget for the memory and file room it takes for them.
    int64_t Stored = 0;
    First();
    while (!Eof()) {
        if (RowLimit >= 0 && Stored >= RowLimit) break;
        if (Condition && !Condition->GetBooleanValue()) {
            Next();
            continue;
        }
        if (Distinct && !Kept->Add(DistinctRow->Read())) {
            Next();
            continue;
        }
        // The start row counts the rows that qualify, so a limit gives the
        // same rows whichever level of the tree applies it.
        ++Qualified;
        if (FirstRow >= 0 && Qualified < FirstRow) {
            Next();
            continue;
        }
        if (Direct != nullptr) {
            // A row of byte copies is made where the table keeps it; one
            // the plan cannot take goes field by field.
            if (Planned && Stored > 0 && !RowPlan) MakeRowPlan();
            if (RowPlan && RowPlan->Usable() && RowPlan->Append(Table)) {
                ++Stored;
                if (StopsAfterOneRow) break;
                if (Walk) {
                    // The rows after it as the loop would take them, until
                    // the walk ends, the limit is reached or a row is left
                    // to the loop (not counted yet, the source on it).
                    while (Walk->Next() && (RowLimit < 0 || Stored < RowLimit) &&
                           (Walk->RecordRead() != nullptr
                                ? RowPlan->AppendFromOnlySource(Table, Walk->RecordRead())
                                : RowPlan->Append(Table))) {
                        ++Qualified;
                        ++Stored;
                    }
                    continue;
                }
                Next();
                continue;
            }
            Table.BeginDirectAppend();
            {
                // The row's own error is the one reported; a cancel that
                // fails after it goes to the engine's log.
                TScopeFail DropRow([&] { LogIfRaises([&] { Table.CancelDirectAppend(); }); });
                if (Planned) {
                    TRowSource Row;
                    for (const TResultFieldCopy& Copy : Copies) CopyFieldToResult(Copy, *Direct, Row);
                } else {
                    CopyFields(Direct);
                }
                Table.PostDirectAppend();
            }
            ++Stored;
            if (StopsAfterOneRow) break;
            Next();
            continue;
        }
        Table.Insert();
        {
            // The row's own error is the one reported; a cancel that fails
            // after it goes to the engine's log.
            TScopeFail DropRow([&] {
                LogIfRaises([&] {
                    if (Table.State() == dsInsert) Table.Cancel();
                });
            });
            CopyFields(nullptr);
            Table.Post();
            ++Stored;
        }
        if (StopsAfterOneRow) break;
        Next();
    }
    Appends.End();
    RowLimit = -1;
}

void TVDBAOBase::CopyFieldToResult(int32_t FieldNo, int32_t ResultFieldNo, TVDBCursor* Direct) {
    TVDBDataSet* Source = nullptr;
    int32_t SourceNo = 0;
    bool Projected = false;
    if (FindSourceDataSet(FieldNo, Source, SourceNo, Projected)) {
        if (Source->Bof() && Source->Eof()) return;  // an empty source gives Null
        if (Direct != nullptr) {
            Source->CopyFieldValueTo(SourceNo, !Projected, ResultFieldNo, *Direct);
        } else {
            Source->CopyFieldValueTo(SourceNo, !Projected, ResultFieldNo, ResultTable.get());
        }
        return;
    }
    GetFieldValue(ScratchValue, FieldNo, true);
    if (Direct != nullptr) {
        Direct->SetFieldValue(ScratchValue, ResultFieldNo, nullptr, true);
    } else {
        ResultTable->SetFieldAsVariant(ScratchValue, ResultFieldNo, true);
    }
    ScratchValue.Clear(0);
}

std::vector<TVDBAOBase::TResultFieldCopy> TVDBAOBase::PlanResultCopies(TVDBCursor& Direct) {
    std::vector<TResultFieldCopy> Copies;
    Copies.reserve(Fields.size());
    int32_t ResultNo = 0;
    for (int32_t I = 0; I < FieldCount(); ++I) {
        if (Fields[static_cast<size_t>(I)].Hidden) continue;
        TResultFieldCopy& Copy = Copies.emplace_back();
        Copy.FieldNo = I;
        Copy.ResultFieldNo = ResultNo++;
        ResolveStoredField(I, Copy.Source);
        if (!Copy.Source.Stored || !Copy.Source.LocalCursor) continue;
        if (Copy.ResultFieldNo >= Direct.FieldDefs.GetCount()) continue;
        const int32_t TargetNo = Direct.FieldDefs.GetFieldDef(Copy.ResultFieldNo).FieldNo;
        if (TargetNo < 0 || TargetNo >= Direct.TableFieldDefs.GetCount()) continue;
        const TVDBFieldDef& To = Direct.TableFieldDefs.GetFieldDef(TargetNo);
        if (To.AdvancedType != Copy.Source.AdvancedType || To.Size != Copy.Source.Size) continue;
        Copy.ByteCopy = true;
        Copy.TargetTableFieldNo = TargetNo;
        Copy.TargetOffset = To.BufferOffset;
    }
    return Copies;
}

void TVDBAOBase::CopyFieldToResult(const TResultFieldCopy& Copy, TVDBCursor& Direct,
                                   TRowSource& Row) {
    const TVDBStoredFieldRef& Source = Copy.Source;
    bool General = !Copy.ByteCopy;
    for (const auto& [Operator, Child] : Source.NullSides) General = General || Operator->ChildIsNull(Child);
    const uint8_t* Buffer = nullptr;
    if (!General) {
        if (Row.DataSet != Source.DataSet) {
            Row.DataSet = Source.DataSet;
            Row.Empty = Source.DataSet->Bof() && Source.DataSet->Eof();
            Row.Buffer = Row.Empty ? nullptr : Source.DataSet->CurrentRecordBuffer();
        }
        if (Row.Empty) return;  // an empty source gives Null
        Buffer = Row.Buffer;
    }
    if (Buffer == nullptr) {
        Row.DataSet = nullptr;  // the general copy may move a dataset
        CopyFieldToResult(Copy.FieldNo, Copy.ResultFieldNo, &Direct);
        return;
    }
    if (IsFieldNull(Buffer, Source.TableFieldNo)) {
        SetFieldNull(Direct.RecordBuffer, Copy.TargetTableFieldNo, true);
        return;
    }
    SetFieldNull(Direct.RecordBuffer, Copy.TargetTableFieldNo, false);
    CopyFieldBytes(Direct.RecordBuffer + Copy.TargetOffset, Buffer + Source.BufferOffset,
                   Source.BufferSize);
}

namespace {

// Whether the result table shows its stored fields as they are, in their
// order and under their own names: then a projection has nothing to change.
// The stored names are distinct (MakeStoredNamesUnique), so names equal in
// place are the whole test; anything else is left to the projection's own.
bool ShowsStoredNames(TVDBTable& Table, const std::vector<std::string>& Names,
                      const std::vector<std::string>& DisplayNames) {
    const TVDBCursor* Cursor = Table.GetCursor();
    if (Cursor == nullptr) return false;
    const TVDBFieldDefs& Visible = Cursor->FieldDefs;
    const TVDBFieldDefs& Stored = Cursor->TableFieldDefs;
    const auto Count = static_cast<int32_t>(Names.size());
    if (DisplayNames.size() != Names.size() || Visible.GetCount() != Count ||
        Stored.GetCount() != Count) {
        return false;
    }
    for (int32_t I = 0; I < Count; ++I) {
        const std::string& Name = Names[static_cast<size_t>(I)];
        const std::string& Display = DisplayNames[static_cast<size_t>(I)];
        const TVDBFieldDef& Shown = Visible.GetFieldDef(I);
        if (Shown.FieldNo != I || Shown.Name != Name || Stored.GetFieldDef(I).Name != Name ||
            (!Display.empty() && Display != Name)) {
            return false;
        }
    }
    return true;
}

}  // namespace

void TVDBAOBase::ApplyProjection(const std::vector<std::string>& Names,
                                 const std::vector<std::string>& DisplayNames) {
    TVDBTable& Table = *ResultTable;
    if (HasOrderFields() && RowLimit == -1 && !Distinct) {
        for (std::string& Name : OrderFieldNames) {
            for (size_t I = 0; I < DisplayNames.size(); ++I) {
                if (SameName(DisplayNames[I], Name)) {
                    Name = Names[I];
                    break;
                }
            }
        }
        std::string IndexName;
        AddOrderIndex(false, IndexName);
    }
    // A reopen leaves the table on its first record; a projection with
    // nothing to change leaves it where filling stopped.
    if (!Names.empty() && (ShowsStoredNames(Table, Names, DisplayNames) ||
                           !Table.SetProjection(DisplayNames, Names))) {
        Table.First();
    }
    // The links now read the result table; what they read from before (the
    // children, the expressions over them) goes.
    const bool ByVisibleOrder = IsTopLevel && !VisibleFields.empty();
    if (ByVisibleOrder) {
        for (size_t I = 0; I < VisibleFields.size(); ++I) {
            const int32_t No = VisibleFields[I];
            if (Fields[static_cast<size_t>(No)].Hidden) {
                throw EVDBException::CreateFmt(VDBError::AOHiddenFieldProjected,
                                               VDBAOMsg::HiddenField, TableName,
                                               Fields[static_cast<size_t>(No)].Name,
                                               Fields[static_cast<size_t>(No)].DisplayName, No);
            }
        }
    }
    int32_t Position = 0;
    for (TVDBFieldLink& Link : Fields) {
        Link.SourceOperator = nullptr;
        Link.SourceDataSet = nullptr;
        Link.Expression.reset();
        if (Link.Hidden) continue;
        Link.SourceDataSet = &Table;
        Link.SourceFieldNo = Position++;
        Link.SourceProjected = false;
    }
    if (ByVisibleOrder) {
        for (size_t I = 0; I < VisibleFields.size(); ++I) {
            TVDBFieldLink& Link = Fields[static_cast<size_t>(VisibleFields[I])];
            Link.SourceFieldNo = static_cast<int32_t>(I);
            Link.SourceProjected = true;
        }
    }
    Materialized = true;
    AfterMaterialized();
    Left.reset();
    Right.reset();
}
