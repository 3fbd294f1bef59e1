// Constraint definitions: the four kinds, their two stream forms and the
// list that dispatches on the kind byte.
#include "db/storage/table/constraint_defs.h"

#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/table/definition_stream.h"
#include "db/storage/table/index_defs.h"
#include "db/storage/table/table_errors.h"

namespace {

// The codes of one direction of the not-null / check form: the three IDs,
// then the three names (reserved, table, target).
struct TSimpleFormCodes {
    // In the order of the stream: reserved, table, target. SaveSimpleForm and LoadSimpleForm pick
    // the codes by position.
    int32_t IDs[3];
    TStreamCodes Names[3];
};

constexpr TSimpleFormCodes NotNullWrite{{10240, 10241, 10242},
                                        {{10243, 10244}, {10245, 10246}, {10247, 10248}}};
constexpr TSimpleFormCodes NotNullRead{{10249, 10250, 10251},
                                       {{10252, 10253}, {10254, 10255}, {10256, 10257}}};
// The numbers do not follow the stream's order: the IDs go out first but carry higher codes than
// the names. The position in the struct is what counts, so sorting them would attach codes to the
// wrong fields.
constexpr TSimpleFormCodes CheckWrite{{10227, 10228, 10229},
                                      {{10221, 10222}, {10223, 10224}, {10225, 10226}}};
constexpr TSimpleFormCodes CheckRead{{10230, 10231, 10232},
                                     {{10233, 10234}, {10235, 10236}, {10237, 10238}}};

// The key form: three IDs, three names, the key column count, and per
// column its ID and name.
struct TKeyFormCodes {
    int32_t IDs[3];
    TStreamCodes Names[3];
    int32_t ColumnCount;
    int32_t ColumnID;
    TStreamCodes ColumnName;
};

// The key form has its own struct because it goes on after the names with a column count and a
// repeated pair per column; ColumnID and ColumnName are used again for each column.
constexpr TKeyFormCodes KeyWrite{{30313, 30314, 30318},
                                 {{30315, 30316}, {30317, 30318}, {30323, 30324}},
                                 30319,
                                 30320,
                                 {30321, 30322}};
constexpr TKeyFormCodes KeyRead{{30303, 30304, 30317},
                                {{30305, 30306}, {30307, 30308}, {30321, 30322}},
                                30309,
                                30310,
                                {30311, 30312}};

// Writes the part that not-null and check constraints have in common. The kind byte is not written
// here; TVDBConstraintDefs::SaveToStream puts it in front of the definition.
void SaveSimpleForm(const TVDBConstraintDef& Def, TVDBStream& Stream,
                    const TSimpleFormCodes& Codes) {
    // The qualified name switches off virtual dispatch. A plain Def.SaveToStream would land in the
    // derived override, which calls this function again without end.
    Def.TVDBMetaObjectDef::SaveToStream(Stream);
    SaveI32(Stream, Def.ReservedObjectID, Codes.IDs[0]);
    SaveI32(Stream, Def.TableObjectID, Codes.IDs[1]);
    SaveI32(Stream, Def.TargetObjectID, Codes.IDs[2]);
    SaveByteSizedName(Stream, Def.ReservedName, Codes.Names[0]);
    SaveByteSizedName(Stream, Def.TableName, Codes.Names[1]);
    SaveByteSizedName(Stream, Def.TargetName, Codes.Names[2]);
}

// Mirrors SaveSimpleForm field by field. The order is all that tells one ID or name from the next,
// so a change on one side has to be made on the other too.
void LoadSimpleForm(TVDBConstraintDef& Def, TVDBStream& Stream, const TSimpleFormCodes& Codes) {
    // Qualified for the same reason as in SaveSimpleForm: the virtual call would come straight
    // back here.
    Def.TVDBMetaObjectDef::LoadFromStream(Stream);
    Def.ReservedObjectID = LoadI32(Stream, Codes.IDs[0]);
    Def.TableObjectID = LoadI32(Stream, Codes.IDs[1]);
    Def.TargetObjectID = LoadI32(Stream, Codes.IDs[2]);
    Def.ReservedName = LoadByteSizedName(Stream, Codes.Names[0]);
    Def.TableName = LoadByteSizedName(Stream, Codes.Names[1]);
    Def.TargetName = LoadByteSizedName(Stream, Codes.Names[2]);
}

}  // namespace

