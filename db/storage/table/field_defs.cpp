// Field definitions: types and sizes, default values, offsets, stream form.
#include "db/storage/table/field_defs.h"

#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/table/definition_stream.h"
#include "db/storage/table/table_errors.h"

namespace {

// Keeps field definitions, derives their sizes and record offsets, and reads and writes their
// stream form. A definition gets its type and declared size from SetDataType or LoadFromStream,
// and both finish with CalculateSizes. The list's CalculateOffsets then places the fields one
// after another from those sizes, so it has to run again after fields or sizes change. Sizes,
// offsets and the parsed default are derived data and not part of the stream. Totals are summed in
// 64 bits and refused above MaxRecordDataSize.
[[noreturn]] void RaiseRecordTooLarge(int64_t Size) {
    throw EVDBException::CreateFmt(VDBError::RecordTooLarge,
                                   "Record of %d bytes exceeds the largest record size", Size);
}

}  // namespace

TVDBFieldDef::TVDBFieldDef() = default;
TVDBFieldDef::~TVDBFieldDef() = default;

bool TVDBFieldDef::IsAutoinc() const {
    // Only the advanced type decides. The counter settings tell nothing, since every definition
    // carries them with their initial values.
    return IsAutoincAdvancedType(AdvancedType);
}

void TVDBFieldDef::Assign(const TVDBMetaObjectDef& Source) {
    const auto& From = DefinitionAs<TVDBFieldDef>(Source);
    // Assigning a definition to itself stops here, before DefaultValue would be assigned from
    // itself.
    if (&From == this) return;
    TVDBMetaObjectDef::Assign(From);
    BaseType = From.BaseType;
    AdvancedType = From.AdvancedType;
    Size = From.Size;
    StoredSize = From.StoredSize;
    BufferSize = From.BufferSize;
    StoredOffset = From.StoredOffset;
    BufferOffset = From.BufferOffset;
    DefaultValue.Assign(From.DefaultValue, true);
    // The parsed tree has a single owner and cannot be shared with the source, so it is built
    // again from the text just copied. It must follow the DefaultValue copy, and a non-empty text
    // default needs the expression services installed.
    PrepareDefaultExpression();
    BlobCompressionAlgorithm = From.BlobCompressionAlgorithm;
    BlobCompressionMode = From.BlobCompressionMode;
    BlobBlockSize = From.BlobBlockSize;
    AutoincIncrement = From.AutoincIncrement;
    AutoincInitialValue = From.AutoincInitialValue;
    AutoincMinValue = From.AutoincMinValue;
    AutoincMaxValue = From.AutoincMaxValue;
    AutoincCycled = From.AutoincCycled;
}

void TVDBFieldDef::SetDataType(uint8_t NewAdvancedType, int32_t NewSize) {
    // The type is looked up before any member changes, so an unsupported type leaves the
    // definition as it was.
    const uint8_t NewBaseType = AdvancedTypeToBaseType(NewAdvancedType);
    if (NewBaseType == 0) {
        throw EVDBException::CreateFmt(VDBError::UnsupportedDataType, "Unsupported data type '%s'",
                                       AdvancedTypeToName(NewAdvancedType));
    }
    AdvancedType = NewAdvancedType;
    BaseType = NewBaseType;
    Size = NewSize;
    CalculateSizes();
}

void TVDBFieldDef::CalculateSizes() {
    // Accepts 0 to 16777216, both included, which bounds the size before DataTypeSize computes
    // with it.
    if (Size < 0 || Size > MaxFieldDeclaredSize) {
        throw EVDBException::CreateFmt(VDBError::RecordTooLarge, "Invalid size %d for field '%s'",
                                       Size, Name);
    }
    BufferSize = DataTypeSize(BaseType, Size);
    // The two layouts differ only for BLOB fields: the stored record holds a 6-byte reference,
    // whatever the buffer needs. Every other type takes the same bytes in both.
    StoredSize = IsBLOBType(BaseType) ? StoredBlobReferenceSize : BufferSize;
}

