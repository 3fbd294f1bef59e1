// Index definitions of a table and their list.
//
// An index has key columns (field name, direction, case handling and how
// many leading bytes of a longer value go into the key), flags for unique
// and primary, and the root page of its tree. Temporary indexes are built
// for one session's ordering or search and are never stored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/storage/table/expression_interface.h"
#include "db/storage/table/meta_object_defs.h"

class TVDBFieldDefs;

// The most key columns a stored index definition may declare.
inline constexpr int32_t MaxIndexColumns = 1024;

// An ordering by field names, as the dataset asks for one: per field its
// name, "ASC"/"DESC" (anything else: either) and "CASE"/"NO_CASE"
// (anything else: either). The three lists run in parallel.
struct TVDBFieldOrder {
    std::vector<std::string> FieldNames;
    std::vector<std::string> AscDesc;
    std::vector<std::string> Case;
};

class TVDBIndexColumn {
public:
    std::string FieldName;
    bool Descending = false;
    bool CaseInsensitive = false;
    int32_t MaxIndexedSize = 20;
};

class TVDBIndexDef : public TVDBMetaObjectDef {
public:
    // A new index definition has ObjectID 0 until one is assigned.
    TVDBIndexDef() { ObjectID = 0; }

    void Assign(const TVDBMetaObjectDef& Source) override;
    void LoadFromStream(TVDBStream& Stream) override;
    void SaveToStream(TVDBStream& Stream) const override;

    int32_t GetColumnCount() const { return static_cast<int32_t>(Columns.size()); }
    TVDBIndexColumn& GetColumn(int32_t Index) { return Columns.at(static_cast<size_t>(Index)); }
    const TVDBIndexColumn& GetColumn(int32_t Index) const {
        return Columns.at(static_cast<size_t>(Index));
    }
    // New columns have default members; surplus ones go.
    void SetColumnCount(int32_t Count);
    // One column per field name: Descending for "DESC", CaseInsensitive for
    // "NO_CASE", MaxIndexedSize 20. Lists of unequal length: 10278 / 10279.
    void SetColumns(const TVDBFieldOrder& Order);

    uint8_t IndexKind = 0;
    std::vector<TVDBIndexColumn> Columns;
    bool Unique = false;
    bool Primary = false;
    int32_t RootPage = -1;
    bool Temporary = false;
    int32_t OwnerSessionID = -1;
    int32_t BuildStamp = 0;
    uint8_t Reserved = 0;
};

class TVDBIndexDefs : public TVDBMetaObjectDefs, public TVDBScanIndexCatalog {
public:
    TVDBIndexDef& Add() { return static_cast<TVDBIndexDef&>(InternalAddCreated()); }
    // Hands the definitions over instead of copying them.
    void Swap(TVDBIndexDefs& Other) noexcept { SwapDefs(Other); }
    TVDBMetaObjectDef& InternalAddCreated() override;
    // Temporary definitions are neither counted nor written.
    void LoadFromStream(TVDBStream& Stream) override;
    void SaveToStream(TVDBStream& Stream) const override;

    TVDBIndexDef& GetIndexDef(int32_t Index) const {
        return static_cast<TVDBIndexDef&>(GetDef(Index));
    }
    // Replaces (and frees) the definition at Index.
    void SetIndexDef(int32_t Index, std::unique_ptr<TVDBIndexDef> Def) {
        SetDef(Index, std::move(Def));
    }
    TVDBIndexDef* GetIndexDefByName(std::string_view Name) const {
        return static_cast<TVDBIndexDef*>(GetDefByName(Name));
    }
    TVDBIndexDef* GetIndexDefByObjectID(int32_t ID) const {
        return static_cast<TVDBIndexDef*>(GetDefByObjectID(ID));
    }

    // The object ID of the first index whose leading columns serve Order
    // (temporary indexes of other sessions excluded), else -1.
    int32_t FindIndexForFields(const TVDBFieldOrder& Order, const TVDBFieldDefs& FieldDefs,
                               int32_t SessionID) const;
    bool IndexExistsForFields(const TVDBFieldOrder& Order, const TVDBFieldDefs& FieldDefs,
                              int32_t SessionID) const {
        return FindIndexForFields(Order, FieldDefs, SessionID) != -1;
    }

    // The scan planner's view.
    int32_t GetIndexCount() const override { return GetCount(); }
    const TVDBIndexDef& GetIndex(int32_t Position) const override { return GetIndexDef(Position); }
    const TVDBIndexDef* FindIndexByID(int32_t IndexID) const override {
        return GetIndexDefByObjectID(IndexID);
    }
    int32_t GetIndexColumnCount(const TVDBIndexDef& IndexDef) const override {
        return IndexDef.GetColumnCount();
    }

protected:
    const char* ClassName() const override { return "TVDBIndexDefs"; }
    bool AssignInPlace(TVDBMetaObjectDef& Existing, const TVDBMetaObjectDef& From) override;
};
