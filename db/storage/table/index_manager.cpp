// The index manager: definitions, open indexes, key upkeep and temporary
// indexes.
#include "db/storage/table/index_manager.h"

#include <algorithm>
#include <limits>

#include "db/foundation/errors/exception.h"
#include "db/foundation/protection/random_name.h"
#include "db/storage/table/database_data.h"
#include "db/storage/table/record_navigation.h"
#include "db/storage/table/session.h"
#include "db/storage/table/table_data.h"
#include "db/storage/table/table_errors.h"
#include "platform/codepage/codepage.h"
#include "platform/scope/scope_exit.h"

TVDBBaseIndexManager::TVDBBaseIndexManager(TVDBTableData* TableData,
                                           TVDBPageManager* TemporaryPageManager,
                                           TIndexFactory IndexFactory)
    : TableData(TableData),
      PageManager(TableData != nullptr ? TableData->PageManager : nullptr),
      TemporaryPageManager(TemporaryPageManager),
      IndexFactory(std::move(IndexFactory)) {}

TVDBBaseIndexManager::~TVDBBaseIndexManager() {
    while (!OpenIndexes.empty()) OpenIndexes.pop_back();
}

void TVDBBaseIndexManager::LoadIndexDefs(TVDBStream& Stream) {
    TDefinitionsChange Change(*TableData);
    IndexDefs.LoadFromStream(Stream);
}

void TVDBBaseIndexManager::SaveIndexDefs(TVDBStream& Stream) const {
    IndexDefs.SaveToStream(Stream);
}

void TVDBBaseIndexManager::AssignIndexDefs(const TVDBIndexDefs& Defs) {
    TDefinitionsChange Change(*TableData);
    IndexDefs.Assign(Defs);
}

// A table without a separate store for temporary indexes (the memory and
// temporary databases' tables) keeps them among its own pages.
TVDBPageManager* TVDBBaseIndexManager::GetPageManagerForIndex(const TVDBIndex& Index) const {
    const bool Temporary = Index.IndexDef && Index.IndexDef->Temporary;
    return Temporary && TemporaryPageManager != nullptr ? TemporaryPageManager : PageManager;
}

bool TVDBBaseIndexManager::IndexExistsForFields(const TVDBFieldOrder& Order,
                                                const TVDBFieldDefs& FieldDefs,
                                                int32_t SessionID) const {
    return IndexDefs.IndexExistsForFields(Order, FieldDefs, SessionID);
}

int32_t TVDBBaseIndexManager::FindIndexForFields(const TVDBFieldOrder& Order,
                                                 const TVDBFieldDefs& FieldDefs,
                                                 int32_t SessionID) const {
    return IndexDefs.FindIndexForFields(Order, FieldDefs, SessionID);
}

int32_t TVDBBaseIndexManager::FindOrCreateIndex(TVDBCursor* Cursor, const TVDBFieldOrder& Order,
                                                bool& Created) {
    Created = false;
    const int32_t Found =
        FindIndexForFields(Order, Cursor->TableFieldDefs, Cursor->Session->SessionID);
    if (Found != -1) return Found;
    Created = true;
    return CreateTemporaryIndex(Cursor, Order);
}

int32_t TVDBBaseIndexManager::ChangeCounter() const {
    return TableData->RecordManager ? TableData->RecordManager->ChangeCounter : 0;
}

int32_t TVDBBaseIndexManager::CreateTemporaryIndex(TVDBCursor* Cursor,
                                                   const TVDBFieldOrder& Order) {
    TVDBIndexDef Def;
    do {
        Def.Name = MakeRandomName("TEMPORARY_INDEX_");
    } while (IndexDefs.IndexOfName(Def.Name) >= 0);
    Def.Temporary = true;
    Def.IndexKind = 0;
    Def.SetColumns(Order);
    Def.OwnerSessionID = Cursor->Session->SessionID;
    Def.BuildStamp = ChangeCounter();
    return AddIndex(Cursor, Def);
}

int32_t TVDBBaseIndexManager::AddIndex(TVDBCursor* Cursor, TVDBIndexDef& IndexDef) {
    TDefinitionsChange Change(*TableData);
    IndexDef.ObjectID = TableData->DatabaseData->GetNextObjectID();
    IndexDefs.Add().Assign(IndexDef);
    CreateIndexFromDef(Cursor, IndexDef);
    return IndexDef.ObjectID;
}

void TVDBBaseIndexManager::CreateAllIndexes(TVDBCursor* Cursor) {
    for (int32_t I = 0; I < IndexDefs.GetCount(); ++I) {
        CreateIndexFromDef(Cursor, IndexDefs.GetIndexDef(I));
    }
}