void TVDBFieldDef::PrepareDefaultExpression() {
    // Drops the old tree first, so a default that has become a plain value does not keep the
    // expression of the previous one.
    DefaultExpression.reset();
    if (IsDefaultValueExpression(DefaultValue)) {
        DefaultExpression = CreateExpression();
        // A text that does not parse stays a plain default: the answer is
        // not needed, only the parsed tree.
        (void)DefaultExpression->IsExpression(DefaultValue.GetAsString());
    }
}

// The values carry no tags, so the order and widths must match SaveToStream exactly; a change to
// one needs the same change in the other.
void TVDBFieldDef::LoadFromStream(TVDBStream& Stream) {
    TVDBMetaObjectDef::LoadFromStream(Stream);
    BaseType = LoadU8(Stream, VDBError::FieldBaseTypeRead);
    AdvancedType = LoadU8(Stream, VDBError::FieldAdvancedTypeRead);
    // The layout of everything that follows depends on the type: a type
    // pair the type table does not hold is a damaged definition.
    if (BaseType == 0 || AdvancedTypeToBaseType(AdvancedType) != BaseType) {
        throw EVDBException::CreateFmt(VDBError::FieldAdvancedTypeRead,
                                       "Invalid data type %d/%d of field '%s'", BaseType,
                                       AdvancedType, Name);
    }
    Size = LoadI32(Stream, VDBError::FieldSizeRead);
    // These three values are in the stream only for BLOB types. For other types the next bytes are
    // already the AUTOINC settings, and the members keep what they had.
    if (IsBLOBType(BaseType)) {
        BlobCompressionAlgorithm = LoadU8(Stream, VDBError::FieldBlobAlgorithmRead);
        BlobCompressionMode = LoadU8(Stream, VDBError::FieldBlobModeRead);
        BlobBlockSize = LoadI32(Stream, VDBError::FieldBlobBlockSizeRead);
        if (BlobBlockSize < 0) {
            throw EVDBException::CreateFmt(VDBError::FieldBlobBlockSizeRead,
                                           "Invalid BLOB block size %d of field '%s'",
                                           BlobBlockSize, Name);
        }
    }
    AutoincIncrement = LoadI64(Stream, VDBError::FieldAutoincIncrementRead);
    AutoincInitialValue = LoadI64(Stream, VDBError::FieldAutoincInitialRead);
    AutoincMinValue = LoadI64(Stream, VDBError::FieldAutoincMinRead);
    AutoincMaxValue = LoadI64(Stream, VDBError::FieldAutoincMaxRead);
    AutoincCycled = LoadU8(Stream, VDBError::FieldAutoincCycledRead) != 0;
    // Uses the base type read above, so the type must be known and checked before the default is
    // read.
    DefaultValue.Clear(BaseType);
    DefaultValue.LoadFromStream(Stream);
    // Also checks the loaded Size, so a value outside the allowed range fails the load here.
    CalculateSizes();
    PrepareDefaultExpression();
}

void TVDBFieldDef::SaveToStream(TVDBStream& Stream) const {
    TVDBMetaObjectDef::SaveToStream(Stream);
    SaveU8(Stream, BaseType, VDBError::FieldBaseTypeWrite);
    SaveU8(Stream, AdvancedType, VDBError::FieldAdvancedTypeWrite);
    SaveI32(Stream, Size, VDBError::FieldSizeWrite);
    if (IsBLOBType(BaseType)) {
        SaveU8(Stream, BlobCompressionAlgorithm, VDBError::FieldBlobAlgorithmWrite);
        SaveU8(Stream, BlobCompressionMode, VDBError::FieldBlobModeWrite);
        SaveI32(Stream, BlobBlockSize, VDBError::FieldBlobBlockSizeWrite);
    }
    SaveI64(Stream, AutoincIncrement, VDBError::FieldAutoincIncrementWrite);
    SaveI64(Stream, AutoincInitialValue, VDBError::FieldAutoincInitialWrite);
    SaveI64(Stream, AutoincMinValue, VDBError::FieldAutoincMinWrite);
    SaveI64(Stream, AutoincMaxValue, VDBError::FieldAutoincMaxWrite);
    // Written as 1 or 0; loading takes any non-zero byte as true.
    SaveU8(Stream, AutoincCycled ? 1 : 0, VDBError::FieldAutoincCycledWrite);
    DefaultValue.SaveToStream(Stream);
}

