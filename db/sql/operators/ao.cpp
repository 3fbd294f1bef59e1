// The operator base: construction, navigation, field resolution, the
// select list, reading values, row limits, opening and table locks.
#include "db/sql/operators/ao.h"

#include <algorithm>
#include <unordered_map>

#include "db/components/local/local_cursor.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/protection/random_name.h"
#include "db/foundation/values/data_types.h"
#include "db/sql/operators/relational_errors.h"
#include "db/sql/operators/result_table.h"
#include "db/storage/table/record_image.h"
#include "platform/codepage/codepage.h"

namespace {

[[gnu::always_inline]] inline bool Holds(const std::vector<int32_t>& List, int32_t Value) {
    return std::find(List.begin(), List.end(), Value) != List.end();
}

}  // namespace

// The links as FindField searches them: each list in link order. Links
// are only added while it is kept, or shown under a new name by
// ApplySelectList, which tells it (Show); a name it lists is checked
// against the link before it counts, so a name a link no longer has is
// passed over.
struct TVDBAOBase::TLinkIndex {
    std::unordered_map<std::string, std::vector<int32_t>> ByName;
    std::unordered_map<std::string, std::vector<int32_t>> ByShownName;
    // (source operator, its field number) -> the links that read it.
    std::unordered_map<const TVDBAOBase*, std::unordered_map<int32_t, std::vector<int32_t>>> BySource;
    size_t Indexed = 0;

    static void Insert(std::vector<int32_t>& List, int32_t No) {
        if (!List.empty() && List.back() < No) {
            List.push_back(No);
        } else if (!std::binary_search(List.begin(), List.end(), No)) {
            List.insert(std::lower_bound(List.begin(), List.end(), No), No);
        }
    }
    // An empty name is listed too: a pass would match it as any other.
    void Show(const std::string& Name, int32_t No) {
        Insert(ByShownName[Cp1252UpperCase(Name)], No);
    }
    // Takes in the links added since the last call.
    void CatchUp(const std::vector<TVDBFieldLink>& Fields) {
        for (; Indexed < Fields.size(); ++Indexed) {
            const TVDBFieldLink& Link = Fields[Indexed];
            const auto No = static_cast<int32_t>(Indexed);
            Insert(ByName[Cp1252UpperCase(Link.Name)], No);
            Show(Link.DisplayName, No);
            if (Link.SourceOperator != nullptr) {
                Insert(BySource[Link.SourceOperator][Link.SourceFieldNo], No);
            }
        }
    }
};

void TVDBAOBase::LinksOfChild(const TVDBAOBase* Child, const std::vector<int32_t>& Matches,
                              std::vector<int32_t>& Links) {
    Links.clear();
    if (!LinkIndex) {
        for (int32_t I = 0; I < FieldCount(); ++I) {
            const TVDBFieldLink& Link = Fields[static_cast<size_t>(I)];
            if (Link.SourceOperator == Child && Holds(Matches, Link.SourceFieldNo)) Links.push_back(I);
        }
        return;
    }
    LinkIndex->CatchUp(Fields);
    const auto Sources = LinkIndex->BySource.find(Child);
    if (Sources == LinkIndex->BySource.end()) return;
    for (const int32_t Match : Matches) {
        const auto Readers = Sources->second.find(Match);
        if (Readers == Sources->second.end()) continue;
        for (const int32_t No : Readers->second) {
            const TVDBFieldLink& Link = Fields[static_cast<size_t>(No)];
            if (Link.SourceOperator == Child && Link.SourceFieldNo == Match) Links.push_back(No);
        }
    }
    std::sort(Links.begin(), Links.end());
    Links.erase(std::unique(Links.begin(), Links.end()), Links.end());
}

int32_t TVDBAOBase::FirstLinkNamed(const std::string& FieldName, bool ByAlias, bool OnlyVisible) {
    const auto Fits = [&](int32_t I) {
        const TVDBFieldLink& Link = Fields[static_cast<size_t>(I)];
        return SameName(ByAlias ? Link.DisplayName : Link.Name, FieldName) &&
               !(OnlyVisible && Link.Hidden);
    };
    if (!LinkIndex) {
        for (int32_t I = 0; I < FieldCount(); ++I) {
            if (Fits(I)) return I;
        }
        return -1;
    }
    LinkIndex->CatchUp(Fields);
    const auto& Names = ByAlias ? LinkIndex->ByShownName : LinkIndex->ByName;
    const auto Listed = Names.find(Cp1252UpperCase(FieldName));
    if (Listed == Names.end()) return -1;
    for (const int32_t I : Listed->second) {
        if (Fits(I)) return I;
    }
    return -1;
}

