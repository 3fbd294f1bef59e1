// Index definitions: columns, the search for an index serving an ordering,
// stream form.
#include "db/storage/table/index_defs.h"

#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/table/definition_stream.h"
#include "db/storage/table/field_defs.h"
#include "db/storage/table/table_errors.h"

namespace {

// Guards the parallel lists of a field order. Callers run it before they index one list by a
// position of another, since that indexing has no bounds check of its own. Code tells the caller
// which list was of the wrong length and in which operation.
void CheckSameLength(size_t L1, size_t L2, int32_t Code) {
    if (L1 != L2) {
        throw EVDBException::CreateFmt(Code, VDBMsg::DifferentListsLength, static_cast<int64_t>(L1),
                                       static_cast<int64_t>(L2));
    }
}

// Folds only a to z, whatever the locale; all other bytes, accented letters included, stay as they
// are and must match exactly.
std::string AsciiUpper(std::string_view S) {
    std::string Result(S);
    for (char& C : Result) {
        if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
    }
    return Result;
}

// Whether Column can serve position I of Order.
bool ColumnServes(const TVDBIndexColumn& Column, const TVDBFieldOrder& Order, size_t I,
                  const TVDBFieldDefs& FieldDefs) {
    if (AsciiUpper(Column.FieldName) != AsciiUpper(Order.FieldNames[I])) return false;
    const std::string& Direction = Order.AscDesc[I];
    // Any text other than exactly "ASC" or "DESC" passes both tests, so a column of either
    // direction serves.
    if (Direction == "ASC" && Column.Descending) return false;
    if (Direction == "DESC" && !Column.Descending) return false;
    const std::string& Case = Order.Case[I];
    const TVDBFieldDef* Field = FieldDefs.GetFieldDefByName(Order.FieldNames[I]);
    // "CASE" rules out a case-insensitive column only where the field is known and holds strings.
    // For a number, or a name not found in FieldDefs, the flag does not matter here.
    if (Field != nullptr && IsStringType(Field->BaseType) && Case == "CASE" &&
        Column.CaseInsensitive) {
        return false;
    }
    // Unlike the "CASE" test, this one applies whatever the field's type.
    if (Case == "NO_CASE" && !Column.CaseInsensitive) return false;
    return true;
}

}  // namespace

void TVDBIndexDef::Assign(const TVDBMetaObjectDef& Source) {
    const auto& From = DefinitionAs<TVDBIndexDef>(Source);
    if (&From == this) return;
    // The base part copies the name and ObjectID too, so the copy answers to the same ID as its
    // source.
    TVDBMetaObjectDef::Assign(From);
    IndexKind = From.IndexKind;
    Unique = From.Unique;
    Primary = From.Primary;
    RootPage = From.RootPage;
    Temporary = From.Temporary;
    OwnerSessionID = From.OwnerSessionID;
    BuildStamp = From.BuildStamp;
    Reserved = From.Reserved;
    Columns = From.Columns;
}

void TVDBIndexDef::SetColumnCount(int32_t Count) {
    // A negative count is taken as 0; cast directly to size_t it would become a huge size.
    Columns.resize(static_cast<size_t>(Count < 0 ? 0 : Count));
}

void TVDBIndexDef::SetColumns(const TVDBFieldOrder& Order) {
    // Both checks come before the clear, so lists of unequal length leave the old columns
    // untouched.
    CheckSameLength(Order.FieldNames.size(), Order.AscDesc.size(), VDBError::SetColumnsDescLength);
    CheckSameLength(Order.FieldNames.size(), Order.Case.size(), VDBError::SetColumnsCaseLength);
    Columns.clear();
    for (size_t I = 0; I < Order.FieldNames.size(); ++I) {
        TVDBIndexColumn Column;
        Column.FieldName = Order.FieldNames[I];
        // Whatever is not exactly "DESC" gives an ascending column. Fields A and B with "DESC" and
        // "" become A descending, B ascending, and a search with the same order accepts both, as
        // "" takes either direction.
        Column.Descending = Order.AscDesc[I] == "DESC";
        Column.CaseInsensitive = Order.Case[I] == "NO_CASE";
        Columns.push_back(std::move(Column));
    }
}

// The reads must keep the order of SaveToStream: the column count comes before the root page, the
// columns themselves after it.
void TVDBIndexDef::LoadFromStream(TVDBStream& Stream) {
    TVDBMetaObjectDef::LoadFromStream(Stream);
    IndexKind = LoadU8(Stream, VDBError::IndexKindRead);
    Unique = LoadU8(Stream, VDBError::IndexUniqueRead) != 0;
    Primary = LoadU8(Stream, VDBError::IndexPrimaryRead) != 0;
    const int32_t Count = LoadCount(Stream, VDBError::IndexColumnCountRead, MaxIndexColumns);
    RootPage = LoadI32(Stream, VDBError::IndexRootPageRead);
    Columns.clear();
    for (int32_t I = 0; I < Count; ++I) {
        TVDBIndexColumn Column;
        Column.FieldName = LoadShortName(
            Stream, {VDBError::IndexColumnNameLengthRead, VDBError::IndexColumnNameRead});
        Column.Descending = LoadU8(Stream, VDBError::IndexColumnDescRead) != 0;
        Column.CaseInsensitive = LoadU8(Stream, VDBError::IndexColumnCaseRead) != 0;
        Column.MaxIndexedSize = LoadI32(Stream, VDBError::IndexColumnMaxSizeRead);
        // Zero is accepted, only a negative size is refused. The columns read before it remain in
        // the definition when this throws.
        if (Column.MaxIndexedSize < 0) {
            throw EVDBException::CreateFmt(VDBError::IndexColumnMaxSizeRead,
                                           "Invalid indexed size %d of index '%s'",
                                           Column.MaxIndexedSize, Name);
        }
        Columns.push_back(std::move(Column));
    }
    // The stream carries no such flag; the reset matters when a definition that was temporary is
    // loaded again.
    Temporary = false;
}

