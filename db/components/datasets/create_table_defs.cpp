// Checks and clean-ups of a table's extended definitions before creation.
#include "db/components/datasets/create_table_defs.h"

#include "db/components/local/definition_conversions.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/table/expression_interface.h"
#include "db/storage/table/index_defs.h"

namespace {

// A value given as an empty text stands for no value.
bool EmptyToNull(TVDBVariant& Value) {
    // True tells the caller there is nothing left to convert, whether the value was Null already
    // or becomes so here.
    if (Value.IsNull()) return true;
    if (!Value.GetAsString().empty()) return false;
    // Clearing with the value's own type drops the content but passes the type on unchanged.
    Value.Clear(Value.GetDataType());
    return true;
}

bool IsExpressionDefault(const TVDBVariant& Value) {
    try {
        return IsDefaultValueExpression(Value);
    } catch (...) {
        // Without the query language nothing can be told an expression;
        // the value is then taken as a plain one.
        return false;
    }
}

bool KeepsSize(uint8_t BaseType) {
    switch (BaseType) {
        case btChar:
        case btWideChar:
        case btString:
        case btWideString:
        case btBytes:
        case btVarBytes:
            return true;
        default:
            return false;
    }
}

// Asked of the field's declared type, while KeepsSize goes by the base type it maps to.
bool NeedsPositiveSize(uint8_t AdvancedType) {
    return IsStringAdvancedType(AdvancedType) || IsBytesAdvancedType(AdvancedType);
}

}  // namespace

// Changes the definitions in place, field by field. If a Cast raises, the fields before it are
// already normalized and the rest untouched. It has to run before CheckAdvFieldDefs for a GUID
// field given size 0, which the check would otherwise refuse.
void NormalizeAdvFieldDefs(TVDBAdvFieldDefs& AdvFieldDefs) {
    for (int32_t I = 0; I < AdvFieldDefs.GetCount(); ++I) {
        TVDBAdvFieldDef& Def = AdvFieldDefs.GetItem(I);
        const uint8_t Base = AdvancedTypeToBaseType(Def.DataType);
        // The order matters: EmptyToNull runs first, so a Null is neither tested as an expression
        // nor cast, and an expression is left as its text instead of being cast.
        if (!EmptyToNull(Def.DefaultValue) && !IsExpressionDefault(Def.DefaultValue))
            Def.DefaultValue.Cast(Base);
        if (!EmptyToNull(Def.MinValue)) Def.MinValue.Cast(Base);
        if (!EmptyToNull(Def.MaxValue)) Def.MaxValue.Cast(Base);
        if (Def.Size != 0 && !KeepsSize(Base)) Def.Size = 0;
        // Comes after the size reset, so 38 stands whatever size was given and whatever the base
        // type keeps.
        if (Def.DataType == adtGuid) Def.Size = GuidFieldSize;
    }
}

// Stops at the first offending field, and within a field tests name, size and compression in that
// order, so one definition with several faults reports only the earliest. The definitions are not
// changed.
void CheckAdvFieldDefs(const TVDBAdvFieldDefs& AdvFieldDefs, const std::string& TableName) {
    for (int32_t I = 0; I < AdvFieldDefs.GetCount(); ++I) {
        const TVDBAdvFieldDef& Def = AdvFieldDefs.GetItem(I);
        if (Def.Name.empty()) {
            // The number reported is the zero-based position in the list, since there is no name
            // to show.
            throw EVDBException::CreateFmt(VDBError::CreateTableFieldNameMissing,
                                           "Missing field name. FieldNo=%d, table '%s'", I,
                                           TableName);
        }
        if (Def.Size <= 0 && NeedsPositiveSize(Def.DataType)) {
            throw EVDBException::CreateFmt(
                VDBError::CreateTableFieldSizeInvalid,
                "Cannot create table '%s' with field: %s %s(%d)", TableName, Def.Name,
                BaseTypeToName(AdvancedTypeToBaseType(Def.DataType)), Def.Size);
        }
        // The mode matters only when an algorithm is set: algorithm 0 passes with any mode,
        // algorithm 1 with mode 0 raises.
        if (IsBLOBAdvancedType(Def.DataType) && Def.BlobCompressionAlgorithm != 0 &&
            (Def.BlobCompressionMode == 0 || Def.BlobCompressionMode > 9)) {
            throw EVDBException::CreateFmt(
                VDBError::CreateTableBlobModeInvalid,
                "Invalid BlobCompressionMode (must be in 1..9 range) for blob field '%s'. "
                "Cannot create table '%s'",
                Def.Name, TableName);
        }
    }
}

void NormalizeIndexColumnSizes(TVDBAdvIndexDefs& AdvIndexDefs, const TVDBAdvFieldDefs& AdvFieldDefs,
                               const TFieldDefs& FieldDefs) {
    for (int32_t I = 0; I < AdvIndexDefs.GetCount(); ++I) {
        TVDBAdvIndexDef& Def = AdvIndexDefs.GetItem(I);
        TVDBIndexDef Engine;
        // Engine is a scratch copy that splits the index into columns; only the joined sizes go
        // back into Def.
        AdvIndexDefToEngineIndexDef(Def, Engine, FieldDefs);
        std::string Sizes;
        for (int32_t C = 0; C < Engine.GetColumnCount(); ++C) {
            TVDBIndexColumn& Column = Engine.GetColumn(C);
            const TVDBAdvFieldDef* Field = AdvFieldDefs.FindByName(Column.FieldName);
            // A column whose field is missing from AdvFieldDefs keeps its positive size, as its
            // type cannot be judged here.
            const bool Keep = Column.MaxIndexedSize > 0 &&
                              (Field == nullptr || IsSizedAdvancedType(Field->DataType));
            if (!Keep) Column.MaxIndexedSize = DefaultMaxIndexedSize;
            if (C > 0) Sizes += ';';
            Sizes += std::to_string(Column.MaxIndexedSize);
        }
        // The rebuilt list has one entry per column, so sizes "30;30;6" over a string, an integer
        // and a bytes field become "30;20;6", and an empty list is filled with defaults.
        Def.MaxIndexedSizes = Sizes;
    }
}