TVDBAOBase::TVDBAOBase(std::unique_ptr<TVDBAOBase> LeftChild,
                       std::unique_ptr<TVDBAOBase> RightChild, const std::string& Name,
                       const std::string& Alias)
    : TableName(Name),
      TableAlias(Alias),
      ResultTable(std::make_unique<TVDBTable>()),
      Left(std::move(LeftChild)),
      Right(std::move(RightChild)) {
    for (TVDBAOBase* Child : {Right.get(), Left.get()}) {
        if (Child == nullptr) continue;
        if (Child->ResultTable && !Child->ResultTable->GetSessionName().empty()) {
            ResultTable->SetSessionName(Child->ResultTable->GetSessionName());
        }
        DisableTempFiles = DisableTempFiles || Child->DisableTempFiles;
    }
}

TVDBAOBase::TVDBAOBase(std::unique_ptr<TVDBTable> Table, const std::string& Name,
                       const std::string& Alias)
    : TableName(Name), TableAlias(Alias), ResultTable(std::move(Table)) {}

TVDBAOBase::~TVDBAOBase() {
    if (IsTableOperator && TablesLocked && ResultTable && ResultTable->GetCursor() != nullptr) {
        LogIfRaises([this] {
            if (auto* Local = dynamic_cast<TVDBLocalCursor*>(ResultTable->GetCursor())) {
                Local->UnlockTable(1, TVDBNotHeld::Ignore);
            }
        });
    }
    for (TVDBFieldLink& Link : Fields) Link.Expression.reset();
    DeleteResultTable();
    // Children go before the condition: nothing of theirs reads it.
    Left.reset();
    Right.reset();
}

void TVDBAOBase::DeleteResultTable() noexcept {
    if (!ResultTable) return;
    // The referenced table's opening serves the next statement's.
    if (IsTableOperator && !ResultTableCreated) ResultTable->HandOverOpeningAtClose();
    // Only a table this operator made is deleted; a table operator's
    // table is the referenced one. Its cursor deletes it as it closes.
    const bool Ours = ResultTableCreated && ResultTable->GetTemporary();
    // Two lambdas of at most two captures: those fit the function object's
    // own room, where one of three was allocated.
    bool Deleted = false;
    if (Ours) {
        LogIfRaises([this, &Deleted] { Deleted = ResultTable->CloseDeletingTable(); });
    } else {
        LogIfRaises([this] { ResultTable->Close(); });
    }
    if (Ours && !Deleted) {
        LogIfRaises([this] { ResultTable->Close(); });
        try {
            DeleteStoredTable(*ResultTable);
        } catch (...) {
            // A table that cannot be deleted stays; the temporary database
            // goes with the process.
        }
    }
    ResultTable.reset();
}

// --- navigation

int64_t TVDBAOBase::InternalGetRecordCount() {
    return Materialized && ResultTable ? ResultTable->RecordCount() : 0;
}

void TVDBAOBase::First() {
    if (Materialized) {
        ResultTable->First();
    } else {
        InternalFirst();
    }
}

int64_t TVDBAOBase::GetRecordCount() {
    return Materialized ? ResultTable->RecordCount() : InternalGetRecordCount();
}

// --- field names

void TVDBAOBase::BuildFieldList() {
    for (int32_t I = 0; I < FieldCount(); ++I) {
        std::string Name = GetFieldSourceName(I, false);
        if (Name.empty()) Name = MakeRandomName("Expr");
        Fields[static_cast<size_t>(I)].Name = Name;
    }
    TUniqueNames Taken;
    for (TVDBFieldLink& Link : Fields) Taken.MakeUnique(Link.Name);
}

