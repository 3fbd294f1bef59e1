// A table of a database file: its managers and internal files, the
// metadata and the table header, opening and closing, structure changes.
#include "db/storage/databases/disk_table_data.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/streams/memory_stream.h"
#include "db/storage/btree/record_index.h"
#include "db/storage/databases/database_errors.h"
#include "db/storage/databases/disk_database_data.h"
#include "db/storage/databases/disk_table_scopes.h"
#include "db/storage/databases/process_table_data.h"
#include "db/storage/databases/replaced_index_pages.h"
#include "db/storage/databases/temporary_page_manager.h"
#include "db/storage/pages/database_format.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/records/disk_blob_manager.h"
#include "db/storage/records/disk_record_manager.h"
#include "db/storage/system/internal_file.h"
#include "db/storage/system/table_locks.h"
#include "db/storage/table/constraint_manager.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/session.h"
#include "db/storage/table/table_errors.h"
#include "platform/scope/scope_exit.h"

namespace {

// The metadata file is read whole into memory: a size beyond this is a
// damaged file, not a table.
constexpr int32_t MaxMetadataSize = 64 * 1024 * 1024;
constexpr uint8_t MetadataCompressionMode = 1;
constexpr uint8_t MetadataAlgorithm = 1;

// Restores a cursor flag when the scope ends.
class TKeptFlag {
public:
    TKeptFlag(bool& Flag, bool Value) : Flag(Flag), Old(Flag) { Flag = Value; }
    ~TKeptFlag() { Flag = Old; }
    TKeptFlag(const TKeptFlag&) = delete;
    TKeptFlag& operator=(const TKeptFlag&) = delete;

private:
    bool& Flag;
    bool Old;
};

}  // namespace

TVDBDiskTableData::TVDBDiskTableData(TVDBDiskDatabaseData* Database, const std::string& TableName)
    : TVDBTableData(Database, TableName), DiskDatabase(Database) {
    PageManager = Database->PageManager;
    Kind = TVDBTableKind::Disk;
}

TVDBDiskTableData::~TVDBDiskTableData() {
    DiskDatabase->ForgetKeptTable(this);
    FreeManagers();
    FreeInternalFiles();
}

bool TVDBDiskTableData::IsMultiUser() const {
    return DiskDatabase->MultiUser != 0;
}

TVDBDiskPageManager& TVDBDiskTableData::DiskPages() const {
    TVDBDiskPageManager* Pages = DiskDatabase->GetDiskPageManager();
    if (Pages == nullptr)
        throw EVDBException(VDBError::DiskRefreshNoHeaderFile, VDBMsg::PointerIsNil);
    return *Pages;
}

TVDBDiskRecordManager& TVDBDiskTableData::Records() const {
    return static_cast<TVDBDiskRecordManager&>(*RecordManager);
}

TVDBDiskBlobManager& TVDBDiskTableData::Blobs() const {
    if (!BlobManager) throw EVDBException(VDBError::DiskInsertNoManager, VDBMsg::NilPointer);
    return *BlobManager;
}

void TVDBDiskTableData::CreateBlobManager() {
    BlobManager.reset();
    BlobManager =
        std::make_unique<TVDBDiskBlobManager>(PageManager, FieldManager.get(), &Records());
}

// --- Managers and internal files -------------------------------------------

void TVDBDiskTableData::CreateRecordManager() {
    RecordManager.reset();
    auto Manager =
        std::make_unique<TVDBDiskRecordManager>(PageManager, TableID, FieldManager.get());
    Manager->InitLayout(GetRecordDataSize(), GetStoredRecordSize(),
                        FieldManager->FieldDefs.GetCount());
    RecordManager = std::move(Manager);
    HeaderImage.assign(static_cast<size_t>(32 * FieldManager->FieldDefs.GetCount() + 32), 0);
}

void TVDBDiskTableData::SetFieldDefs(TVDBFieldDefs& Defs) {
    DefinitionsAsLoaded = false;
    MoveDefinitionsCount();
    FieldManager = std::make_unique<TVDBBaseFieldManager>(this);
    TVDBTableData::SetFieldDefs(Defs);
}

void TVDBDiskTableData::SetIndexDefs(TVDBIndexDefs& Defs) {
    DefinitionsAsLoaded = false;
    MoveDefinitionsCount();
    IndexManager.reset();
    TemporaryPages = std::make_unique<TVDBTemporaryPageManager>(DisableTempFiles);
    IndexManager =
        std::make_unique<TVDBBaseIndexManager>(this, TemporaryPages.get(), BTreeIndexFactory());
    TVDBTableData::SetIndexDefs(Defs);
}

