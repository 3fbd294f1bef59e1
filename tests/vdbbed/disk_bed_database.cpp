// The bed database over a database file, and the repair that copies the
// tables of a damaged file into a new one.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "db/storage/databases/disk_database_data.h"
#include "db/storage/databases/disk_table_data.h"
#include "tests/vdbbed/bed_database.h"

namespace {

// Holds one session on a disk database and opens tables whose cursors work through that session.
// Creating and opening a table both look up or make its table data, then connect a cursor to it
// and wrap the pair in a TBedTable. Tables must be released before the database object, because
// they refer to its session and table data. The functions after the class build on it to create a
// file, to open one, and to repair one by copying its tables record by record.
class TDiskBedDatabase : public TBedDatabase {
public:
    // Opens the file at Path; RepairNeeded as the file tells.
    TDiskBedDatabase(const std::string& Path, bool MultiUser, bool& RepairNeeded,
                     TFileHandleFactory FileLayer = {}, bool Exclusive = false) {
        Database = new TVDBDiskDatabaseData(std::move(FileLayer));
        Database->DatabaseFileName = Path;
        Session.SessionID = -1;
        Session.MultiUser = MultiUser;
        Session.Exclusive = Exclusive;
        try {
            Database->ConnectSession(&Session);
        } catch (...) {
            // The destructor doesn't run for an object whose constructor throws, so the database
            // data has to be let go here.
            Database->FreeIfUnused();
            throw;
        }
        RepairNeeded = Session.RepairNeeded;
        // The repair flag is known once the session is connected, so repair mode can't be set
        // earlier.
        if (RepairNeeded) Database->SetRepairMode(true);
    }
    ~TDiskBedDatabase() override {
        Database->DisconnectSession(&Session);
        Database->FreeIfUnused();
    }

    std::unique_ptr<TBedTable> CreateTable(
        const std::string& Name, const std::function<void(TVDBCursor&)>& Define) override {
        auto* Table = TableData(Name);
        auto Cursor = std::make_unique<TTestCursor>(*Table, Session, TTestCursor::TUnconnected{});
        // Define fills in the field and index definitions while the cursor is unconnected.
        // CreateTable then builds the table from them, and Open connects the same cursor.
        Define(*Cursor);
        Table->CreateTable(Cursor.get());
        return Open(*Table, std::move(Cursor));
    }
    std::unique_ptr<TBedTable> OpenTable(const std::string& Name, bool RepairOnOpen) override {
        auto* Table = TableData(Name);
        // The flag sits on the table data, which cursors of the same table share, and has to be
        // set before Open connects the new cursor. Each call overwrites what an earlier one set.
        Table->RepairOnOpen = RepairOnOpen;
        return Open(*Table,
                    std::make_unique<TTestCursor>(*Table, Session, TTestCursor::TUnconnected{}));
    }
    void StartTransaction() override { Session.StartTransaction(); }
    void Commit(bool Flush) override {
        // The storage commits first: if it throws, the session's own Commit is not reached and its
        // transaction state stays as it was. Rollback keeps the same order.
        Database->Commit(Session.SessionID, Flush);
        Session.Commit();
    }
    void Rollback() override {
        Database->Rollback(Session.SessionID);
        Session.Rollback();
    }

private:
    // The open table of that name, or a new table data object for it: what
    // the database's GetTableData does for a cursor.
    TVDBDiskTableData* TableData(const std::string& Name) {
        for (TVDBTableData* Table : Database->TableDatas) {
            // Casting to a reference makes a table data object of another type throw std::bad_cast
            // instead of yielding a null pointer.
            if (Table->TableName == Name) return &dynamic_cast<TVDBDiskTableData&>(*Table);
        }
        return new TVDBDiskTableData(Database, Name);
    }
    std::unique_ptr<TBedTable> Open(TVDBDiskTableData& Table, std::unique_ptr<TTestCursor> Cursor) {
        Cursor->Connect();
        // The callback captures the table data by reference, so that object must outlive the
        // TBedTable returned here.
        return std::make_unique<TBedTable>(std::move(Cursor), BlobAccessOf(Table),
                                           [&Table] { Table.FreeIfUnused(); });
    }

    TVDBDiskDatabaseData* Database = nullptr;  // freed by FreeIfUnused
};

}  // namespace