// X, X_1, X_12, X_123, ...: the first of them that no earlier name is. A
// name met before goes on from the form it was given last: names are never
// given back, so every form up to that one is taken (a join of many tables
// names its k and v once per table, and each tried every form again).
bool TUniqueNames::MakeUnique(std::string& Name) {
    std::string Key = Cp1252UpperCase(Name);
    if (Names.count(Key) == 0) {
        Names.insert(std::move(Key));
        return false;
    }
    const size_t BaseLength = Key.size();
    std::string Base = Key;
    int32_t Retry = 1;
    const auto Last = LastForms.find(Base);
    if (Last != LastForms.end()) {
        // The suffixes are digits and '_', the same in either case.
        Name += Last->second.Suffix;
        Key += Last->second.Suffix;
        Retry = Last->second.Retries + 1;
    }
    for (; Names.count(Key) != 0; ++Retry) {
        const std::string Suffix = Retry == 1 ? std::string("_1") : std::to_string(Retry);
        Name += Suffix;
        Key += Suffix;
    }
    LastForms[std::move(Base)] = {Retry - 1, Key.substr(BaseLength)};
    Names.insert(std::move(Key));
    return true;
}

const TVDBFieldLink& TVDBAOBase::CheckedLink(int32_t FieldNo, int32_t Code) const {
    if (FieldNo < 0 || FieldNo >= FieldCount()) {
        throw EVDBException::CreateFmt(Code, VDBAOMsg::InvalidFieldNo, FieldNo, FieldCount());
    }
    return Fields[static_cast<size_t>(FieldNo)];
}

std::string TVDBAOBase::GetFieldName(int32_t FieldNo) const {
    return CheckedLink(FieldNo, VDBError::AOFieldNameFieldNo).Name;
}

uint8_t TVDBAOBase::GetFieldAdvancedType(int32_t FieldNo) const {
    return CheckedLink(FieldNo, VDBError::AODataTypeFieldNo).DataType;
}

int32_t TVDBAOBase::GetFieldDataSize(int32_t FieldNo) const {
    return CheckedLink(FieldNo, VDBError::AOSizeFieldNo).Size;
}

int32_t TVDBAOBase::GetFieldPrecision(int32_t FieldNo) const {
    return CheckedLink(FieldNo, VDBError::AOSizeFieldNo).Precision;
}

std::string TVDBAOBase::GetFieldSourceName(int32_t FieldNo, bool OwnName) const {
    const TVDBFieldLink& Link = CheckedLink(FieldNo, VDBError::AOSourceNameFieldNo);
    if (Link.SourceDataSet != nullptr) {
        if (Link.SourceDataSet == ResultTable.get() && !IsTableOperator) return Link.Name;
        TVDBCursor* Cursor = Link.SourceDataSet->GetCursor();
        if (Cursor != nullptr) {
            const TVDBFieldDefs& Defs =
                Link.SourceProjected ? Cursor->FieldDefs : Cursor->TableFieldDefs;
            if (Link.SourceFieldNo >= 0 && Link.SourceFieldNo < Defs.GetCount()) {
                return Defs.GetFieldDef(Link.SourceFieldNo).Name;
            }
        }
        return Link.Name;
    }
    if (OwnName || Link.SourceOperator == nullptr || Link.SourceOperator == this) return Link.Name;
    return Link.SourceOperator->GetFieldSourceName(Link.SourceFieldNo, false);
}

bool TVDBAOBase::FindFieldByName(const std::string& Name, int32_t& FieldNo) const {
    for (int32_t I = 0; I < FieldCount(); ++I) {
        const TVDBFieldLink& Link = Fields[static_cast<size_t>(I)];
        if (SameName(Link.Name, Name) || SameName(Link.DisplayName, Name)) {
            FieldNo = I;
            return true;
        }
    }
    return false;
}

std::string TVDBAOBase::GetVisibleFieldDisplayName(int32_t Index) const {
    if (Index < 0 || Index >= static_cast<int32_t>(VisibleFields.size())) {
        throw EVDBException::CreateFmt(VDBError::AOOrderByFieldNo,
                                       "Invalid field number in ORDER BY clause: %d", Index + 1);
    }
    return Fields[static_cast<size_t>(VisibleFields[static_cast<size_t>(Index)])].DisplayName;
}

int32_t TVDBAOBase::VisibleToFieldNo(int32_t Index) const {
    if (VisibleFields.empty()) return Index;
    if (Index < 0 || Index >= static_cast<int32_t>(VisibleFields.size())) {
        throw EVDBException::CreateFmt(VDBError::AOGetValueFieldNo, VDBAOMsg::InvalidFieldNo, Index,
                                       static_cast<int32_t>(VisibleFields.size()));
    }
    return VisibleFields[static_cast<size_t>(Index)];
}