void TVDBDiskTableData::SetConstraintDefs(TVDBConstraintDefs& Defs) {
    DefinitionsAsLoaded = false;
    MoveDefinitionsCount();
    for (int32_t I = 0; I < Defs.GetCount(); ++I) {
        const uint8_t Kind = Defs.GetConstraintDef(I).ConstraintKind;
        if (Kind != 0 && Kind != 2 && Kind != 3 && Kind != 4) {
            throw EVDBException(VDBError::DiskConstraintKind, VDBMsg::NotImplementedYet);
        }
    }
    ConstraintManager = std::make_unique<TVDBBaseConstraintManager>(this);
    TVDBTableData::SetConstraintDefs(Defs);
}

void TVDBDiskTableData::CreateManagers() {
    MoveDefinitionsCount();
    FieldManager = std::make_unique<TVDBBaseFieldManager>(this);
    TemporaryPages = std::make_unique<TVDBTemporaryPageManager>(DisableTempFiles);
    IndexManager =
        std::make_unique<TVDBBaseIndexManager>(this, TemporaryPages.get(), BTreeIndexFactory());
    ConstraintManager = std::make_unique<TVDBBaseConstraintManager>(this);
}

void TVDBDiskTableData::FreeManagers() {
    DefinitionsAsLoaded = false;
    MoveDefinitionsCount();
    DefinitionsKept = false;
    LoadedMetadata = {};
    KeptLocksFile.reset();
    KeptMetadataFile.reset();
    KeptHeaderFile.reset();
    // Indexes and records hold pages of the stores: they go first, the
    // BLOB manager (which walks the records) before the records.
    BlobManager.reset();
    RecordManager.reset();
    ConstraintManager.reset();
    IndexManager.reset();
    TemporaryPages.reset();
    FieldManager.reset();
}

void TVDBDiskTableData::CreateInternalFiles() {
    TVDBDiskPageManager& Pages = DiskPages();
    LocksFile = std::make_unique<TVDBTableLocksFile>(&Pages);
    MetadataFile = std::make_unique<TVDBInternalDBTransactedAccessFile>(&Pages, ptTableMetaData);
    HeaderFile = std::make_unique<TVDBInternalDBTransactedAccessFile>(&Pages, ptTableMostUpdated);
    // The locks file reaches the file with the system session's commit; the
    // table is closed until then.
    CreatedLocksPage = LocksFile->CreateFile(DiskDatabase->MaxConnections);
    MetadataFile->CreateFile(SystemSessionID);
    HeaderFile->CreateFile(SystemSessionID);
}

void TVDBDiskTableData::OpenInternalFiles(int32_t MetadataFirstPage, int32_t HeaderFirstPage,
                                          int32_t LocksFirstPage) {
    TVDBDiskPageManager& Pages = DiskPages();
    LocksFile = std::make_unique<TVDBTableLocksFile>(&Pages);
    MetadataFile = std::make_unique<TVDBInternalDBTransactedAccessFile>(&Pages, ptTableMetaData);
    HeaderFile = std::make_unique<TVDBInternalDBTransactedAccessFile>(&Pages, ptTableMostUpdated);
    LocksFile->OpenFile(LocksFirstPage);
    MetadataFile->OpenFile(MetadataFirstPage);
    HeaderFile->OpenFile(HeaderFirstPage);
}

void TVDBDiskTableData::DeleteInternalFiles() {
    LocksFile->DeleteFile();
    MetadataFile->DeleteFile(SystemSessionID, MetadataFile->GetFirstPageNo());
    HeaderFile->DeleteFile(SystemSessionID, HeaderFile->GetFirstPageNo());
}

void TVDBDiskTableData::FreeInternalFiles() {
    LocksFile.reset();
    MetadataFile.reset();
    HeaderFile.reset();
}

int32_t TVDBDiskTableData::GetStoredRecordSize() const {
    if (!FieldManager || FieldManager->FieldDefs.GetCount() == 0) {
        throw EVDBException(VDBError::DiskStoredSizeNoFields,
                            "Error creating table - no fields were specified");
    }
    return FieldManager->FieldDefs.GetStoredRecordSize();
}

// --- Metadata and table header ---------------------------------------------

void TVDBDiskTableData::SaveMetadata(int32_t SessionID) {
    DefinitionsAsLoaded = false;
    MoveDefinitionsCount();
    TVDBMemoryStream Stream;
    FieldManager->SaveFieldDefs(Stream);
    IndexManager->SaveIndexDefs(Stream);
    ConstraintManager->SaveConstraintDefs(Stream);
    Records().SaveIndexRoot(Stream);
    Blobs().SaveIndexRoot(Stream);
    MetadataFile->WriteFile(SessionID, Stream.GetMemory(), MetadataCompressionMode,
                            MetadataAlgorithm, static_cast<int32_t>(Stream.GetSize()));
}