void TVDBBaseIndexManager::CreateIndexFromDef(TVDBCursor* Cursor, TVDBIndexDef& IndexDef) {
    const int32_t ID = IndexDef.ObjectID;
    TScopeFail Forget([&] {
        const int32_t Position = IndexDefs.IndexOfObjectID(ID);
        if (Position >= 0) IndexDefs.Delete(Position);
    });
    std::unique_ptr<TVDBIndex> Index = IndexFactory(this);
    Index->CreateIndex(Cursor, IndexDef);
    if (TVDBIndexDef* Stored = IndexDefs.GetIndexDefByObjectID(ID); Stored != &IndexDef) {
        if (Stored != nullptr) Stored->Assign(IndexDef);
    }
}

TVDBIndex& TVDBBaseIndexManager::GetIndex(int32_t ObjectID) {
    if (TVDBIndex* Open = FindOpenIndex(ObjectID)) return *Open;
    return OpenIndex(ObjectID);
}

TVDBIndex& TVDBBaseIndexManager::OpenIndex(int32_t ObjectID) {
    const TVDBIndexDef* Def = IndexDefs.GetIndexDefByObjectID(ObjectID);
    if (Def == nullptr) throw EVDBException(VDBError::IndexNotFound, "Index not found");
    std::unique_ptr<TVDBIndex> Index = IndexFactory(this);
    Index->OpenIndex(*Def);
    OpenIndexes.push_back(std::move(Index));
    return *OpenIndexes.back();
}

TVDBIndex* TVDBBaseIndexManager::FindOpenIndex(int32_t ObjectID) const {
    for (const auto& Index : OpenIndexes) {
        if (Index->IndexDef && Index->IndexDef->ObjectID == ObjectID) return Index.get();
    }
    return nullptr;
}

void TVDBBaseIndexManager::CloseIndex(int32_t ObjectID) {
    std::erase_if(OpenIndexes, [ObjectID](const auto& Index) {
        return Index->IndexDef && Index->IndexDef->ObjectID == ObjectID;
    });
}

void TVDBBaseIndexManager::DropIndex(int32_t SessionID, int32_t ObjectID) {
    TDefinitionsChange Change(*TableData);
    GetIndex(ObjectID).DropIndex(SessionID);
    CloseIndex(ObjectID);
    const int32_t Position = IndexDefs.IndexOfObjectID(ObjectID);
    if (Position >= 0) IndexDefs.Delete(Position);
}

void TVDBBaseIndexManager::EmptyIndex(int32_t SessionID, int32_t ObjectID) {
    GetIndex(ObjectID).EmptyIndex(SessionID);
    CloseIndex(ObjectID);
}

void TVDBBaseIndexManager::EmptyAllIndexes(int32_t SessionID) {
    for (int32_t I = 0; I < IndexDefs.GetCount(); ++I) {
        EmptyIndex(SessionID, IndexDefs.GetIndexDef(I).ObjectID);
    }
}

void TVDBBaseIndexManager::RenameFieldInIndexes(const std::string& OldName,
                                                const std::string& NewName) {
    TDefinitionsChange Change(*TableData);
    const std::string Old = Cp1252LowerCase(OldName);
    for (int32_t I = 0; I < IndexDefs.GetCount(); ++I) {
        for (TVDBIndexColumn& Column : IndexDefs.GetIndexDef(I).Columns) {
            if (Cp1252LowerCase(Column.FieldName) == Old) Column.FieldName = NewName;
        }
    }
}