// Accepts the same four kinds that CreateConstraintDef can build; a new kind has to be added in
// both places.
bool IsKnownConstraintKind(uint8_t Kind) {
    return Kind == ConstraintPrimaryKey || Kind == ConstraintUnique || Kind == ConstraintNotNull ||
           Kind == ConstraintCheck;
}

void TVDBConstraintDef::Assign(const TVDBMetaObjectDef& Source) {
    // A cast by reference throws std::bad_cast for a source that is not a constraint definition,
    // before anything in this object has changed.
    const auto& From = dynamic_cast<const TVDBConstraintDef&>(Source);
    if (&From == this) return;
    TVDBMetaObjectDef::Assign(From);
    // The kind is copied along with the rest, while the object's class cannot change.
    // TVDBConstraintDefs::Assign therefore creates the target from the source's kind first, which
    // keeps the two matched.
    ConstraintKind = From.ConstraintKind;
    ReservedName = From.ReservedName;
    ReservedObjectID = From.ReservedObjectID;
    TableName = From.TableName;
    TableObjectID = From.TableObjectID;
    TargetName = From.TargetName;
    TargetObjectID = From.TargetObjectID;
}

void TVDBConstraintDefNotNull::LoadFromStream(TVDBStream& Stream) {
    LoadSimpleForm(*this, Stream, NotNullRead);
}

void TVDBConstraintDefNotNull::SaveToStream(TVDBStream& Stream) const {
    SaveSimpleForm(*this, Stream, NotNullWrite);
}

void TVDBConstraintDefCheck::Assign(const TVDBMetaObjectDef& Source) {
    TVDBConstraintDef::Assign(Source);
    // The source may be a constraint of another kind: the common fields are then taken over by the
    // base call and the two bounds here stay as they were. The self test is repeated because the
    // one in the base ends only the base call.
    if (const auto* From = dynamic_cast<const TVDBConstraintDefCheck*>(&Source);
        From != nullptr && From != this) {
        MinValue.Assign(From->MinValue, true);
        MaxValue.Assign(From->MaxValue, true);
    }
}

void TVDBConstraintDefCheck::LoadFromStream(TVDBStream& Stream) {
    // The common part comes first, then the minimum and the maximum, in the order SaveToStream
    // wrote them.
    LoadSimpleForm(*this, Stream, CheckRead);
    MinValue.LoadFromStream(Stream);
    MaxValue.LoadFromStream(Stream);
}

void TVDBConstraintDefCheck::SaveToStream(TVDBStream& Stream) const {
    SaveSimpleForm(*this, Stream, CheckWrite);
    MinValue.SaveToStream(Stream);
    MaxValue.SaveToStream(Stream);
}

void TVDBConstraintDefUnique::Assign(const TVDBMetaObjectDef& Source) {
    TVDBConstraintDef::Assign(Source);
    // As with the check constraint, a source without key columns leaves the ones already here
    // untouched.
    if (const auto* From = dynamic_cast<const TVDBConstraintDefUnique*>(&Source);
        From != nullptr && From != this) {
        KeyColumns = From->KeyColumns;
    }
}

// Reads the key form, whose names go through LoadIntSizedName rather than the LoadByteSizedName of
// the simple form, so the two forms cannot stand in for each other. Fields are set as they are
// read, and an exception midway leaves the definition partly loaded.
void TVDBConstraintDefUnique::LoadFromStream(TVDBStream& Stream) {
    TVDBMetaObjectDef::LoadFromStream(Stream);
    ReservedObjectID = LoadI32(Stream, KeyRead.IDs[0]);
    TableObjectID = LoadI32(Stream, KeyRead.IDs[1]);
    TargetObjectID = LoadI32(Stream, KeyRead.IDs[2]);
    ReservedName = LoadIntSizedName(Stream, KeyRead.Names[0]);
    TableName = LoadIntSizedName(Stream, KeyRead.Names[1]);
    TargetName = LoadIntSizedName(Stream, KeyRead.Names[2]);
    // The count comes from the stream, so MaxIndexColumns is passed along as its limit before the
    // loop relies on it.
    const int32_t Count = LoadCount(Stream, KeyRead.ColumnCount, MaxIndexColumns);
    // Without this, loading into a definition that already has columns would append to them.
    KeyColumns.clear();
    for (int32_t I = 0; I < Count; ++I) {
        TVDBConstraintKeyColumn Column;
        Column.FieldObjectID = LoadI32(Stream, KeyRead.ColumnID);
        Column.FieldName = LoadIntSizedName(Stream, KeyRead.ColumnName);
        KeyColumns.push_back(std::move(Column));
    }
}