void TVDBDiskTableData::LoadMetadata(int32_t SessionID) {
    const int32_t Size = MetadataFile->GetFullSize(SessionID);
    if (Size <= 0 || Size > MaxMetadataSize) {
        throw EVDBException(VDBError::DiskInvalidTableHeader, "Invalid table header data");
    }
    TVDBStoredFileImage Image;
    MetadataFile->ReadStoredImage(SessionID, true, Image);
    TVDBMemoryStream Stream(nullptr, Size);
    Stream.SetSize(Size);
    TVDBInternalDBTransactedAccessFile::DecodeStoredImage(Image, Stream.GetMemory(), Size);
    Stream.SetPosition(0);
    FieldManager->LoadFieldDefs(Stream);
    IndexManager->LoadIndexDefs(Stream);
    ConstraintManager->LoadConstraintDefs(Stream);
    CreateRecordManager();
    CreateBlobManager();
    Records().LoadIndexRoot(Stream);
    Blobs().LoadIndexRoot(Stream);
    LoadedMetadata = std::move(Image);
    DefinitionsAsLoaded = true;
    MoveDefinitionsCount();
}

void TVDBDiskTableData::SaveTableHeader(int32_t SessionID) {
    const int32_t Capacity = static_cast<int32_t>(HeaderImage.size());
    if (Capacity < FieldManager->GetAutoincValuesSize() + TVDBDiskRecordManager::StateSize + 4) {
        throw EVDBException(VDBError::DiskInvalidTableHeader, "Invalid table header data");
    }
    int32_t Offset = 0;
    FieldManager->SaveAutoincValues(HeaderImage.data(), Capacity, Offset);
    Records().SaveState(HeaderImage.data(), Capacity, Offset);
    // The owner's ID after the counters: a header image is only ever taken
    // for the table it was written by.
    StoreInt32(HeaderImage.data() + Offset, TableID);
    Offset += 4;
    HeaderFile->WriteFile(SessionID, HeaderImage.data(), 0, 0, Offset);
    KnownChangeCounter = RecordManager->ChangeCounter;
}

void TVDBDiskTableData::ReadTableHeader(int32_t SessionID, bool KeepOwnCounters) {
    if (!HeaderFile) throw EVDBException(VDBError::DiskRefreshNoHeaderFile, VDBMsg::PointerIsNil);
    TVDBDiskTablePagesCacheManager& Cache = DiskPages().TablePagesCache;
    // A version is only worth anything while a lock keeps other writers
    // out; outside one the header is always checked against the disk.
    const bool Locked =
        IsMultiUser() && Cache.GetSessionInfo(SessionID).GetTableInfo(TableID).IsLocked();
    const bool Known = !IsMultiUser() || (Locked && Cache.IsVersionKnown(SessionID, TableID));
    const int32_t Size = HeaderFile->ReadWholeFile(SessionID, HeaderImage.data(), !Known,
                                                   static_cast<int32_t>(HeaderImage.size()));
    if (Size <= 0) {
        throw EVDBException(VDBError::DiskInvalidTableHeader, "Invalid table header data");
    }
    if (KeepOwnCounters)
        OwnAutoinc.assign(FieldManager->LastAutoincValues.begin(),
                          FieldManager->LastAutoincValues.end());
    const int32_t Own = RecordManager->ChangeCounter;
    int32_t Offset = 0;
    FieldManager->LoadAutoincValues(HeaderImage.data(), Size, Offset);
    Records().LoadState(HeaderImage.data(), Size, Offset);
    // Images written before the table ID was kept end after the counters.
    if (Offset + 4 <= Size && LoadInt32(HeaderImage.data() + Offset) != TableID) {
        throw EVDBException(VDBError::DiskInvalidTableHeader, "Invalid table header data");
    }
    if (KeepOwnCounters) {
        std::vector<int64_t>& Values = FieldManager->LastAutoincValues;
        for (size_t I = 0; I < Values.size() && I < OwnAutoinc.size(); ++I) {
            Values[I] = std::max(Values[I], OwnAutoinc[I]);
        }
    }
    // The change counter never goes back, and it moves whenever the header
    // says something else than this process last read or wrote (another
    // process changed the table, or this one's change was rolled back): a
    // stamp taken before must not match afterwards.
    const int32_t Loaded = RecordManager->ChangeCounter;
    if (Loaded == KnownChangeCounter) {
        RecordManager->ChangeCounter = std::max(Own, Loaded);
    } else if (Loaded <= Own) {
        RecordManager->ChangeCounter = Own == INT32_MAX ? 1 : Own + 1;
    }
    KnownChangeCounter = Loaded;
    if (Locked) Cache.SetVersion(SessionID, TableID, RecordManager->ChangeCounter);
}