void TVDBIndexDef::SaveToStream(TVDBStream& Stream) const {
    TVDBMetaObjectDef::SaveToStream(Stream);
    SaveU8(Stream, IndexKind, VDBError::IndexKindWrite);
    SaveU8(Stream, Unique ? 1 : 0, VDBError::IndexUniqueWrite);
    SaveU8(Stream, Primary ? 1 : 0, VDBError::IndexPrimaryWrite);
    SaveI32(Stream, GetColumnCount(), VDBError::IndexColumnCountWrite);
    SaveI32(Stream, RootPage, VDBError::IndexRootPageWrite);
    for (const TVDBIndexColumn& Column : Columns) {
        SaveShortName(Stream, Column.FieldName,
                      {VDBError::IndexColumnNameLengthWrite, VDBError::IndexColumnNameWrite});
        SaveU8(Stream, Column.Descending ? 1 : 0, VDBError::IndexColumnDescWrite);
        SaveU8(Stream, Column.CaseInsensitive ? 1 : 0, VDBError::IndexColumnCaseWrite);
        SaveI32(Stream, Column.MaxIndexedSize, VDBError::IndexColumnMaxSizeWrite);
    }
}

TVDBMetaObjectDef& TVDBIndexDefs::InternalAddCreated() {
    Changed();
    // The list owns each definition through a pointer, so the returned reference stays good when
    // the list grows, until that definition is removed or replaced.
    Defs.push_back(std::make_unique<TVDBIndexDef>());
    return *Defs.back();
}

// An index definition's copy takes every member.
bool TVDBIndexDefs::AssignInPlace(TVDBMetaObjectDef& Existing, const TVDBMetaObjectDef& From) {
    // The types must match exactly, as a derived class could have members this copy would miss. On
    // false, CopyDefs cuts the list at this position and appends new definitions instead.
    if (typeid(Existing) != typeid(TVDBIndexDef) || typeid(From) != typeid(TVDBIndexDef)) {
        return false;
    }
    Existing.Assign(From);
    return true;
}

void TVDBIndexDefs::LoadFromStream(TVDBStream& Stream) {
    // The base clears the list and reads LoadedCount, which bounds the loop below.
    TVDBMetaObjectDefs::LoadFromStream(Stream);
    for (int32_t I = 0; I < LoadedCount; ++I) {
        auto Def = std::make_unique<TVDBIndexDef>();
        Def->LoadFromStream(Stream);
        AddDef(std::move(Def));
    }
}

void TVDBIndexDefs::SaveToStream(TVDBStream& Stream) const {
    // The count is taken first because it precedes the definitions in the stream. The base method
    // is not used, as it would count temporary ones: with three definitions, one temporary, 2 is
    // written.
    int32_t Stored = 0;
    for (int32_t I = 0; I < GetCount(); ++I) Stored += GetIndexDef(I).Temporary ? 0 : 1;
    SaveI32(Stream, Stored, VDBError::IndexDefsCountWrite);
    for (int32_t I = 0; I < GetCount(); ++I) {
        if (!GetIndexDef(I).Temporary) GetIndexDef(I).SaveToStream(Stream);
    }
}

// The first match in list order wins, even if a later index fits more closely. An order without
// fields is served by the first index the session may use.
int32_t TVDBIndexDefs::FindIndexForFields(const TVDBFieldOrder& Order,
                                          const TVDBFieldDefs& FieldDefs, int32_t SessionID) const {
    CheckSameLength(Order.FieldNames.size(), Order.AscDesc.size(),
                    VDBError::FindIndexAscDescLength);
    CheckSameLength(Order.FieldNames.size(), Order.Case.size(), VDBError::FindIndexCaseLength);
    for (int32_t D = 0; D < GetCount(); ++D) {
        const TVDBIndexDef& Def = GetIndexDef(D);
        // Also keeps Columns[I] below in range. An index on A, B, C can serve an order by A, B but
        // not one by B alone, since positions are compared one to one from the first.
        if (Def.Columns.size() < Order.FieldNames.size()) continue;
        if (Def.Temporary && Def.OwnerSessionID != SessionID) continue;
        bool Serves = true;
        for (size_t I = 0; Serves && I < Order.FieldNames.size(); ++I) {
            Serves = ColumnServes(Def.Columns[I], Order, I, FieldDefs);
        }
        if (Serves) return Def.ObjectID;
    }
    return -1;
}
