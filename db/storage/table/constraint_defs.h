// Constraint definitions of a table and their list.
//
// Kinds: 0 primary key, 2 unique, 3 not null, 4 check (a minimum and a
// maximum, Null meaning no bound). Kind 1 and kinds above 4 exist in no
// class; every place that dispatches on the kind refuses them. A key
// constraint names its index as target, the others their field.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/foundation/values/vdb_variant.h"
#include "db/storage/table/meta_object_defs.h"

inline constexpr uint8_t ConstraintPrimaryKey = 0;
inline constexpr uint8_t ConstraintUnique = 2;
inline constexpr uint8_t ConstraintNotNull = 3;
inline constexpr uint8_t ConstraintCheck = 4;

bool IsKnownConstraintKind(uint8_t Kind);

class TVDBConstraintDef : public TVDBMetaObjectDef {
public:
    explicit TVDBConstraintDef(uint8_t Kind) : ConstraintKind(Kind) {}

    // Needs a TVDBConstraintDef source; copies the kind and the three
    // name/ID pairs.
    void Assign(const TVDBMetaObjectDef& Source) override;

    uint8_t ConstraintKind;
    // Always empty and 0 in this system; stored and copied.
    std::string ReservedName;
    int32_t ReservedObjectID = 0;
    // The owning table, set when a list is installed in a table.
    std::string TableName;
    int32_t TableObjectID = 0;
    // The constrained field (not null, check) or key index (primary, unique).
    std::string TargetName;
    int32_t TargetObjectID = 0;
};

class TVDBConstraintDefNotNull : public TVDBConstraintDef {
public:
    TVDBConstraintDefNotNull() : TVDBConstraintDef(ConstraintNotNull) { ObjectID = 0; }
    void LoadFromStream(TVDBStream& Stream) override;
    void SaveToStream(TVDBStream& Stream) const override;
};

class TVDBConstraintDefCheck : public TVDBConstraintDef {
public:
    TVDBConstraintDefCheck() : TVDBConstraintDef(ConstraintCheck) { ObjectID = 0; }
    void Assign(const TVDBMetaObjectDef& Source) override;
    void LoadFromStream(TVDBStream& Stream) override;
    void SaveToStream(TVDBStream& Stream) const override;

    TVDBVariant MinValue;
    TVDBVariant MaxValue;
};

struct TVDBConstraintKeyColumn {
    std::string FieldName;
    int32_t FieldObjectID = 0;
};

class TVDBConstraintDefUnique : public TVDBConstraintDef {
public:
    TVDBConstraintDefUnique() : TVDBConstraintDef(ConstraintUnique) {}
    void Assign(const TVDBMetaObjectDef& Source) override;
    void LoadFromStream(TVDBStream& Stream) override;
    void SaveToStream(TVDBStream& Stream) const override;

    std::vector<TVDBConstraintKeyColumn> KeyColumns;

protected:
    explicit TVDBConstraintDefUnique(uint8_t Kind) : TVDBConstraintDef(Kind) {}
};

class TVDBConstraintDefPrimary : public TVDBConstraintDefUnique {
public:
    TVDBConstraintDefPrimary() : TVDBConstraintDefUnique(ConstraintPrimaryKey) {}
};

// A new, empty constraint of Kind; nil for a kind no class has.
std::unique_ptr<TVDBConstraintDef> CreateConstraintDef(uint8_t Kind);

class TVDBConstraintDefs : public TVDBMetaObjectDefs {
public:
    // Each constraint is preceded by its kind byte; an unknown kind on
    // reading raises 30316.
    void LoadFromStream(TVDBStream& Stream) override;
    void SaveToStream(TVDBStream& Stream) const override;
    // Copies kind by kind; an unknown kind raises 30035.
    void Assign(const TVDBMetaObjectDefs& Source) override;
    // Hands the definitions over instead of copying them.
    void Swap(TVDBConstraintDefs& Other) noexcept { SwapDefs(Other); }

    TVDBConstraintDefNotNull& AddNotNull() { return AddOf<TVDBConstraintDefNotNull>(); }
    TVDBConstraintDefCheck& AddCheck() { return AddOf<TVDBConstraintDefCheck>(); }
    TVDBConstraintDefUnique& AddUnique() { return AddOf<TVDBConstraintDefUnique>(); }
    TVDBConstraintDefPrimary& AddPrimaryKey() { return AddOf<TVDBConstraintDefPrimary>(); }

    TVDBConstraintDef& GetConstraintDef(int32_t Index) const {
        return static_cast<TVDBConstraintDef&>(GetDef(Index));
    }

protected:
    const char* ClassName() const override { return "TVDBConstraintDefs"; }

private:
    template <class T>
    T& AddOf() {
        auto Def = std::make_unique<T>();
        T& Result = *Def;
        AddDef(std::move(Def));
        return Result;
    }
};