// Replaces whatever file stood at Path; the result of remove is ignored, as having no file there
// is fine. One database object creates the file and is let go, then a second one opens it with the
// session the caller gets.
std::unique_ptr<TBedDatabase> CreateDiskBedDatabase(const std::string& Path, TBedOpenMode Mode) {
    std::remove(Path.c_str());
    auto* Creator = new TVDBDiskDatabaseData;
    Creator->DatabaseFileName = Path;
    Creator->PageSize = 4096;
    try {
        Creator->CreateDatabase();
    } catch (...) {
        Creator->FreeIfUnused();
        throw;
    }
    Creator->FreeIfUnused();
    bool RepairNeeded = false;
    return std::make_unique<TDiskBedDatabase>(Path, Mode == TBedOpenMode::Shared, RepairNeeded,
                                              TFileHandleFactory{}, Mode == TBedOpenMode::Exclusive);
}

// A flagged file is still returned, already in repair mode, so callers must look at RepairNeeded
// before they rely on its contents.
std::unique_ptr<TBedDatabase> OpenDiskBedDatabase(const std::string& Path, bool MultiUser,
                                                  bool& RepairNeeded,
                                                  TFileHandleFactory FileLayer) {
    return std::make_unique<TDiskBedDatabase>(Path, MultiUser, RepairNeeded,
                                              std::move(FileLayer));
}

// For callers that can't work with a flagged file: the throw destroys the database just opened,
// which disconnects its session.
std::unique_ptr<TBedDatabase> OpenDiskBedDatabase(const std::string& Path, TBedOpenMode Mode) {
    bool RepairNeeded = false;
    auto Database = std::make_unique<TDiskBedDatabase>(Path, Mode == TBedOpenMode::Shared,
                                                       RepairNeeded, TFileHandleFactory{},
                                                       Mode == TBedOpenMode::Exclusive);
    if (RepairNeeded) throw std::runtime_error("the database file needs a repair: " + Path);
    return Database;
}

// Just the tables named are carried over; since the copy takes the place of the file, any other
// table is gone afterwards.
void RepairDiskBedDatabase(const std::string& Path, const std::vector<std::string>& Tables) {
    const std::string Repaired = Path + ".repaired";
    {
        bool RepairNeeded = false;
        auto Source = OpenDiskBedDatabase(Path, false, RepairNeeded);
        auto Target = CreateDiskBedDatabase(Repaired);
        for (const std::string& Name : Tables) {
            auto From = Source->OpenTable(Name, true);
            TTestCursor& FromCursor = From->Cursor();
            // The copy takes over the source's definitions, but its index entries come from
            // posting the records, not from the source's indexes.
            auto To = Target->CreateTable(Name, [&](TVDBCursor& Cursor) {
                Cursor.TableFieldDefs.Assign(FromCursor.TableFieldDefs);
                Cursor.IndexDefs.Assign(FromCursor.IndexDefs);
            });
            TTestCursor& ToCursor = To->Cursor();
            const TVDBFieldDefs& Fields = FromCursor.TableFieldDefs;
            Target->StartTransaction();
            From->UseIndex("");
            From->First();
            while (From->Next()) {
                To->BeginInsert();
                // A raw copy works because both cursors have the same field definitions, and so
                // the same record layout. It also brings along the BLOB fields' contents, which
                // the loop below replaces.
                std::memcpy(ToCursor.RecordBuffer, FromCursor.RecordBuffer,
                            static_cast<size_t>(FromCursor.RecordDataSize));
                for (int32_t F = 0; F < Fields.GetCount(); ++F) {
                    if (!Fields.GetFieldDef(F).IsBlob()) continue;
                    std::string Value;
                    try {
                        Value = From->ReadBlob(F);
                    } catch (const std::exception&) {
                        Value.clear();  // unreadable: the copy keeps no value
                    }
                    // The source's BLOB reference means nothing in the copy.
                    const TVDBFieldDef& Def = Fields.GetFieldDef(F);
                    // Clearing has to come before WriteBlob, or it would wipe out what that call
                    // puts in the record. An empty or unreadable value skips the write and leaves
                    // the field null.
                    std::memset(ToCursor.RecordBuffer + Def.BufferOffset, 0,
                                static_cast<size_t>(Def.BufferSize));
                    SetFieldNull(ToCursor.RecordBuffer, F, true);
                    if (!Value.empty()) To->WriteBlob(F, Value);
                }
                // A refused record ends the repair before the rename, so the damaged file stays in
                // place.
                if (!To->Post()) throw std::runtime_error("repair: a record was refused");
            }
            Target->Commit(true);
        }
    }
    // The block above has closed both databases by now, and the copy replaces the original in one
    // step. After an earlier exception a partial copy may remain, which the next repair removes
    // when it creates its target.
    std::filesystem::rename(Repaired, Path);
}