TVDBMetaObjectDef& TVDBFieldDefs::InternalAddCreated() {
    Changed();
    // Must create a TVDBFieldDef, because Add casts the result to it. The list owns the definition
    // through a pointer, so the returned reference stays valid when Defs grows.
    Defs.push_back(std::make_unique<TVDBFieldDef>());
    return *Defs.back();
}

bool TVDBFieldDefs::AssignInPlace(TVDBMetaObjectDef& Existing, const TVDBMetaObjectDef& From) {
    // Compares exact types, so a class derived from TVDBFieldDef is turned down too: Assign would
    // not copy members it adds. The cast below relies on this test.
    if (typeid(Existing) != typeid(TVDBFieldDef) || typeid(From) != typeid(TVDBFieldDef)) {
        return false;
    }
    auto& Def = static_cast<TVDBFieldDef&>(Existing);
    // The field number is the one member a copy does not take; a new
    // definition starts it at 0.
    Def.FieldNo = 0;
    Def.Assign(From);
    return true;
}

void TVDBFieldDefs::LoadFromStream(TVDBStream& Stream) {
    TVDBMetaObjectDefs::LoadFromStream(Stream);
    for (int32_t I = 0; I < LoadedCount; ++I) {
        auto Def = std::make_unique<TVDBFieldDef>();
        // Loaded in full before it joins the list, so a definition that fails to load is never
        // added.
        Def->LoadFromStream(Stream);
        AddDef(std::move(Def));
    }
}

void TVDBFieldDefs::SaveToStream(TVDBStream& Stream) const {
    TVDBMetaObjectDefs::SaveToStream(Stream);
    for (int32_t I = 0; I < GetCount(); ++I) GetDef(I).SaveToStream(Stream);
}

// For three fields with buffer sizes 4, 10 (a BLOB) and 4, the bitmap takes 1 byte. The buffer
// offsets become 1, 5 and 15, the stored offsets 1, 5 and 11, because the BLOB stores only 6
// bytes.
void TVDBFieldDefs::CalculateOffsets() {
    Changed();
    const int32_t Bitmap = NullBitmapSize(GetCount());
    int64_t BufferOffset = Bitmap;
    int64_t StoredOffset = Bitmap;
    for (int32_t I = 0; I < GetCount(); ++I) {
        TVDBFieldDef& Def = GetFieldDef(I);
        Def.BufferOffset = static_cast<int32_t>(BufferOffset);
        Def.StoredOffset = static_cast<int32_t>(StoredOffset);
        BufferOffset += Def.BufferSize;
        StoredOffset += Def.StoredSize;
        // Checked after each field, so the sum narrowed to 32 bits in the next round is at most
        // MaxRecordDataSize.
        if (BufferOffset > MaxRecordDataSize) RaiseRecordTooLarge(BufferOffset);
    }
}

// Sums the sizes without using the offsets, so it is right even before CalculateOffsets has run.
// An empty list gives 0, and bitmap 1 with sizes 4, 10 and 4 gives 19.
int32_t TVDBFieldDefs::GetRecordBufferSize() const {
    int64_t Size = NullBitmapSize(GetCount());
    for (int32_t I = 0; I < GetCount(); ++I) Size += GetFieldDef(I).BufferSize;
    if (Size > MaxRecordDataSize) RaiseRecordTooLarge(Size);
    return static_cast<int32_t>(Size);
}

int32_t TVDBFieldDefs::GetStoredRecordSize() const {
    // The same bitmap as in the buffer, followed by the stored sizes: 1 + 4 + 6 + 4 = 15 where the
    // buffer takes 19.
    int64_t Size = NullBitmapSize(GetCount());
    for (int32_t I = 0; I < GetCount(); ++I) Size += GetFieldDef(I).StoredSize;
    if (Size > MaxRecordDataSize) RaiseRecordTooLarge(Size);
    return static_cast<int32_t>(Size);
}