// --- resolving references

bool TVDBAOBase::NamedBy(const std::string& Qualifier) const {
    return TableAlias.empty() ? SameName(Qualifier, TableName) : SameName(Qualifier, TableAlias);
}

int32_t TVDBAOBase::FindField(const std::string& FieldName, const std::string& Qualifier,
                              bool OnlyVisible, bool KeepHidden, std::vector<int32_t>* Result,
                              bool Unhide) {
    if (IsTableOperator && !Qualifier.empty() && !NamedBy(Qualifier)) return 0;
    // Own numbers found by this call, so that a link is counted once
    // however it is reached: the part of Result this call adds (no list of
    // its own to allocate for every select item), or a list of its own.
    std::vector<int32_t> OwnList;
    std::vector<int32_t>& Found = Result != nullptr ? *Result : OwnList;
    const size_t Start = Found.size();
    auto Take = [&](int32_t No, bool MayUnhide) {
        if (std::find(Found.begin() + static_cast<ptrdiff_t>(Start), Found.end(), No) !=
            Found.end()) {
            return;
        }
        Found.push_back(No);
        if (MayUnhide && Unhide && !KeepHidden) Fields[static_cast<size_t>(No)].Hidden = false;
    };
    const auto FoundCount = [&] { return static_cast<int32_t>(Found.size() - Start); };
    const bool All = FieldName == "*";
    // Each operator has its own list, so a child's search (which fills
    // this one through Result) never reuses the list it is filling.
    std::vector<int32_t>& Scratch = ChildMatches;
    std::vector<int32_t>& Links = ChildLinks;
    for (TVDBAOBase* Child : {Left.get(), Right.get()}) {
        if (Child == nullptr) continue;
        Scratch.clear();
        Child->FindField(FieldName, Qualifier, false, false, &Scratch, Unhide);
        // Most inputs of a join of many tables hold no field of the name.
        if (Scratch.empty()) continue;
        LinksOfChild(Child, Scratch, Links);
        for (const int32_t I : Links) {
            if (!All && OnlyVisible && Fields[static_cast<size_t>(I)].Hidden) continue;
            Take(I, !(All && IsGroupBy));
        }
    }
    if (FindsInFieldOrder) std::sort(Found.begin() + static_cast<ptrdiff_t>(Start), Found.end());
    if (All) {
        for (int32_t I = 0; I < FieldCount(); ++I) {
            const TVDBFieldLink& Link = Fields[static_cast<size_t>(I)];
            const bool OwnComputed = Link.Expression != nullptr && SameName(Qualifier, TableName);
            if (IsTableOperator || OwnComputed) Take(I, !IsGroupBy);
        }
        return FoundCount();
    }
    const bool OwnTable = Qualifier.empty() || NamedBy(Qualifier);
    if (OwnTable) {
        // A field's own name comes before another field's alias: in
        // SELECT col1 AS col2, col2 FROM t the second entry is the column
        // col2, not the first entry again.
        for (const bool ByAlias : {false, true}) {
            const int32_t Match = FirstLinkNamed(FieldName, ByAlias, OnlyVisible);
            if (Match < 0) continue;
            if (Result == nullptr || !Holds(*Result, Match)) Take(Match, true);
            break;
        }
    }
    return FoundCount();
}

// --- select list

