// The local cursor's table-level operations: create, delete, empty, rename,
// open, close, attach and the field layout.
#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include "db/components/local/disk_database_access.h"
#include "db/components/local/kept_opening.h"
#include "db/components/local/local_blob_stream.h"
#include "db/components/local/local_cursor.h"
#include "db/components/local/local_session.h"
#include "db/components/local/quick_cast.h"
#include "db/foundation/containers/index_position_cache.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/btree/key_path.h"
#include "db/storage/table/constraint_manager.h"
#include "db/storage/table/database_data.h"
#include "db/storage/table/expression_interface.h"
#include "db/storage/table/index_manager.h"
#include "db/storage/table/record_bitmap.h"
#include "db/storage/table/record_image.h"
#include "db/storage/table/session.h"
#include "db/storage/table/table_data.h"
#include "platform/dataset/field_defs.h"
#include "platform/scope/scope_exit.h"

namespace {

constexpr const char* TableNotFoundByName = "Table not found, table name = %s";
constexpr const char* TableNotFound = "Table '%s' not found";

}  // namespace

TVDBLocalCursor::TVDBLocalCursor()
    : OwnedPositionCache(std::make_unique<TVDBIndexPositionCache>()) {
    PositionCache = OwnedPositionCache.get();
}

TVDBLocalCursor::~TVDBLocalCursor() {
    LogIfRaises([this] { Close(); });
    PositionCache = nullptr;
}

TVDBDatabaseData& TVDBLocalCursor::SessionDatabase() {
    auto* Local = QuickCast<TVDBLocalSession>(Session);
    DatabaseData = Local != nullptr ? Local->DatabaseData : nullptr;
    if (DatabaseData == nullptr) {
        throw EVDBException(VDBError::CursorCreateTableNoData, VDBMsg::PointerIsNil);
    }
    return *DatabaseData;
}

bool TVDBLocalCursor::TableExistsInDatabase() {
    return SessionDatabase().TableExists(TableName);
}

void TVDBLocalCursor::CreateTable() {
    TVDBDatabaseData& Database = SessionDatabase();
    TDatabaseLock Guard(Database);
    MakeTable(Database);
    Close();
}

void TVDBLocalCursor::MakeTable(TVDBDatabaseData& Database) {
    // The new table's definitions are the cursor's own; closing clears
    // them, so they are held aside meanwhile.
    TVDBFieldDefs NewFields;
    TVDBIndexDefs NewIndexes;
    TVDBConstraintDefs NewConstraints;
    NewFields.Swap(TableFieldDefs);
    NewIndexes.Swap(IndexDefs);
    NewConstraints.Swap(ConstraintDefs);
    Close();
    if (Database.TableExists(TableName)) DeleteTable();
    TableFieldDefs.Swap(NewFields);
    IndexDefs.Swap(NewIndexes);
    ConstraintDefs.Swap(NewConstraints);
    const bool Existed = Database.FindTableData(this) != nullptr;
    TableData = Database.GetTableData(this);
    if (TableData == nullptr) {
        throw EVDBException(VDBError::CursorCreateTableNoData, VDBMsg::PointerIsNil);
    }
    TScopeFail Forget([this, Existed] {
        // A table that failed to come into being must not be listed as one.
        LogIfRaises([this, Existed] {
            if (DiskDatabaseAccess().IsDiskTable(*TableData)) {
                DiskDatabaseAccess().FreeIfUnused(*TableData);
            } else if (!Existed) {
                delete TableData;
            }
        });
        TableData = nullptr;
        LogIfRaises([this] { Close(); });
    });
    TableData->CreateTable(this);
}

void TVDBLocalCursor::DeleteTable() {
    TVDBDatabaseData& Database = SessionDatabase();
    TDatabaseLock Guard(Database);
    Close();
    if (!Database.TableExists(TableName)) {
        throw EVDBException::CreateFmt(VDBError::CursorDeleteTableMissing, TableNotFound,
                                       TableName);
    }
    TableData = Database.GetTableData(this);
    if (TableData == nullptr) {
        throw EVDBException::CreateFmt(VDBError::CursorDeleteTableNoData, TableNotFoundByName,
                                       TableName);
    }
    TScopeExit CloseAfterFailure([this] { LogIfRaises([this] { Close(); }); });
    // The fields' sequence values of this session go with the table. A
    // table of a file that no cursor has open has no fields loaded; its
    // values stay behind under object IDs no new field is given.
    if (TableData->FieldManager) {
        const TVDBFieldDefs& Fields = TableData->FieldManager->FieldDefs;
        for (int32_t I = 0; I < Fields.GetCount(); ++I) {
            Session->DeleteNamedObject(Fields.GetFieldDef(I).ObjectID);
        }
    }
    const bool Disk = DiskDatabaseAccess().IsDiskTable(*TableData);
    TableData->DeleteTable(this, false);
    if (!Disk) TableData = nullptr;  // the table data object is gone
    CloseAfterFailure.Release();
    Close();
}