void TVDBDiskTableData::RefreshMetadata(int32_t SessionID) {
    ReadTableHeader(SessionID, false);
}

int64_t TVDBDiskTableData::RepairRecordPageIndex(int32_t SessionID) {
    if (GetStoredRecordSize() >= PageManager->PageDataSize) {
        throw EVDBException::CreateFmt(
            VDBError::DiskRepairLargeRecords,
            "Cannot repair table pages index for larg records table. Table name: \"%s\"",
            TableName);
    }
    return Records().RebuildPageIndex(SessionID);
}

void TVDBDiskTableData::RebuildIndexesFromRecords(TVDBCursor* Cursor,
                                                  std::vector<int32_t>& Replaced) {
    // An index's entries are never proven: one naming another record than
    // its key's sends a walk by the index in a circle, and the indexes of a
    // rebuilt record-page index still name the records left out. The old
    // tree goes back to the free space only when it proves to be the
    // table's (replaced_index_pages.h); a damaged one stays unread.
    const int32_t SessionID = SessionIDOf(Cursor);
    const std::vector<int32_t> RecordPages = Records().GetListedPages(SessionID);
    for (int32_t I = 0; I < IndexManager->IndexDefs.GetCount(); ++I) {
        TVDBIndexDef& Def = IndexManager->IndexDefs.GetIndexDef(I);
        if (Def.Temporary) continue;
        const int32_t OldRoot = Def.RootPage;
        std::vector<int32_t> OldPages;
        TVDBIndex& Index = IndexManager->GetIndex(Def.ObjectID);
        if (auto* Old = dynamic_cast<TVDBBTreeRecordIndex*>(&Index)) {
            OldPages = ReplacedIndexPages(Records(), *Old, OldRoot, SessionID, RecordPages);
        }
        IndexManager->CloseIndex(Def.ObjectID);
        try {
            IndexManager->GetIndex(Def.ObjectID).CreateIndex(Cursor, Def);
        } catch (const EVDBException& Error) {
            Def.RootPage = OldRoot;
            IndexManager->CloseIndex(Def.ObjectID);
            // Kept records that repeat a unique key: the old tree stays, and
            // the copy the repair makes refuses the repeats. Any other failure
            // (a damaged free-space map that cannot give the new tree its
            // pages) refuses the repair: the old tree was never proven, and a
            // walk by it may go round in a circle.
            if (Error.NativeError != VDBError::PrimaryKeyDuplicate &&
                Error.NativeError != VDBError::UniqueDuplicate) {
                throw;
            }
            LogEngineError(Error.NativeError, Error.what());
            continue;
        }
        Replaced.insert(Replaced.end(), OldPages.begin(), OldPages.end());
    }
}

void TVDBDiskTableData::FreeReplacedTrees(int32_t SessionID, std::vector<int32_t> Pages) {
    // Given back only now that every new tree stands: none of them can have
    // taken a page an old tree still held. Trees that a damage made share
    // a page give it back once; a page that cannot be given back only stays
    // allocated.
    std::sort(Pages.begin(), Pages.end());
    Pages.erase(std::unique(Pages.begin(), Pages.end()), Pages.end());
    for (const int32_t PageNo : Pages) {
        LogIfRaises([&] { PageManager->RemovePage(SessionID, PageNo); });
    }
}

void TVDBDiskTableData::LoadTableHeaderOrRepair(TVDBCursor* Cursor) {
    const int32_t SessionID = SessionIDOf(Cursor);
    Records().DroppedRecordPages = 0;
    bool PagesProven = false;
    try {
        RefreshMetadata(SessionID);
        // Counts that add up prove nothing about the pages: each one listed
        // must be the table's and hold what the index says.
        const bool Listed = Records().CheckListedPages(SessionID);
        Records().CheckPageIndex(SessionID);
        PagesProven = Listed;
    } catch (...) {
        // Damaged: rebuilt below from the table's own pages.
    }
    // A header that cannot be read leaves the AUTOINC counters where the
    // records' values say nothing better: start them from the definitions.
    if (!PagesProven && FieldManager->LastAutoincValues.size() !=
                            static_cast<size_t>(FieldManager->FieldDefs.GetCount())) {
        FieldManager->InitAutoincValues();
    }
    int64_t Damaged = 0;
    {
        // A rollback that fails as well is logged: the caller learns why
        // the repair failed.
        TScopeFail Rollback([&] { LogIfRaises([&] { AutoRollback(SessionID, false); }); });
        // The repair takes pages for its new trees and gives the old ones
        // back: through a map rebuilt from what the file's pages prove in
        // use, not one that may be damaged as the rest.
        DiskPages().RebuildFreeSpaceMapForRepair();
        std::vector<int32_t> Replaced;
        if (!PagesProven) {
            Damaged = RepairRecordPageIndex(SessionID);
            Replaced = std::move(Records().ReplacedTreePages);
        }
        RebuildIndexesFromRecords(Cursor, Replaced);
        FreeReplacedTrees(SessionID, std::move(Replaced));
        SaveMetadata(SessionID);
        SaveTableHeader(SessionID);
        AutoCommit(SessionID, false);
    }
    // Never silently: what the repair could not take is reported.
    if (const int64_t Listed = Records().DroppedRecordPages; Listed > 0 || Damaged > 0) {
        LogEngineError(VDBError::DiskRepairDroppedPages,
                       EVDBException::CreateFmt(
                           VDBError::DiskRepairDroppedPages,
                           "Repair of table \"%s\" left out %d listed pages that are "
                           "not its record pages and %d damaged record pages",
                           TableName, static_cast<int32_t>(Listed), static_cast<int32_t>(Damaged))
                           .what());
    }
}