void TVDBAOBase::ApplySelectList(TVDBSelectList& SelectList, bool WithDistinct) {
    if (SelectList.empty()) {
        FindField("*", std::string(), false, false, &VisibleFields, true);
    } else {
        VisibleFields.reserve(VisibleFields.size() + SelectList.size());
    }
    // Each entry looks its names up among the links, the ones the entries
    // before it added included: for a long list, through an index.
    if (SelectList.size() + Fields.size() >= IndexedSelectList) {
        LinkIndex = std::make_unique<TLinkIndex>();
    }
    struct TDropIndex {
        std::unique_ptr<TLinkIndex>& Index;
        ~TDropIndex() { Index.reset(); }
    } DropIndex{LinkIndex};
    const auto Show = [&](int32_t No, const std::string& Name) {
        Fields[static_cast<size_t>(No)].DisplayName = Name;
        if (LinkIndex) LinkIndex->Show(Name, No);
    };
    for (TVDBSelectListItem& Entry : SelectList) {
        if (Entry.IsExpression) {
            if (!Entry.Expression) continue;
            if (!IsGroupBy && Entry.Expression->IsAggregated()) continue;  // the group-by's
            TVDBFieldLink Link;
            Link.Expression = std::move(Entry.Expression);
            Link.Expression->BindToOperators(this, nullptr, nullptr);
            Link.Name = Entry.Alias.empty() ? MakeRandomName("Expr") : Entry.Alias;
            Link.DisplayName = Link.Name;
            Link.DataType = Link.Expression->GetDataType();
            Link.Size = Link.Expression->GetDataSize();
            Link.Precision = Link.Expression->GetPrecision();
            Link.SourceOperator = this;
            Link.IsAggregate = Link.Expression->IsAggregated();
            Fields.push_back(std::move(Link));
            HasComputedFields = true;
            VisibleFields.push_back(FieldCount() - 1);
            if (!IsGroupBy) {
                Entry.IsExpression = false;
                Entry.FieldName = Fields.back().Name;
            }
            continue;
        }
        const std::string Name = Entry.AllFields ? std::string("*") : Entry.FieldName;
        const size_t Before = VisibleFields.size();
        const int32_t Matches = FindField(Name, Entry.TableName, false, false, &VisibleFields, true);
        if (Matches == 0 || VisibleFields.size() == Before) {
            throw EVDBException::CreateFmt(VDBError::AOSelectFieldNotFound, "Cannot find field %s",
                                           Name);
        }
        if (Name == "*") {
            if (Matches == 1 && !Entry.Alias.empty()) Show(VisibleFields[Before], Entry.Alias);
            continue;
        }
        // An ambiguous name takes its first match.
        VisibleFields.resize(Before + 1);
        Show(VisibleFields[Before], Entry.Alias.empty() ? Entry.FieldName : Entry.Alias);
    }
    LinkIndex.reset();
    std::string DistinctNames;
    for (int32_t No : VisibleFields) {
        TVDBFieldLink& Link = Fields[static_cast<size_t>(No)];
        if (Link.DisplayName.empty()) Link.DisplayName = Link.Name;
        if (!WithDistinct) continue;
        if (!DistinctNames.empty()) DistinctNames += ";";
        DistinctNames += Link.Name;
    }
    if (WithDistinct) SetDistinct(DistinctNames);
    SelectListApplied = true;
}

// --- conditions, limits, INTO

void TVDBAOBase::AddCondition(std::unique_ptr<TVDBSQLExpression> Expression) {
    if (!Expression) return;
    if (!Condition) {
        Condition = std::move(Expression);
        return;
    }
    Condition->MergeAnd(*Expression);
}

void TVDBAOBase::SetIntoTable(bool InMemory, bool Immediate, const std::string& DatabaseName,
                              const std::string& Name) {
    IntoInMemory = InMemory;
    IntoImmediate = Immediate;
    IntoDatabaseName = DatabaseName;
    IntoTableName = Name;
}

void TVDBAOBase::SetRowLimit(int64_t StartRow, int64_t Count) {
    if (Distinct || HasOrderFields()) return;
    RowLimit = Count;
    FirstRow = StartRow < 0 ? 1 : StartRow;
}

// --- reading a field

void TVDBAOBase::GetFieldValue(TVDBVariant& Value, int32_t FieldNo, bool AllowHidden) {
    const TVDBFieldLink& Link = CheckedLink(FieldNo, VDBError::AOGetValueFieldNo);
    Value.Clear(0);
    if (Link.SourceDataSet == nullptr && Link.SourceOperator == nullptr) {
        throw EVDBException::CreateFmt(VDBError::AOInvalidFieldLink,
                                       "Invalid field link: table name = %s, FieldNo = %d",
                                       TableName, FieldNo);
    }
    if (Link.Hidden && !AllowHidden) {
        throw EVDBException::CreateFmt(VDBError::AOHiddenFieldRead, VDBAOMsg::HiddenField,
                                       TableName, Link.Name, Link.DisplayName, FieldNo);
    }
    if (Link.Expression) {
        Value.Assign(*Link.Expression->GetValue(true), true);
        return;
    }
    if (Link.SourceOperator != nullptr && Link.SourceOperator != this) {
        if (ChildIsNull(Link.SourceOperator)) return;
        Link.SourceOperator->GetFieldValue(Value, Link.SourceFieldNo, true);
        return;
    }
    if (Link.SourceDataSet == nullptr) {
        throw EVDBException::CreateFmt(VDBError::AOInvalidFieldLink,
                                       "Invalid field link: table name = %s, FieldNo = %d",
                                       TableName, FieldNo);
    }
    TVDBDataSet& DataSet = *Link.SourceDataSet;
    if (DataSet.Bof() && DataSet.Eof()) return;  // empty: Null, not an error
    DataSet.GetFieldAsVariant(Value, Link.SourceFieldNo, !Link.SourceProjected);
}