void TVDBLocalCursor::EmptyTable() {
    TVDBDatabaseData& Database = SessionDatabase();
    TDatabaseLock Guard(Database);
    Close();
    if (!Database.TableExists(TableName)) {
        throw EVDBException::CreateFmt(VDBError::CursorEmptyTableMissing, TableNotFound, TableName);
    }
    TableData = Database.GetTableData(this);
    if (TableData == nullptr) {
        throw EVDBException::CreateFmt(VDBError::CursorEmptyTableNoData, TableNotFoundByName,
                                       TableName);
    }
    TScopeExit CloseAfterFailure([this] { LogIfRaises([this] { Close(); }); });
    TableData->EmptyTable(this);
    CloseAfterFailure.Release();
    Close();
}

void TVDBLocalCursor::RenameTable(const std::string& NewName) {
    TVDBDatabaseData& Database = SessionDatabase();
    TDatabaseLock Guard(Database);
    Close();
    if (!Database.TableExists(TableName)) {
        throw EVDBException::CreateFmt(VDBError::CursorRenameTableMissing, TableNotFound,
                                       TableName);
    }
    if (!SameText(NewName, TableName) && Database.TableExists(NewName)) {
        throw EVDBException::CreateFmt(VDBError::CursorRenameTableExists, "Table %s already exists",
                                       NewName);
    }
    if (NewName == TableName) {
        throw EVDBException::CreateFmt(VDBError::CursorRenameTableItself,
                                       "Cannot rename table '%s' into itself", NewName);
    }
    TableData = Database.GetTableData(this);
    if (TableData == nullptr) {
        throw EVDBException::CreateFmt(VDBError::CursorRenameTableNoData, TableNotFoundByName,
                                       TableName);
    }
    TScopeExit CloseAfterFailure([this] { LogIfRaises([this] { Close(); }); });
    TableData->RenameTable(NewName, this);
    CloseAfterFailure.Release();
    Close();
    TableName = NewName;
}

void TVDBLocalCursor::Open() {
    if (Opened) return;
    TVDBDatabaseData& Database = SessionDatabase();
    TDatabaseLock Guard(Database);
    if (CreateTableAtOpen) {
        // One table made, with this cursor: a failure leaves the flag
        // cleared, so a second opening never makes a second table.
        CreateTableAtOpen = false;
        MakeTable(Database);
        DatabaseData = &Database;  // the close inside MakeTable forgot it
        ConnectTable();
        TableListMadeTable = true;
        return;
    }
    TableData = Database.FindTableData(this);
    if (TableData == nullptr) {
        if (DiskDatabaseAccess().IsDiskDatabase(Database)) {
            TableData = Database.CreateTableData(this);
        } else if (!DesignMode) {
            throw EVDBException::CreateFmt(VDBError::CursorOpenTableMissing, TableNotFoundByName,
                                           TableName);
        } else {
            // A table that failed to come into being is freed, not listed.
            std::unique_ptr<TVDBTableData> Made(Database.CreateTableData(this));
            TableData = Made.get();
            TScopeFail Forget([this] { TableData = nullptr; });
            TableData->CreateTable(this);
            Made.release();  // its database holds it from here
        }
    }
    ConnectTable();
}

void TVDBLocalCursor::ConnectTable() {
    TableData->DisableTempFiles = TableData->DisableTempFiles || DisableTempFiles;
    if (DiskDatabaseAccess().IsDiskTable(*TableData)) {
        DiskDatabaseAccess().SetRepairOnOpen(*TableData, RepairOnOpen);
    }
    {
        TScopeFail Forget([this] {
            LogIfRaises([this] {
                if (DiskDatabaseAccess().IsDiskTable(*TableData)) {
                    DiskDatabaseAccess().FreeIfUnused(*TableData);
                }
            });
            TableData = nullptr;
        });
        TableData->ConnectCursor(this);
    }
    AtBOF = true;
    AtEOF = false;
    IndexDefs.Assign(TableData->IndexManager->IndexDefs);
    BlobStreams.clear();
    RecordBitmap = std::make_unique<TVDBRecordBitmap>(TableData);
    Opened = true;
}

void TVDBLocalCursor::AttachTableData(TVDBTableData* Table) {
    TDatabaseLock Guard(*Table->DatabaseData);
    TableData = Table;
    DatabaseData = Table->DatabaseData;
    TableData->ConnectCursor(this);
    AtBOF = true;
    AtEOF = false;
    IndexDefs.Assign(TableData->IndexManager->IndexDefs);
    BlobStreams.clear();
    Opened = true;
    InitFieldDefs();
    RecordBitmap = std::make_unique<TVDBRecordBitmap>(TableData);
}

namespace {

// Whether the list a cursor made a table from reads as the table's copy of
// it: the table gave both the same object IDs, the offsets are worked out
// anew from the sizes, and only a default value makes the table's copy
// differ (its parsed expression).
bool ListIsTables(TVDBFieldDefs& Made, const TVDBFieldDefs& Table) {
    if (Made.GetCount() != Table.GetCount()) return false;
    for (int32_t I = 0; I < Made.GetCount(); ++I) {
        const TVDBFieldDef& Def = Made.GetFieldDef(I);
        if (Def.ObjectID != Table.GetFieldDef(I).ObjectID || !Def.DefaultValue.IsNull()) {
            return false;
        }
    }
    // A copy starts every field number at 0.
    for (int32_t I = 0; I < Made.GetCount(); ++I) Made.GetFieldDef(I).FieldNo = 0;
    return true;
}

}  // namespace

