// The table operator: opening the referenced table, its fields, its order,
// filter and projection, and its table lock.
#include "db/sql/operators/ao_table.h"

#include <array>
#include <string_view>

#include "db/components/database/database_component.h"
#include "db/components/local/local_cursor.h"
#include "db/components/local/quick_cast.h"
#include "db/expr/expr_node_field.h"
#include "db/expr/expr_node_logic.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"
#include "db/sql/operators/relational_errors.h"
#include "platform/codepage/codepage.h"

namespace {

TVDBLocalCursor* LocalCursorOf(TVDBTable& Table) {
    return QuickCast<TVDBLocalCursor>(Table.GetCursor());
}

}  // namespace

TVDBAOTable::TVDBAOTable(const std::string& Name, std::unique_ptr<TVDBTable> Table,
                         TVDBDatabase* Db, const std::string& Alias)
    : TVDBAOBase(std::move(Table), Name, Alias), Database(Db) {
    DisableTempFiles = Db != nullptr && Db->DisableTempFiles;
    IsTableOperator = true;
    // Statement after statement open the same tables: an unchanged table's
    // definitions are taken over from the previous opening.
    ResultTable->SetShareOpenings(true);
    // Open sets the condition as the table's filter, and its readers start
    // from First: a record read now would be read again under the filter.
    try {
        ResultTable->OpenWithoutFirstRead();
    } catch (const std::exception& E) {
        throw EVDBException::CreateFmt(
            VDBError::AOOpenTableFailed,
            "Error on opening table \"%s\" (InMemory = %d) in SQL query: %s", Name,
            ResultTable->GetInMemory() ? 1 : 0, std::string(E.what()));
    }
    const TVDBAdvFieldDefs& Defs = ResultTable->AdvFieldDefs;
    Fields.reserve(Fields.size() + static_cast<size_t>(Defs.GetCount()));
    for (int32_t I = 0; I < Defs.GetCount(); ++I) {
        const TVDBAdvFieldDef& Def = Defs.GetItem(I);
        TVDBFieldLink Link;
        Link.SourceDataSet = ResultTable.get();
        Link.SourceFieldNo = I;
        Link.Name = Def.Name;
        Link.DataType = Def.DataType;
        Link.Size = Def.Size;
        Link.BlobCompressionAlgorithm = Def.BlobCompressionAlgorithm;
        Link.BlobCompressionMode = Def.BlobCompressionMode;
        Link.BlobBlockSize = Def.BlobBlockSize;
        Link.Hidden = true;
        Fields.push_back(std::move(Link));
    }
}

void TVDBAOTable::Open(bool TopLevel, TVDBAO* OuterOperator, TVDBCursor* OuterCursor) {
    if (HasOrderFields()) ApplyOrderBy(!Distinct);
    if (Distinct) {
        TVDBFieldOrder Order = OrderListsAsFieldOrder();
        for (int32_t No : DistinctFieldNos) {
            if (No < 0) continue;
            const std::string Name = Cp1252UpperCase(Fields[static_cast<size_t>(No)].Name);
            bool Listed = false;
            for (const std::string& Ordered : Order.FieldNames) Listed = Listed || Ordered == Name;
            if (Listed) continue;
            Order.FieldNames.push_back(Name);
            Order.AscDesc.push_back("ASC");
            Order.Case.push_back("CASE");
        }
        if (!Order.FieldNames.empty()) ResultTable->SortByFields(Order);
        ClearOrderLists();
    }
    ResultTable->SetFilterExpression(Condition.get(), OuterOperator, OuterCursor);
    // Without a condition the table stands on its first record after the
    // opening, as any opened table does; with one the readers go to the
    // first match themselves (the filter changed under whatever was read).
    const bool Filtered = Condition && !Condition->IsEmpty();
    if (!Filtered && ResultTable->FirstReadPending()) ResultTable->First();
    TVDBAOBase::Open(TopLevel, OuterOperator, OuterCursor);
}

void TVDBAOTable::ApplySelectList(TVDBSelectList& SelectList, bool WithDistinct) {
    if (SelectList.empty()) {
        TVDBAOBase::ApplySelectList(SelectList, WithDistinct);
        return;
    }
    for (const TVDBSelectListItem& Entry : SelectList) {
        if (!Entry.TableName.empty() && !NamedBy(Entry.TableName)) {
            throw EVDBException::CreateFmt(
                VDBError::AOSelectTableName,
                "Invalid table name in reference. Table name = %s, table alias = %s, tname = %s",
                Cp1252UpperCase(TableName), Cp1252UpperCase(TableAlias),
                Cp1252UpperCase(Entry.TableName));
        }
        if (Entry.AllFields) return;  // the table keeps all its fields
    }
    TVDBAOBase::ApplySelectList(SelectList, WithDistinct);
    if (CopiedAbove) return;
    std::vector<std::string> Names, Aliases;
    Names.reserve(SelectList.size());
    Aliases.reserve(SelectList.size());
    for (const TVDBSelectListItem& Entry : SelectList) {
        Names.push_back(Entry.FieldName);
        Aliases.push_back(Entry.Alias);
    }
    ResultTable->SetProjection(Aliases, Names);
}