bool TVDBAOBase::PeekFieldValue(int32_t FieldNo, TVDBRawValue& Value) {
    TVDBDataSet* DataSet = nullptr;
    int32_t DataSetFieldNo = 0;
    bool Projected = false;
    if (!FindSourceDataSet(FieldNo, DataSet, DataSetFieldNo, Projected)) return false;
    if (DataSet->Bof() && DataSet->Eof()) {  // empty: Null, as GetFieldValue gives it
        Value = TVDBRawValue();
        return true;
    }
    return DataSet->PeekFieldValue(DataSetFieldNo, !Projected, Value.Data, Value.Size,
                                   Value.BaseType);
}

bool TVDBAOBase::FindSourceDataSet(int32_t FieldNo, TVDBDataSet*& DataSet,
                                   int32_t& DataSetFieldNo, bool& Projected) {
    TVDBAOBase* Operator = this;
    int32_t No = FieldNo;
    for (;;) {
        if (No < 0 || No >= Operator->FieldCount()) return false;
        const TVDBFieldLink& Link = Operator->Fields[static_cast<size_t>(No)];
        if (Link.Expression) return false;
        if (Link.SourceOperator != nullptr && Link.SourceOperator != Operator) {
            if (Operator->ChildIsNull(Link.SourceOperator)) return false;
            Operator = Link.SourceOperator;
            No = Link.SourceFieldNo;
            continue;
        }
        if (Link.SourceDataSet == nullptr) return false;
        DataSet = Link.SourceDataSet;
        DataSetFieldNo = Link.SourceFieldNo;
        Projected = Link.SourceProjected;
        return true;
    }
}

void TVDBAOBase::ResolveStoredField(int32_t FieldNo, TVDBStoredFieldRef& Ref) {
    Ref = TVDBStoredFieldRef();
    TVDBAOBase* Operator = this;
    int32_t No = FieldNo;
    for (;;) {
        if (No < 0 || No >= Operator->FieldCount()) return;
        const TVDBFieldLink& Link = Operator->Fields[static_cast<size_t>(No)];
        if (Link.Expression) return;
        if (Link.SourceOperator != nullptr && Link.SourceOperator != Operator) {
            // Only an outer join shows a child's row as Nulls: the sides of
            // any other operator are not looked at per row and field.
            if (Operator->IsOuterJoin()) Ref.NullSides.emplace_back(Operator, Link.SourceOperator);
            Operator = Link.SourceOperator;
            No = Link.SourceFieldNo;
            continue;
        }
        if (Link.SourceDataSet == nullptr) return;
        const TVDBCursor* Cursor = Link.SourceDataSet->GetCursor();
        if (Cursor == nullptr) return;
        const TVDBFieldDefs& Defs = Link.SourceProjected ? Cursor->FieldDefs : Cursor->TableFieldDefs;
        if (Link.SourceFieldNo < 0 || Link.SourceFieldNo >= Defs.GetCount()) return;
        // A BLOB is read whole through its stream, never peeked.
        if (IsBLOBType(Defs.GetFieldDef(Link.SourceFieldNo).BaseType)) return;
        const int32_t TableNo =
            Link.SourceProjected ? Defs.GetFieldDef(Link.SourceFieldNo).FieldNo : Link.SourceFieldNo;
        if (TableNo < 0 || TableNo >= Cursor->TableFieldDefs.GetCount()) return;
        const TVDBFieldDef& Def = Cursor->TableFieldDefs.GetFieldDef(TableNo);
        Ref.DataSet = Link.SourceDataSet;
        Ref.LocalCursor = dynamic_cast<const TVDBLocalCursor*>(Cursor) != nullptr;
        Ref.TableFieldNo = TableNo;
        Ref.BufferOffset = Def.BufferOffset;
        Ref.BufferSize = Def.BufferSize;
        Ref.Size = Def.Size;
        Ref.BaseType = Def.BaseType;
        Ref.AdvancedType = Def.AdvancedType;
        Ref.Stored = true;
        return;
    }
}