// --- Structure -------------------------------------------------------------

void TVDBDiskTableData::CreateTable(TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    if (Cursor->TableFieldDefs.GetCount() == 0) {
        throw EVDBException(VDBError::DiskCreateNoFields,
                            "Error creating table - no fields were specified");
    }
    UsePageManagerOfDatabase();
    TableName = Cursor->TableName;
    DisableTempFiles = Cursor->InMemory;
    TableID = DiskDatabase->GetNextObjectID();
    DiskDatabase->LockTables();
    {
        TScopeFail Unlock([&] { LogIfRaises([&] { DiskDatabase->UnlockTables(); }); });
        // The managers and files serve the making only.
        TScopeExit Free([&] {
            FreeManagers();
            FreeInternalFiles();
        });
        TScopeFail Rollback([&] { LogIfRaises([&] { PageManager->Rollback(SystemSessionID); }); });
        CreateInternalFiles();
        SetFieldDefs(Cursor->TableFieldDefs);
        SetIndexDefs(Cursor->IndexDefs);
        SetConstraintDefs(Cursor->ConstraintDefs);
        CreateRecordManager();
        CreateBlobManager();
        SaveTableHeader(SystemSessionID);
        Records().CreatePageIndex(SystemSessionID);
        if (FieldManager->CheckBlobFields()) Blobs().CreatePageIndex(SystemSessionID);
        IndexManager->CreateAllIndexes(nullptr);
        SaveMetadata(SystemSessionID);
        DiskDatabase->AddTableEntry(TableID, TableName, CreatedLocksPage,
                                    HeaderFile->GetFirstPageNo(), MetadataFile->GetFirstPageNo());
        PageManager->Commit(SystemSessionID);
    }
    DiskDatabase->UnlockTables();
}

void TVDBDiskTableData::UsePageManagerOfDatabase() {
    // The database may have been closed and opened again since this object
    // was made: its page manager then is another one.
    PageManager = DiskDatabase->PageManager;
    if (PageManager == nullptr) {
        throw EVDBException(VDBError::DiskRefreshNoHeaderFile, VDBMsg::PointerIsNil);
    }
}

bool TVDBDiskTableData::CanKeepDefinitions() const {
    if (!DefinitionsAsLoaded || InMaintenance || !RecordManager || !IndexManager) return false;
    const TVDBIndexDefs& Indexes = IndexManager->IndexDefs;
    for (int32_t I = 0; I < Indexes.GetCount(); ++I) {
        if (Indexes.GetIndexDef(I).Temporary) return false;
    }
    return true;
}

void TVDBDiskTableData::DropKeptDefinitions() {
    TTableLock Guard(*this);
    if (DefinitionsKept) FreeManagers();
}

bool TVDBDiskTableData::TakeKeptDefinitions(int32_t SessionID, int32_t OldTableID,
                                            int32_t MetadataFirstPage, int32_t HeaderFirstPage,
                                            int32_t LocksFirstPage) {
    DefinitionsKept = false;
    if (!DefinitionsAsLoaded || RepairOnOpen || KeptPageManager != PageManager ||
        OldTableID != TableID || KeptMetadataPage != MetadataFirstPage ||
        KeptHeaderPage != HeaderFirstPage || KeptLocksPage != LocksFirstPage ||
        KeptDisableTempFiles != DisableTempFiles) {
        return false;
    }
    if (KeptHeaderFile && DiskPages().IsSoleWriter()) {
        // The table list still names the files kept open, and no other
        // process can have written the definitions since.
        LocksFile = std::move(KeptLocksFile);
        MetadataFile = std::move(KeptMetadataFile);
        HeaderFile = std::move(KeptHeaderFile);
        return true;
    }
    KeptLocksFile.reset();
    KeptMetadataFile.reset();
    KeptHeaderFile.reset();
    OpenInternalFiles(MetadataFirstPage, HeaderFirstPage, LocksFirstPage);
    TVDBStoredFileImage Stored;
    MetadataFile->ReadStoredImage(SessionID, true, Stored);
    if (Stored == LoadedMetadata) return true;
    FreeInternalFiles();
    return false;
}

