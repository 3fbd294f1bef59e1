// The extended field and index definitions: a table's structure with every
// engine setting (field IDs, defaults, check bounds, AUTOINC sequences,
// BLOB compression, per-column index options), between the dataset
// framework's TFieldDefs / TIndexDefs and the engine's own definitions
// (definition_conversions.h moves a structure between the three forms).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/foundation/containers/lookaside_blocks.h"
#include "db/foundation/values/vdb_variant.h"
#include "platform/dataset/field_defs.h"

class TDataSet;

namespace VDBError {
inline constexpr int32_t AdvFieldNotFound = 30349;
}  // namespace VDBError

// Made and freed at every opening of a dataset, as the engine's field
// definitions are: their blocks are kept for the next ones.
class TVDBAdvFieldDef : public TLookasideAllocated<TVDBAdvFieldDef> {
public:
    // Every value, the three variants as deep copies.
    void Assign(const TVDBAdvFieldDef& Source);

    std::string Name;
    int32_t FieldID = -1;
    uint8_t DataType = 0;  // the engine's advanced type
    bool Required = false;
    int32_t Size = 0;
    TVDBVariant DefaultValue;
    TVDBVariant MinValue;  // the check constraint's bounds
    TVDBVariant MaxValue;
    int64_t AutoincIncrement = 1;
    int64_t AutoincInitialValue = 0;
    int64_t AutoincMinValue = 0;
    int64_t AutoincMaxValue = INT64_MAX;
    bool AutoincCycled = false;
    uint8_t BlobCompressionAlgorithm = 0;
    uint8_t BlobCompressionMode = 0;
    int32_t BlobBlockSize = 102400;
};

class TVDBAdvFieldDefs {
public:
    int32_t GetCount() const { return static_cast<int32_t>(Items.size()); }
    TVDBAdvFieldDef& GetItem(int32_t Index) const { return *Items.at(static_cast<size_t>(Index)); }
    TVDBAdvFieldDef& AddFieldDef();
    // Keeps the first Count definitions as they are, dropping the rest or
    // appending new ones: a conversion that writes every member serves
    // itself from the list's definitions instead of freeing and making them.
    void Resize(int32_t Count);
    // Names compare ignoring case; 30349 when none has the name.
    void DeleteByName(const std::string& Name);
    TVDBAdvFieldDef* FindByName(const std::string& Name) const;
    void Clear() { Items.clear(); }
    void Swap(TVDBAdvFieldDefs& Other) noexcept { Items.swap(Other.Items); }
    void Assign(const TVDBAdvFieldDefs& Source);

private:
    std::vector<std::unique_ptr<TVDBAdvFieldDef>> Items;
};

class TVDBAdvIndexDef {
public:
    void Assign(const TVDBAdvIndexDef& Source) { *this = Source; }

    std::string Name;
    std::string Fields;         // key fields, ";"-separated
    std::string DescFields;     // the descending ones
    std::string CaseInsFields;  // the case-insensitive ones
    TIndexOptions Options = 0;
    std::string MaxIndexedSizes;  // per key column, ";"-separated
    bool Temporary = false;       // made by the engine for a sort or search
};

class TVDBAdvIndexDefs {
public:
    explicit TVDBAdvIndexDefs(TDataSet* DataSet = nullptr) : DataSet(DataSet) {}

    int32_t GetCount() const { return static_cast<int32_t>(Items.size()); }
    TVDBAdvIndexDef& GetItem(int32_t Index) const { return *Items.at(static_cast<size_t>(Index)); }
    TVDBAdvIndexDef& AddIndexDef();
    void Clear() { Items.clear(); }
    // Exchanges the definitions; each list keeps its dataset.
    void Swap(TVDBAdvIndexDefs& Other) noexcept { Items.swap(Other.Items); }
    // With SkipTemporary, indexes the engine made (temporary, or named with
    // "TEMPORARY" in any letter case) are left out.
    void Assign(const TVDBAdvIndexDefs& Source, bool SkipTemporary);

    TDataSet* DataSet;

private:
    std::vector<std::unique_ptr<TVDBAdvIndexDef>> Items;
};