void TVDBBaseIndexManager::NavigateByIndex(int32_t SessionID, TVDBRecordNavigation& Navigation,
                                           int32_t ChangeStamp,
                                           TVDBIndexPositionCache* PositionCache) {
    TVDBIndex& Index = GetIndex(Navigation.IndexObjectID);
    if (Navigation.AtBOF || Navigation.AtEOF) {
        Index.GetRecord(SessionID, Navigation, ChangeStamp, PositionCache);
        return;
    }
    // The step goes on from the current record as stored, read into the
    // buffer; one that has gone is passed by its key. A position the
    // cursor took in this index while the table's change stamp has not
    // moved since (no insert, update or delete by anyone) proves the record
    // still there as it was: the step goes on from that position, and the
    // record is read only when the step finds no other.
    TVDBRecordNavigation Current = Navigation;
    Current.GetMode = GetModeCurrent;
    if (Index.HoldsPosition(Navigation, ChangeStamp, PositionCache)) {
        Index.GetRecord(SessionID, Navigation, ChangeStamp, PositionCache);
        if (Navigation.Result == GetResultBOF || Navigation.Result == GetResultEOF) {
            TableData->RecordManager->GetRecord(SessionID, Current);
        }
        return;
    }
    // Once the table changed, the record ID may name another record by
    // now (the walk's was deleted and a new one put into its place): the
    // step goes on past the entry (key, record ID) the position stood on,
    // as the cache kept it.
    if (Index.StepPastKeptPosition(SessionID, Navigation, ChangeStamp, PositionCache)) {
        if (Navigation.Result == GetResultBOF || Navigation.Result == GetResultEOF) {
            TableData->RecordManager->GetRecord(SessionID, Current);
        }
        return;
    }
    // Without that position the record is read again. Gone, or with
    // another key than the walk's own read of it gave (the kept image: a new
    // record put into its place, or its key changed), it is passed by the
    // entry the walk stood on, not from what the record ID names by now.
    TableData->RecordManager->GetRecord(SessionID, Current);
    if (Current.Result == GetResultError ||
        (Navigation.KeptImage != nullptr &&
         Index.CompareRecordKeys(Current.RecordBuffer, Navigation.KeptImage,
                                 std::numeric_limits<int32_t>::max()) != 0)) {
        Index.SeekKey(SessionID, Navigation, ChangeStamp, PositionCache);
        if (Current.Result != GetResultError &&
            (Navigation.Result == GetResultBOF || Navigation.Result == GetResultEOF)) {
            TableData->RecordManager->GetRecord(SessionID, Current);
        }
        return;
    }
    Index.GetRecord(SessionID, Navigation, ChangeStamp, PositionCache);
}

void TVDBBaseIndexManager::TakeRootPage(TVDBIndex& Index, TVDBIndexDef& Stored) {
    if (Index.IndexDef && Index.IndexDef->RootPage != Stored.RootPage) {
        Stored.RootPage = Index.IndexDef->RootPage;
    }
}

void TVDBBaseIndexManager::InsertKeys(TVDBCursor* Cursor) {
    for (int32_t I = 0; I < IndexDefs.GetCount(); ++I) {
        TVDBIndexDef& Def = IndexDefs.GetIndexDef(I);
        TVDBIndex& Index = GetIndex(Def.ObjectID);
        Index.InsertKey(Cursor);
        ++Def.BuildStamp;
        TakeRootPage(Index, Def);
    }
}

void TVDBBaseIndexManager::UpdateKeys(TVDBCursor* Cursor, bool BeforeWrite) {
    for (int32_t I = 0; I < IndexDefs.GetCount(); ++I) {
        TVDBIndexDef& Def = IndexDefs.GetIndexDef(I);
        TVDBIndex& Index = GetIndex(Def.ObjectID);
        Index.UpdateKey(Cursor, BeforeWrite);
        if (!BeforeWrite) ++Def.BuildStamp;
        TakeRootPage(Index, Def);
    }
}

void TVDBBaseIndexManager::DeleteKeys(TVDBCursor* Cursor) {
    TVDBRecordNavigation Current;
    Current.GetMode = GetModeCurrent;
    Current.RecordID = Cursor->RecordID;
    Current.RecordBuffer = Cursor->RecordBuffer;
    TableData->RecordManager->GetRecord(Cursor->Session->SessionID, Current);
    if (Current.Result == GetResultError) return;
    for (int32_t I = 0; I < IndexDefs.GetCount(); ++I) {
        TVDBIndexDef& Def = IndexDefs.GetIndexDef(I);
        TVDBIndex& Index = GetIndex(Def.ObjectID);
        Index.DeleteKey(Cursor);
        ++Def.BuildStamp;
        TakeRootPage(Index, Def);
    }
}

void TVDBBaseIndexManager::RebuildTemporaryIndexes(TVDBCursor* Cursor, bool& Rebuilt) {
    Rebuilt = false;
    if (Rebuilding) return;
    Rebuilding = true;
    TScopeExit Done([this] { Rebuilding = false; });
    for (int32_t I = 0; I < IndexDefs.GetCount(); ++I) {
        TVDBIndexDef& Def = IndexDefs.GetIndexDef(I);
        if (!Def.Temporary || Def.BuildStamp == ChangeCounter()) continue;
        GetIndex(Def.ObjectID).RebuildIndex(Cursor);
        Def.BuildStamp = ChangeCounter();
        Rebuilt = true;
    }
}