void TVDBLocalCursor::InitFieldDefs() {
    const TVDBFieldDefs& Tables = OpenTable().FieldManager->FieldDefs;
    // A cursor whose opening made the table holds the list the table's was
    // copied from: the first reading keeps it instead of copying it back.
    const bool Kept = std::exchange(TableListMadeTable, false);
    if (!Kept || !ListIsTables(TableFieldDefs, Tables)) TableFieldDefs.Assign(Tables);
    TableFieldDefs.CalculateOffsets();
    LayOutRecord();
    if (!Projected) {
        // The table list holds no name twice (the table's own was checked).
        FieldDefs.AssignDistinct(TableFieldDefs);
        for (int32_t I = 0; I < FieldDefs.GetCount(); ++I) FieldDefs.GetFieldDef(I).FieldNo = I;
    }
    ConstraintDefs.Assign(TableData->ConstraintManager->ConstraintDefs);
}

void TVDBLocalCursor::TakeFieldDefs(TVDBKeptOpening& Kept) {
    OpenTable();
    TableFieldDefs.Swap(Kept.TableFieldDefs);
    LayOutRecord();
    FieldDefs.Swap(Kept.FieldDefs);
    ConstraintDefs.Swap(Kept.ConstraintDefs);
}

void TVDBLocalCursor::LayOutRecord() {
    const int32_t Count = TableFieldDefs.GetCount();
    int64_t DataSize = 0;
    NullBitmapSize = 0;
    if (Count > 0) {
        const TVDBFieldDef& Last = TableFieldDefs.GetFieldDef(Count - 1);
        NullBitmapSize = TableFieldDefs.GetFieldDef(0).BufferOffset;
        DataSize = int64_t{Last.BufferOffset} + Last.BufferSize;
    }
    if (DataSize + RecordBufferExtraSize > std::numeric_limits<int32_t>::max()) {
        throw std::overflow_error("Integer overflow");
    }
    RecordDataSize = static_cast<int32_t>(DataSize);
    FirstFieldOffset = NullBitmapSize;
    RecordIDOffset = RecordDataSize;
    KeyBufferSize = RecordDataSize + KeyBufferExtraSize;
    RecordBufferSize = RecordDataSize + RecordBufferExtraSize;
}

void TVDBLocalCursor::DeleteClosedTable(TVDBTableData& Table) noexcept {
    // As DeleteTable does, less the look-ups. A table another cursor still
    // has open stays, and the flag says so.
    try {
        if (Table.FieldManager) {
            // The fields' sequence values of this session go with the table.
            const TVDBFieldDefs& Fields = Table.FieldManager->FieldDefs;
            for (int32_t I = 0; I < Fields.GetCount(); ++I) {
                Session->DeleteNamedObject(Fields.GetFieldDef(I).ObjectID);
            }
        }
        Table.DeleteTable(this, false);
        TableDeletedAtClose = true;
    } catch (...) {
        TableDeletedAtClose = false;
    }
}

void TVDBLocalCursor::Close() {
    TVDBDatabaseData* Database = TableData != nullptr ? TableData->DatabaseData : DatabaseData;
    if (Database != nullptr) Database->Lock();
    TScopeExit Unlock([Database] {
        if (Database != nullptr) Database->Unlock();
    });
    DropAllBlobStreams();
    if (TableData != nullptr) {
        TVDBTableData* Table = TableData;
        TableData = nullptr;
        const bool Connected = std::find(Table->Cursors.begin(), Table->Cursors.end(), this) !=
                               Table->Cursors.end();
        if (Connected) Table->DisconnectCursor(this);
        if (Connected && DesignMode && (InMemory || Temporary)) {
            Table->DeleteTable(this, true);
        } else if (Connected && DeleteTableAtClose && Temporary) {
            DeleteClosedTable(*Table);
        } else if (DiskDatabaseAccess().IsDiskTable(*Table)) {
            DiskDatabaseAccess().FreeIfUnused(*Table);
        }
    }
    RecordBitmap.reset();
    DropScanContinuation();
    ForgetRecordImage();
    OwnedFilter.reset();
    FilterExpression = nullptr;
    if (KeepListsAt != nullptr && !Projected) {
        KeepListsAt->TableFieldDefs.Swap(TableFieldDefs);
        KeepListsAt->FieldDefs.Swap(FieldDefs);
        KeepListsAt->ConstraintDefs.Swap(ConstraintDefs);
        KeepListsAt->HasCursorLists = true;
    }
    KeepListsAt = nullptr;
    DeleteTableAtClose = false;
    TableListMadeTable = false;
    TableFieldDefs.Clear();
    if (!Projected) FieldDefs.Clear();
    IndexDefs.Clear();
    ConstraintDefs.Clear();
    Opened = false;
    // A closed cursor outlives its session's database object; the next
    // open looks it up afresh through the session.
    DatabaseData = nullptr;
}