void TVDBDiskTableData::OpenTable(TVDBCursor* Cursor) {
    const bool Kept = DefinitionsKept;
    UsePageManagerOfDatabase();
    const int32_t SessionID = SessionIDOf(Cursor);
    DisableTempFiles = Cursor->InMemory;
    const int32_t OldTableID = TableID;
    int32_t LocksFirstPage = -1, HeaderFirstPage = -1, MetadataFirstPage = -1;
    {
        TScopeFail Free([&] {
            if (Kept) FreeManagers();
        });
        DiskDatabase->GetTableEntry(TableName, TableID, LocksFirstPage, HeaderFirstPage,
                                    MetadataFirstPage);
    }
    {
        TScopeFail Free([&] {
            FreeManagers();
            FreeInternalFiles();
        });
        if (Kept && TakeKeptDefinitions(SessionID, OldTableID, MetadataFirstPage, HeaderFirstPage,
                                        LocksFirstPage)) {
            // Only the counters can have moved since: the header is read.
            RefreshMetadata(SessionID);
            OpenedExclusive = Cursor->Exclusive;
            return;
        }
        if (Kept) FreeManagers();
        OpenInternalFiles(MetadataFirstPage, HeaderFirstPage, LocksFirstPage);
        CreateManagers();
        LoadMetadata(SessionID);
        if (RepairOnOpen) {
            LoadTableHeaderOrRepair(Cursor);
        } else {
            RefreshMetadata(SessionID);
        }
    }
    OpenedExclusive = Cursor->Exclusive;
}

void TVDBDiskTableData::ConnectCursor(TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    const bool TakeTablesLock = !InMaintenance;
    if (TakeTablesLock) DiskDatabase->LockTables();
    {
        TScopeFail Unlock([&] {
            if (TakeTablesLock) LogIfRaises([&] { DiskDatabase->UnlockTables(); });
        });
        if (!Cursors.empty() && Cursor->Exclusive && !OpenedExclusive) {
            throw EVDBException::CreateFmt(
                VDBError::DiskExclusiveInProcess,
                "Cannot access table '%s' in exclusive mode. Probably the table is open by "
                "another cursors",
                TableName);
        }
        if (Cursors.empty()) OpenTable(Cursor);
        Cursors.push_back(Cursor);
        const uint8_t Type = Cursor->Exclusive ? TableExclusiveLock : TableOpenLock;
        bool Locked = false;
        {
            // A cursor whose lock was not taken has none to give back: its
            // disconnect only unlists it.
            TScopeFail Unlist([&] { LogIfRaises([&] { DisconnectCursor(Cursor); }); });
            Locked = LockTable(SessionIDOf(Cursor), Type, TVDBEditLocks::Ignore,
                               DiskTableLockWait::Open);
        }
        if (!Locked) {
            // A cursor without its lock must not stay listed: it would keep
            // the table open and be unlocked at its close.
            DisconnectCursor(Cursor);
            if (Type == TableExclusiveLock) {
                throw EVDBException::CreateFmt(VDBError::DiskExclusiveLockFailed,
                                               "Cannot access table '%s' in exclusive mode. "
                                               "Probably the table is open by another user",
                                               TableName);
            }
            throw EVDBException::CreateFmt(VDBError::DiskOpenLockFailed,
                                           "Cannot open table '%s'. Table is locked", TableName);
        }
        CursorsWithOpenLock.push_back(Cursor);
    }
    if (TakeTablesLock) DiskDatabase->UnlockTables();
}

