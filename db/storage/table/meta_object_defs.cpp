// Definitions' common head and the owning list.
#include "db/storage/table/meta_object_defs.h"

#include <atomic>

#include "db/foundation/errors/exception.h"
#include "db/storage/table/definition_stream.h"
#include "db/storage/table/table_errors.h"
#include "platform/codepage/codepage.h"
#include "platform/codepage/same_text_index.h"
#include "platform/scope/scope_exit.h"

bool SameObjectName(std::string_view A, std::string_view B) {
    return Cp1252SameText(A, B);
}

void TVDBMetaObjectDef::Assign(const TVDBMetaObjectDef& Source) {
    if (&Source == this) return;
    Name = Source.Name;
    ObjectID = Source.ObjectID;
    Caption = Source.Caption;
    Tag = Source.Tag;
}

void TVDBMetaObjectDef::LoadFromStream(TVDBStream& Stream) {
    Name = LoadShortName(Stream, {VDBError::DefNameLengthRead, VDBError::DefNameRead});
    ObjectID = LoadI32(Stream, VDBError::DefObjectIDRead);
}

void TVDBMetaObjectDef::SaveToStream(TVDBStream& Stream) const {
    SaveShortName(Stream, Name, {VDBError::DefNameLengthWrite, VDBError::DefNameWrite});
    SaveI32(Stream, ObjectID, VDBError::DefObjectIDWrite);
}

uint64_t TVDBMetaObjectDefs::NextStamp() noexcept {
    // Lists live in every thread's sessions; a stamp is never given twice.
    static std::atomic<uint64_t> Last{0};
    return Last.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t TVDBMetaObjectDefs::AddDef(std::unique_ptr<TVDBMetaObjectDef> Def) {
    Changed();
    Defs.push_back(std::move(Def));
    return GetCount() - 1;
}

TVDBMetaObjectDef& TVDBMetaObjectDefs::InternalAddCreated() {
    throw EVDBException::CreateFmt(VDBError::DefsMethodNotOverridden,
                                   "The method '%s' not overrided in class '%s'",
                                   "InternalAddCreated", ClassName());
}

void TVDBMetaObjectDefs::LoadFromStream(TVDBStream& Stream) {
    Clear();
    Changed();
    LoadedCount = LoadCount(Stream, VDBError::DefsCountRead, MaxStoredDefs);
}

void TVDBMetaObjectDefs::SaveToStream(TVDBStream& Stream) const {
    SaveI32(Stream, GetCount(), VDBError::DefsCountWrite);
}

void TVDBMetaObjectDefs::Assign(const TVDBMetaObjectDefs& Source) {
    CopyDefs(Source, true);
}

void TVDBMetaObjectDefs::CopyDefs(const TVDBMetaObjectDefs& Source, bool CheckNames) {
    if (&Source == this) return;
    Changed();
    const int32_t Count = Source.GetCount();
    if (GetCount() > Count) Defs.resize(static_cast<size_t>(Count));
    Defs.reserve(static_cast<size_t>(Count));
    // The names copied so far, for the check of each new one: a list of
    // thousands of fields is checked in one pass, not in a pass per name.
    TSameTextIndex Copied;
    if (CheckNames) Copied.Reserve(static_cast<size_t>(Count));
    // A definition that could not take the source's values goes: the list
    // holds the ones copied before it. One guard for the loop, which reads
    // the index it stopped at (a guard per definition cost more than the
    // copy of a short one).
    int32_t I = 0;
    TScopeFail Cut([&] {
        if (static_cast<size_t>(I) < Defs.size()) Defs.resize(static_cast<size_t>(I));
    });
    for (; I < Count; ++I) {
        const TVDBMetaObjectDef& From = Source.GetDef(I);
        if (CheckNames && !Copied.Add(From.Name, I)) {
            Defs.resize(static_cast<size_t>(I));
            throw EVDBException::CreateFmt(VDBError::DefsDuplicateName, "Duplicate field name %s",
                                           From.Name);
        }
        if (I < GetCount()) {
            if (AssignInPlace(*Defs[static_cast<size_t>(I)], From)) continue;
            Defs.resize(static_cast<size_t>(I));
        }
        InternalAddCreated().Assign(From);
    }
}

bool TVDBMetaObjectDefs::AssignInPlace(TVDBMetaObjectDef&, const TVDBMetaObjectDef&) {
    return false;
}

int32_t TVDBMetaObjectDefs::IndexOfNameBefore(std::string_view Name, int32_t Count) const {
    // Names of another length never match: no call into the comparison
    // for them (an opening and binding look names up dozens of times).
    for (int32_t I = 0; I < Count && I < GetCount(); ++I) {
        const std::string& Listed = Defs[static_cast<size_t>(I)]->Name;
        if (Listed.size() == Name.size() && SameObjectName(Listed, Name)) return I;
    }
    return -1;
}

void TVDBMetaObjectDefs::Delete(int32_t Index) {
    Changed();
    Defs.erase(Defs.begin() + static_cast<ptrdiff_t>(Index));
}

void TVDBMetaObjectDefs::Insert(int32_t Index, std::unique_ptr<TVDBMetaObjectDef> Def) {
    Changed();
    Defs.insert(Defs.begin() + static_cast<ptrdiff_t>(Index), std::move(Def));
}

void TVDBMetaObjectDefs::Move(int32_t CurIndex, int32_t NewIndex) {
    if (CurIndex == NewIndex) return;
    Changed();
    auto Def = std::move(Defs.at(static_cast<size_t>(CurIndex)));
    Defs.erase(Defs.begin() + static_cast<ptrdiff_t>(CurIndex));
    Defs.insert(Defs.begin() + static_cast<ptrdiff_t>(NewIndex), std::move(Def));
}

void TVDBMetaObjectDefs::Clear() {
    Changed();
    Defs.clear();
}

void TVDBMetaObjectDefs::SetDef(int32_t Index, std::unique_ptr<TVDBMetaObjectDef> Def) {
    Changed();
    Defs.at(static_cast<size_t>(Index)) = std::move(Def);
}

int32_t TVDBMetaObjectDefs::IndexOfName(std::string_view Name) const {
    return IndexOfNameBefore(Name, GetCount());
}

TVDBMetaObjectDef* TVDBMetaObjectDefs::GetDefByName(std::string_view Name) const {
    const int32_t I = IndexOfName(Name);
    return I < 0 ? nullptr : Defs[static_cast<size_t>(I)].get();
}

int32_t TVDBMetaObjectDefs::IndexOfObjectID(int32_t ObjectID) const {
    for (int32_t I = 0; I < GetCount(); ++I) {
        if (Defs[static_cast<size_t>(I)]->ObjectID == ObjectID) return I;
    }
    return -1;
}

TVDBMetaObjectDef* TVDBMetaObjectDefs::GetDefByObjectID(int32_t ObjectID) const {
    const int32_t I = IndexOfObjectID(ObjectID);
    return I < 0 ? nullptr : Defs[static_cast<size_t>(I)].get();
}