void TVDBConstraintDefUnique::SaveToStream(TVDBStream& Stream) const {
    TVDBMetaObjectDef::SaveToStream(Stream);
    SaveI32(Stream, ReservedObjectID, KeyWrite.IDs[0]);
    SaveI32(Stream, TableObjectID, KeyWrite.IDs[1]);
    SaveI32(Stream, TargetObjectID, KeyWrite.IDs[2]);
    SaveIntSizedName(Stream, ReservedName, KeyWrite.Names[0]);
    SaveIntSizedName(Stream, TableName, KeyWrite.Names[1]);
    SaveIntSizedName(Stream, TargetName, KeyWrite.Names[2]);
    // The count precedes the columns because nothing marks their end; LoadFromStream runs its loop
    // by it. A key without columns is written as 0 and nothing after it.
    SaveI32(Stream, static_cast<int32_t>(KeyColumns.size()), KeyWrite.ColumnCount);
    for (const TVDBConstraintKeyColumn& Column : KeyColumns) {
        SaveI32(Stream, Column.FieldObjectID, KeyWrite.ColumnID);
        SaveIntSizedName(Stream, Column.FieldName, KeyWrite.ColumnName);
    }
}

// Maps a kind byte to its class. An unknown kind gives nullptr instead of an exception, so each
// caller can raise its own error: UnknownConstraintType when loading, DefsAssignUnknownConstraint
// when assigning.
std::unique_ptr<TVDBConstraintDef> CreateConstraintDef(uint8_t Kind) {
    switch (Kind) {
        case ConstraintPrimaryKey:
            return std::make_unique<TVDBConstraintDefPrimary>();
        case ConstraintUnique:
            return std::make_unique<TVDBConstraintDefUnique>();
        case ConstraintNotNull:
            return std::make_unique<TVDBConstraintDefNotNull>();
        case ConstraintCheck:
            return std::make_unique<TVDBConstraintDefCheck>();
        default:
            return nullptr;
    }
}

void TVDBConstraintDefs::LoadFromStream(TVDBStream& Stream) {
    // Has to come first: the loop below runs to LoadedCount, which nothing in this method sets.
    TVDBMetaObjectDefs::LoadFromStream(Stream);
    for (int32_t I = 0; I < LoadedCount; ++I) {
        const uint8_t Kind = LoadU8(Stream, VDBError::ConstraintKindRead);
        std::unique_ptr<TVDBConstraintDef> Def = CreateConstraintDef(Kind);
        // The kind decides how the following bytes are read, so an unknown one cannot be skipped
        // and loading stops here. Definitions added before it are not taken out again by this
        // method.
        if (!Def) {
            throw EVDBException::CreateFmt(VDBError::UnknownConstraintType,
                                           "Unknown Constraint Type: '%d'", Kind);
        }
        // Loaded before it is added, so a definition whose reading throws is freed by its
        // unique_ptr and does not enter the list.
        Def->LoadFromStream(Stream);
        AddDef(std::move(Def));
    }
}

void TVDBConstraintDefs::SaveToStream(TVDBStream& Stream) const {
    TVDBMetaObjectDefs::SaveToStream(Stream);
    for (int32_t I = 0; I < GetCount(); ++I) {
        const TVDBConstraintDef& Def = GetConstraintDef(I);
        // The kind goes first since the loader needs it to choose the class. It must fit the
        // object's class: a not-null definition carrying the check kind would be read back as if a
        // minimum and a maximum followed.
        SaveU8(Stream, Def.ConstraintKind, VDBError::ConstraintKindWrite);
        Def.SaveToStream(Stream);
    }
}

void TVDBConstraintDefs::Assign(const TVDBMetaObjectDefs& Source) {
    // Must stay ahead of Clear, which would otherwise empty the source of a self-assignment.
    if (&Source == this) return;
    Clear();
    for (int32_t I = 0; I < Source.GetCount(); ++I) {
        // Throws std::bad_cast if the source list holds something other than a constraint. The old
        // definitions are gone by then, and the list keeps those copied so far.
        const auto& From = dynamic_cast<const TVDBConstraintDef&>(Source.GetDef(I));
        std::unique_ptr<TVDBConstraintDef> Def = CreateConstraintDef(From.ConstraintKind);
        if (!Def) {
            throw EVDBException(VDBError::DefsAssignUnknownConstraint, VDBMsg::NotImplementedYet);
        }
        // Virtual, so the bounds of a check or the columns of a key come along with the common
        // fields.
        Def->Assign(From);
        AddDef(std::move(Def));
    }
}