void TVDBDiskTableData::DisconnectCursor(TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    const bool Listed = std::find(Cursors.begin(), Cursors.end(), Cursor) != Cursors.end();
    if (!Listed) return;
    std::exception_ptr Failure;
    if (LocksFile && CursorHoldsOpenLock(Cursor)) {
        const uint8_t Type = Cursor->Exclusive ? TableExclusiveLock : TableOpenLock;
        try {
            UnlockTable(SessionIDOf(Cursor), Type, TVDBNotHeld::Raise);
        } catch (...) {
            Failure = std::current_exception();
        }
        std::erase(CursorsWithOpenLock, Cursor);
    }
    std::erase(Cursors, Cursor);
    if (Cursors.empty()) {
        if (!Failure && CanKeepDefinitions()) {
            DefinitionsKept = true;
            KeptMetadataPage = MetadataFile ? MetadataFile->GetFirstPageNo() : -1;
            KeptHeaderPage = HeaderFile ? HeaderFile->GetFirstPageNo() : -1;
            KeptLocksPage = LocksFile ? LocksFile->GetFirstPageNo() : -1;
            KeptPageManager = PageManager;
            KeptDisableTempFiles = DisableTempFiles;
            if (LocksFile && MetadataFile && HeaderFile && DiskPages().IsSoleWriter()) {
                KeptLocksFile = std::move(LocksFile);
                KeptMetadataFile = std::move(MetadataFile);
                KeptHeaderFile = std::move(HeaderFile);
            }
        } else {
            FreeManagers();
        }
        FreeInternalFiles();
        CursorsWithOpenLock.clear();
        if (DefinitionsKept) LogIfRaises([&] { DiskDatabase->NoteKeptTable(this); });
    }
    if (Failure) std::rethrow_exception(Failure);
}

bool TVDBDiskTableData::FreeIfUnused() {
    {
        TTableLock Guard(*this);
        if (!Cursors.empty() || DefinitionsKept) return false;
    }
    delete this;
    return true;
}

void TVDBDiskTableData::DeleteTable(TVDBCursor* Cursor, bool Force) {
    TTableLock Guard(*this);
    TVDBTableData::DeleteTable(Cursor, Force);
    DiskDatabase->LockTables();
    std::exception_ptr Failure;
    {
        TKeptFlag Maintenance(InMaintenance, true);
        TKeptFlag Exclusive(Cursor->Exclusive, true);
        {
            TScopeFail Unlock([&] { LogIfRaises([&] { DiskDatabase->UnlockTables(); }); });
            ConnectCursor(Cursor);
        }
        try {
            DeleteAllIndexes(nullptr);
            Blobs().DeleteAllBlobsAndIndex(SystemSessionID);
            Records().DeleteAllPages(SystemSessionID);
            UnlockTable(SessionIDOf(Cursor), TableExclusiveLock, TVDBNotHeld::Raise);
            std::erase(CursorsWithOpenLock, Cursor);
            DeleteInternalFiles();
            FreeInternalFiles();
        } catch (...) {
            Failure = std::current_exception();
        }
        try {
            DisconnectCursor(Cursor);
            DiskDatabase->DeleteTableEntry(TableName);
            PageManager->Commit(SystemSessionID);
        } catch (...) {
            if (!Failure) Failure = std::current_exception();
            LogIfRaises([&] { PageManager->Rollback(SystemSessionID); });
        }
    }
    LogIfRaises([&] { DiskDatabase->UnlockTables(); });
    if (Failure) std::rethrow_exception(Failure);
}

void TVDBDiskTableData::EmptyTable(TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    const int32_t SessionID = SessionIDOf(Cursor);
    // A cursor that has the table open already empties it through its own
    // connection (listing it twice would close the table under it), alone
    // in the process and holding the table exclusively meanwhile.
    const bool Connected = std::find(Cursors.begin(), Cursors.end(), Cursor) != Cursors.end();
    if (Connected) {
        if (Cursors.size() > 1) {
            throw EVDBException::CreateFmt(
                VDBError::DiskExclusiveInProcess,
                "Cannot access table '%s' in exclusive mode. Probably the table is open by "
                "another cursors",
                TableName);
        }
        if (!Cursor->Exclusive && !LockTable(SessionID, TableExclusiveLock, TVDBEditLocks::Ignore,
                                             DiskTableLockWait::Open)) {
            throw EVDBException::CreateFmt(VDBError::DiskExclusiveLockFailed,
                                           "Cannot access table '%s' in exclusive mode. "
                                           "Probably the table is open by another user",
                                           TableName);
        }
    } else {
        TKeptFlag Exclusive(Cursor->Exclusive, true);
        ConnectCursor(Cursor);
    }
    const bool InTransaction = InTransactionOf(Cursor);
    std::exception_ptr Failure;
    DefinitionsAsLoaded = false;
    MoveDefinitionsCount();
    try {
        // The counter moves on, never back: a stamp taken before the empty
        // must not match the emptied table.
        const int32_t Before = RecordManager->ChangeCounter;
        TVDBTableData::EmptyTable(Cursor);
        Blobs().DeleteAllBlobs(SessionID);
        RecordManager->DeleteAllRecords(SessionID);
        if (RecordManager->ChangeCounter <= Before) {
            RecordManager->ChangeCounter = Before == INT32_MAX ? 1 : Before + 1;
        }
        SaveTableHeader(SessionID);
        AutoCommit(SessionID, InTransaction);
    } catch (...) {
        Failure = std::current_exception();
        if (!InTransaction) UndoChange(SessionID);
    }
    try {
        if (!Connected) {
            TKeptFlag Exclusive(Cursor->Exclusive, true);
            DisconnectCursor(Cursor);
        } else if (!Cursor->Exclusive) {
            UnlockTable(SessionID, TableExclusiveLock, TVDBNotHeld::Raise);
        }
    } catch (...) {
        if (!Failure) Failure = std::current_exception();
    }
    if (Failure) std::rethrow_exception(Failure);
}

