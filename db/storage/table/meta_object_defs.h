// The base of every table definition (field, index, constraint) and of
// their owning lists.
//
// A definition has a name and an object ID from the database's counter. A
// list keeps its definitions in insertion order and owns them; names are
// compared with the CP1252 upper-case table, so "Name" and "NAME" clash.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

class TVDBStream;

// Names of tables, fields, indexes and constraints compare without regard
// to letter case (CP1252 upper-case folding).
bool SameObjectName(std::string_view A, std::string_view B);

class TVDBMetaObjectDef {
public:
    TVDBMetaObjectDef() = default;
    virtual ~TVDBMetaObjectDef() = default;
    TVDBMetaObjectDef(const TVDBMetaObjectDef&) = delete;
    TVDBMetaObjectDef& operator=(const TVDBMetaObjectDef&) = delete;

    // Copies Name, ObjectID and the two unstored members.
    virtual void Assign(const TVDBMetaObjectDef& Source);
    // The common head: u8 name length, the name, i32 ObjectID.
    virtual void LoadFromStream(TVDBStream& Stream);
    virtual void SaveToStream(TVDBStream& Stream) const;

    std::string Name;
    int32_t ObjectID = -1;
    // Copied by Assign, never stored, used by nobody in the engine.
    std::string Caption;
    int32_t Tag = -1;
};

// Source as a Def: a source of exactly that class takes the cheap static
// cast; any other goes through dynamic_cast, which raises std::bad_cast for
// a definition of another kind.
template <class Def>
const Def& DefinitionAs(const TVDBMetaObjectDef& Source) {
    if (typeid(Source) == typeid(Def)) return static_cast<const Def&>(Source);
    return dynamic_cast<const Def&>(Source);
}

class TVDBMetaObjectDefs {
public:
    TVDBMetaObjectDefs() = default;
    virtual ~TVDBMetaObjectDefs() = default;
    TVDBMetaObjectDefs(const TVDBMetaObjectDefs&) = delete;
    TVDBMetaObjectDefs& operator=(const TVDBMetaObjectDefs&) = delete;

    virtual int32_t GetCount() const { return static_cast<int32_t>(Defs.size()); }
    // A number no other list and no earlier state of this one had, for a
    // reader that keeps what it worked out from the list and compares the
    // stamp instead of the definitions. Every change of the definitions
    // through the list (adding, removing, moving, copying over, loading,
    // swapping, working out offsets) drops the stamp; TakeStamp gives a new
    // one on its first call after a change, CurrentStamp the one given
    // since the last change, or 0. Changes made to a definition through the
    // reference GetDef gives are not seen: the lists of an open cursor are
    // only changed as lists.
    uint64_t CurrentStamp() const { return Stamp; }
    uint64_t TakeStamp() {
        if (Stamp == 0) Stamp = NextStamp();
        return Stamp;
    }
    // Takes ownership; returns the new position.
    virtual int32_t AddDef(std::unique_ptr<TVDBMetaObjectDef> Def);
    // A new definition of the list's kind, appended; the base list has no
    // kind and raises 30339.
    virtual TVDBMetaObjectDef& InternalAddCreated();
    // Clears the list and reads the i32 count (the definitions follow in
    // the subclasses).
    virtual void LoadFromStream(TVDBStream& Stream);
    virtual void SaveToStream(TVDBStream& Stream) const;
    // Clears, then copies every source definition; 10424 at a second
    // definition of one name, keeping the ones copied before it.
    virtual void Assign(const TVDBMetaObjectDefs& Source);
    virtual void Delete(int32_t Index);
    virtual void Insert(int32_t Index, std::unique_ptr<TVDBMetaObjectDef> Def);
    virtual void Move(int32_t CurIndex, int32_t NewIndex);
    virtual void Clear();

    TVDBMetaObjectDef& GetDef(int32_t Index) const { return *Defs.at(static_cast<size_t>(Index)); }
    // Replaces (and frees) the definition at Index.
    void SetDef(int32_t Index, std::unique_ptr<TVDBMetaObjectDef> Def);
    int32_t IndexOfName(std::string_view Name) const;
    TVDBMetaObjectDef* GetDefByName(std::string_view Name) const;
    int32_t IndexOfObjectID(int32_t ObjectID) const;
    TVDBMetaObjectDef* GetDefByObjectID(int32_t ObjectID) const;

protected:
    // Refuses a count over the stream's structural limit.
    static constexpr int32_t MaxStoredDefs = 65535;
    // The list's class name for the 30339 message.
    virtual const char* ClassName() const { return "TVDBMetaObjectDefs"; }
    // Makes Existing, a definition of this list, a copy of From as a fresh
    // definition of the list's kind would become; false, with Existing
    // untouched, where the kinds differ and a new definition is needed.
    // Assign uses it so that a list copied again between the layers keeps
    // its definitions instead of freeing and allocating every one.
    virtual bool AssignInPlace(TVDBMetaObjectDef& Existing, const TVDBMetaObjectDef& From);
    // The index of Name among the first Count definitions, or -1.
    int32_t IndexOfNameBefore(std::string_view Name, int32_t Count) const;
    // Assign's copy; CheckNames false leaves out the look-up of each name
    // among the ones copied before it, for a source known to hold no name
    // twice.
    void CopyDefs(const TVDBMetaObjectDefs& Source, bool CheckNames);
    // Exchanges the definitions of two lists; the subclasses offer it for
    // lists of their own kind only.
    void SwapDefs(TVDBMetaObjectDefs& Other) noexcept {
        Defs.swap(Other.Defs);
        Changed();
        Other.Changed();
    }
    // Called by every change of the list; a stamp is only taken where a
    // reader asks for one, not on every change of every list.
    void Changed() noexcept { Stamp = 0; }

    std::vector<std::unique_ptr<TVDBMetaObjectDef>> Defs;
    // The count the last LoadFromStream read.
    int32_t LoadedCount = 0;

private:
    static uint64_t NextStamp() noexcept;
    uint64_t Stamp = 0;
};