namespace {

// The field of "field = constant" (either side) where the constant is a
// whole number that is not Null; nullptr for any other condition.
const TVDBExprNodeField* FieldEqualToWholeNumber(TVDBExprNode& Part) {
    const auto* Comparison = dynamic_cast<const TVDBExprNodeComparison*>(&Part);
    if (Comparison == nullptr || Part.Kind != opEqual || Comparison->Quantifier != qtNone ||
        Part.PartialCompare != 0 || Part.ChildCount() != 2) {
        return nullptr;
    }
    for (const size_t FieldSide : {size_t{0}, size_t{1}}) {
        const TVDBExprNodeField* Field = Part.Child(FieldSide)->AsField();
        TVDBExprNode* Other = Part.Child(1 - FieldSide);
        if (Field == nullptr || !IsPlainConstant(Other)) continue;
        const TVDBVariant& Value = Other->AsConst()->Value;
        if (!Value.IsNull() && IsIntegerBaseType(Value.GetDataType())) return Field;
    }
    return nullptr;
}

}  // namespace

bool TVDBAOTable::MatchesAtMostOneRow() {
    TVDBExprNode* Root = Condition ? Condition->GetRoot() : nullptr;
    if (Root == nullptr) return false;
    // The table's whole-number fields the condition fixes to one number,
    // by link number; a key of more fields than this is not looked for.
    constexpr size_t kMostKeyFields = 8;
    std::array<int32_t, kMostKeyFields> Fixed{};
    size_t FixedCount = 0;
    const auto Consider = [&](TVDBExprNode& Part) {
        const TVDBExprNodeField* Field = FieldEqualToWholeNumber(Part);
        if (Field == nullptr || FixedCount == kMostKeyFields) return;
        if (!Field->TableName.empty() && !NamedBy(Field->TableName)) return;
        // The table's own field of the name (the condition's aliases were
        // made field names as it was parsed).
        for (int32_t No = 0; No < FieldCount(); ++No) {
            const TVDBFieldLink& Link = Fields[static_cast<size_t>(No)];
            if (!SameName(Link.Name, Field->FieldName)) continue;
            if (Link.SourceDataSet == ResultTable.get() &&
                IsIntegerBaseType(AdvancedTypeToBaseType(Link.DataType))) {
                Fixed[FixedCount++] = No;
            }
            return;
        }
    };
    if (Root->Kind == opAnd) {
        for (auto& Child : Root->Children) Consider(*Child);
    } else {
        Consider(*Root);
    }
    if (FixedCount == 0) return false;
    const auto IsFixed = [&](std::string_view Name) {
        for (size_t I = 0; I < FixedCount; ++I) {
            if (Cp1252SameText(Fields[static_cast<size_t>(Fixed[I])].Name, Name)) return true;
        }
        return false;
    };
    const TIndexDefs& Indexes = ResultTable->IndexDefs();
    for (int I = 0; I < Indexes.Count(); ++I) {
        const TIndexDef& Index = Indexes[I];
        if ((Index.Options & (ixPrimary | ixUnique)) == 0 || Index.Fields.empty()) continue;
        // Every ";"-separated field of the index is fixed.
        const std::string_view List = Index.Fields;
        bool All = true;
        for (size_t From = 0; All && From <= List.size();) {
            size_t To = List.find(';', From);
            if (To == std::string_view::npos) To = List.size();
            All = IsFixed(List.substr(From, To - From));
            From = To + 1;
        }
        if (All) return true;
    }
    return false;
}

bool TVDBAOTable::OrderWantsNewIndex() {
    if (!HasOrderFields()) return false;
    if (!ResultTable->GetIndexName().empty() || !ResultTable->GetIndexFieldNames().empty()) {
        return false;
    }
    return !ResultTable->IndexExistsForFields(OrderListsAsFieldOrder());
}

bool TVDBAOTable::TakeOrderLists(std::vector<std::string>& Names,
                                 std::vector<std::string>& Directions,
                                 std::vector<std::string>& CaseFlags) {
    if (!ResultTable) throw EVDBException(VDBError::AOTakeOrderNoResultTable, VDBAOMsg::NilPointer);
    if (!OrderWantsNewIndex()) return false;
    Names = std::move(OrderFieldNames);
    Directions = std::move(OrderDirections);
    CaseFlags = std::move(OrderCaseFlags);
    ClearOrderLists();
    return true;
}

bool TVDBAOTable::OpenTables() {
    try {
        ResultTable->Open();
        return true;
    } catch (...) {
        LogIfRaises([this] { ResultTable->Close(); });
        return false;
    }
}

bool TVDBAOTable::LockTables() {
    TVDBLocalCursor* Cursor = LocalCursorOf(*ResultTable);
    if (!ResultTable->Active() || Cursor == nullptr) return true;
    TablesLocked = Cursor->LockTable(1, {.Tries = 2, .DelayMs = 20});
    return TablesLocked;
}

bool TVDBAOTable::UnlockTables() {
    if (!TablesLocked) return true;
    TVDBLocalCursor* Cursor = LocalCursorOf(*ResultTable);
    if (Cursor == nullptr) return true;
    if (Cursor->UnlockTable(1, TVDBNotHeld::Ignore)) TablesLocked = false;
    return !TablesLocked;
}