void TVDBDiskTableData::RenameTable(const std::string& NewName, TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    DiskDatabase->LockTables();
    {
        TScopeFail Undo([&] {
            LogIfRaises([&] { PageManager->Rollback(SystemSessionID); });
            LogIfRaises([&] { DiskDatabase->UnlockTables(); });
        });
        {
            TKeptFlag Maintenance(InMaintenance, true);
            TKeptFlag Exclusive(Cursor->Exclusive, true);
            // Renamed only when the table can be had exclusively.
            ConnectCursor(Cursor);
            DisconnectCursor(Cursor);
        }
        DiskDatabase->RenameTableEntry(TableName, NewName);
        PageManager->Commit(SystemSessionID);
        TableName = NewName;
        MoveDefinitionsCount();
    }
    DiskDatabase->UnlockTables();
}

void TVDBDiskTableData::RenameField(const std::string& OldName, const std::string& NewName) {
    TTableLock Guard(*this);
    DefinitionsAsLoaded = false;
    MoveDefinitionsCount();
    TVDBTableData::RenameField(OldName, NewName);
    TScopeFail Rollback([&] { LogIfRaises([&] { PageManager->Rollback(SystemSessionID); }); });
    SaveMetadata(SystemSessionID);
    PageManager->Commit(SystemSessionID);
}

void TVDBDiskTableData::AddIndex(TVDBIndexDef& IndexDef, TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    DefinitionsAsLoaded = false;
    MoveDefinitionsCount();
    const int32_t SessionID = SessionIDOf(Cursor);
    const bool InTransaction = InTransactionOf(Cursor);
    TScopeFail Rollback([&] {
        if (!InTransaction) LogIfRaises([&] { AutoRollback(SessionID, false); });
    });
    TVDBTableData::AddIndex(IndexDef, Cursor);
    SaveMetadata(SessionID);
    AutoCommit(SessionID, InTransaction);
}

void TVDBDiskTableData::DeleteIndex(int32_t IndexObjectID, TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    DefinitionsAsLoaded = false;
    MoveDefinitionsCount();
    const TVDBIndexDef* Def = IndexManager->IndexDefs.GetIndexDefByObjectID(IndexObjectID);
    const bool Temporary = Def != nullptr && Def->Temporary;
    TVDBTableData::DeleteIndex(IndexObjectID, Cursor);
    if (Cursor == nullptr) return;
    const int32_t SessionID = SessionIDOf(Cursor);
    const bool InTransaction = InTransactionOf(Cursor);
    TScopeFail Rollback([&] {
        if (!InTransaction) LogIfRaises([&] { AutoRollback(SessionID, false); });
    });
    if (!Temporary) SaveMetadata(SessionID);
    AutoCommit(SessionID, InTransaction);
}

void TVDBDiskTableData::AutoCommit(int32_t SessionID, bool InTransaction) {
    TVDBTableData::AutoCommit(SessionID, InTransaction);
    // Temporary indexes are never part of a transaction; most changes leave
    // them alone, and then there is nothing to check.
    if (TemporaryPages && TemporaryPages->HasPendingChanges(SessionID)) {
        TemporaryPages->Commit(SessionID);
    }
}

void TVDBDiskTableData::MarkForRepair() {
    TVDBTableData::MarkForRepair();
    TVDBDiskPageManager* Pages = DiskDatabase->GetDiskPageManager();
    if (Pages == nullptr) return;
    try {
        Pages->MarkForRepair();
    } catch (const EVDBException&) {
        // A file that cannot take the mark now still has the damage, and the
        // error that reports it follows: the next walk marks it again.
    }
}

void TVDBDiskTableData::AutoRollback(int32_t SessionID, bool InTransaction) {
    TVDBTableData::AutoRollback(SessionID, InTransaction);
    if (TemporaryPages) TemporaryPages->Rollback(SessionID);
}

void TVDBDiskTableData::RollbackTransaction(int32_t SessionID) {
    if (!HeaderFile) return;
    RefreshMetadata(SessionID);
    if (TemporaryPages) TemporaryPages->Rollback(SessionID);
    TVDBTableData::RollbackTransaction(SessionID);
    if (TemporaryPages) TemporaryPages->Commit(SessionID);
}
