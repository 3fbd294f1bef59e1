// Field definitions of a table and their list.
//
// A field has an advanced (SQL) type and the base type it maps to, a
// declared size, its sizes and offsets in the two record layouts (record
// buffer and stored record, see record_image.h), a default value and the
// settings of BLOB compression and of an AUTOINC counter.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "db/foundation/containers/lookaside_blocks.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/storage/table/expression_interface.h"
#include "db/storage/table/meta_object_defs.h"

// Bytes of the null bitmap in front of both record layouts.
inline int32_t NullBitmapSize(int32_t FieldCount) {
    return FieldCount / 8 + (FieldCount % 8 != 0 ? 1 : 0);
}

// The largest declared size a field may have (characters or bytes): far
// beyond any record that fits a page, small enough that sizes never overflow.
inline constexpr int32_t MaxFieldDeclaredSize = 1 << 24;
// The largest record data part; a definition list beyond it is refused.
inline constexpr int64_t MaxRecordDataSize = 1 << 30;
// A BLOB field's reference in the stored record; the buffer holds 10 bytes.
inline constexpr int32_t StoredBlobReferenceSize = 6;

// Every opening copies a table's field definitions between its layers and
// every close frees them again: their blocks are kept for the next ones.
class TVDBFieldDef : public TVDBMetaObjectDef, public TLookasideAllocated<TVDBFieldDef> {
public:
    TVDBFieldDef();
    ~TVDBFieldDef() override;

    // Needs a TVDBFieldDef source. FieldNo is not copied.
    void Assign(const TVDBMetaObjectDef& Source) override;
    void LoadFromStream(TVDBStream& Stream) override;
    void SaveToStream(TVDBStream& Stream) const override;

    // 30007 for an advanced type without a base type.
    void SetDataType(uint8_t NewAdvancedType, int32_t NewSize);
    // BufferSize and StoredSize from BaseType and Size; a size outside
    // 0..MaxFieldDeclaredSize raises 30602.
    void CalculateSizes();
    // Parses DefaultValue when it is an expression (NOW, CURRENT_DATE).
    // Without the query language installed a text default raises 30600:
    // nobody can tell then whether it is a literal or an expression.
    void PrepareDefaultExpression();

    bool IsAutoinc() const;
    bool IsBlob() const { return IsBLOBType(BaseType); }

    uint8_t BaseType = 0;
    uint8_t AdvancedType = 0;
    int32_t Size = 0;
    int32_t StoredSize = 0;
    int32_t BufferSize = 0;
    int32_t StoredOffset = 0;
    int32_t BufferOffset = 0;
    int32_t FieldNo = 0;
    TVDBVariant DefaultValue;
    std::unique_ptr<TVDBExpression> DefaultExpression;
    uint8_t BlobCompressionAlgorithm = 0;
    uint8_t BlobCompressionMode = 0;
    int32_t BlobBlockSize = 102400;
    int64_t AutoincIncrement = 1;
    int64_t AutoincInitialValue = 0;
    int64_t AutoincMinValue = 0;
    int64_t AutoincMaxValue = INT64_MAX;
    bool AutoincCycled = false;
};

class TVDBFieldDefs : public TVDBMetaObjectDefs {
public:
    TVDBFieldDef& Add() { return static_cast<TVDBFieldDef&>(InternalAddCreated()); }
    // Hands the definitions over instead of copying them: each list ends
    // with the other's.
    void Swap(TVDBFieldDefs& Other) noexcept { SwapDefs(Other); }
    // Assign from a list known to hold no name twice (one that was itself
    // filled by Assign, as a table's list is): the names are not looked up.
    void AssignDistinct(const TVDBFieldDefs& Source) { CopyDefs(Source, false); }
    TVDBMetaObjectDef& InternalAddCreated() override;
    void LoadFromStream(TVDBStream& Stream) override;
    void SaveToStream(TVDBStream& Stream) const override;

    // Both offsets start behind the null bitmap and run without gaps;
    // 30602 when the record would exceed MaxRecordDataSize.
    virtual void CalculateOffsets();

    // Final, so that a field list's count is read inline where a reader
    // checks a field number for every field of every row.
    int32_t GetCount() const final { return TVDBMetaObjectDefs::GetCount(); }
    TVDBFieldDef& GetFieldDef(int32_t Index) const {
        return static_cast<TVDBFieldDef&>(GetDef(Index));
    }
    TVDBFieldDef* GetFieldDefByName(std::string_view Name) const {
        return static_cast<TVDBFieldDef*>(GetDefByName(Name));
    }
    TVDBFieldDef* GetFieldDefByObjectID(int32_t ID) const {
        return static_cast<TVDBFieldDef*>(GetDefByObjectID(ID));
    }
    // Null bitmap plus every BufferSize / every StoredSize.
    int32_t GetRecordBufferSize() const;
    int32_t GetStoredRecordSize() const;

protected:
    const char* ClassName() const override { return "TVDBFieldDefs"; }
    bool AssignInPlace(TVDBMetaObjectDef& Existing, const TVDBMetaObjectDef& From) override;
};