bool TVDBAOBase::PeekStoredValue(int32_t FieldNo, const void*& Data, int32_t& Size,
                                 uint8_t& BaseType) {
    TVDBRawValue Raw;
    bool Found = false;
    if (FillRefsActive && FieldNo >= 0 && FieldNo < FieldCount()) {
        const auto No = static_cast<size_t>(FieldNo);
        if (FillRefs.size() < Fields.size()) {
            FillRefs.resize(Fields.size());
            FillRefResolved.resize(Fields.size(), false);
        }
        if (!FillRefResolved[No]) {
            ResolveStoredField(FieldNo, FillRefs[No]);
            FillRefResolved[No] = true;
        }
        Found = PeekStoredField(FieldNo, FillRefs[No], Raw);
    } else {
        Found = PeekFieldValue(FieldNo, Raw);
    }
    if (!Found) return false;
    Data = Raw.Data;
    Size = Raw.Size;
    BaseType = Raw.BaseType;
    return true;
}

// --- opening

void TVDBAOBase::Open(bool TopLevel, TVDBAO* OuterOperator, TVDBCursor* OuterCursor) {
    IsTopLevel = TopLevel;
    if (!IsTableOperator && Condition) {
        Condition->BindToOperators(this, OuterOperator, OuterCursor);
    }
    // A result table needs a column to hold its rows at all. An input that
    // is read only for its rows (COUNT(*) over a join) shows no field, so it
    // keeps its first one, down to the table it comes from.
    if ((Left || Right) && !Fields.empty() &&
        std::all_of(Fields.begin(), Fields.end(), [](const auto& Link) { return Link.Hidden; })) {
        UnhideLink(0);
    }
    if (Left) Left->Open(false, OuterOperator, OuterCursor);
    if (Right) Right->Open(false, OuterOperator, OuterCursor);
    AfterChildrenOpened();
    if (RowLimit > 0 && HasOrderFields() && Left && Left->ResultTable) {
        // Reading the input in the wanted order lets filling stop at the limit.
        UseOrderIndex(*Left->ResultTable, OrderListsAsFieldOrder());
    }
    if (Left || Right) Materialize();
    if (HasOrderFields()) ApplyOrderBy(true);
}

void TVDBAOBase::UnhideLink(int32_t FieldNo) {
    TVDBFieldLink& Link = Fields.at(static_cast<size_t>(FieldNo));
    Link.Hidden = false;
    if (Link.SourceOperator != nullptr) Link.SourceOperator->UnhideLink(Link.SourceFieldNo);
}

// --- table locks

bool TVDBAOBase::OpenTables() {
    if (Left && !Left->OpenTables()) return false;
    if (Right && !Right->OpenTables()) return false;
    return true;
}

bool TVDBAOBase::LockTables() {
    if (Left && !Left->LockTables()) return false;
    if (Right && !Right->LockTables()) return false;
    return true;
}

bool TVDBAOBase::UnlockTables() {
    bool Answer = true;
    if (Left) Answer = Left->UnlockTables();
    if (Answer && Right) Answer = Right->UnlockTables();
    return Answer;
}

// --- links to a child

void TVDBAOBase::AddChildFieldLink(int32_t FieldNo, bool SkipHidden) {
    const TVDBFieldLink& Source = Left->Fields.at(static_cast<size_t>(FieldNo));
    if (Left->SelectListApplied && Source.Hidden && SkipHidden) return;
    TVDBFieldLink Link;
    Link.SourceOperator = Left.get();
    Link.SourceFieldNo = FieldNo;
    Link.Hidden = Source.Hidden;
    Link.Name = Left->SelectListApplied && !Source.DisplayName.empty() ? Source.DisplayName
                                                                         : Source.Name;
    Link.DataType = Source.DataType;
    Link.Size = Source.Size;
    Link.Precision = Source.Precision;
    Link.BlobCompressionAlgorithm = Source.BlobCompressionAlgorithm;
    Link.BlobCompressionMode = Source.BlobCompressionMode;
    Link.BlobBlockSize = Source.BlobBlockSize;
    Fields.push_back(std::move(Link));
}
