// A test's handle on a database file: a disk database object, a session and
// the cursor of one table, with helpers to create, fill and read the table.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/databases/disk_database_data.h"
#include "db/storage/databases/disk_table_data.h"
#include "db/storage/system/table_lock_manager.h"
#include "db/storage/table/record_image.h"
#include "db/storage/testing/table_test_util.h"
#include "db/storage/testing/test_table.h"

// A new, empty database file at Path for up to four connections; encrypted
// when Password names one.
inline void CreateTestDatabaseFile(const std::string& Path, int32_t PageSize = 4096,
                                   const TVDBPassword& Password = {}) {
    TVDBDiskDatabaseData Creator;
    Creator.DatabaseFileName = Path;
    Creator.Password = Password;
    Creator.MaxConnections = 4;
    Creator.PageSize = PageSize;
    Creator.CreateDatabase();
}

// One handle on the database file: a database object, a session and the
// cursors of the table "T" or another name (K integer, S string; index ByK on K, ByS on S
// descending).
class THandle {
public:
    // The file name, password and lock settings are put on the database object before
    // ConnectSession, which is the first call here that uses it.
    THandle(const std::string& Path, bool MultiUser, const TVDBPassword& Password = {}) {
        Database = std::make_unique<TVDBDiskDatabaseData>();
        Database->DatabaseFileName = Path;
        Database->Password = Password;
        Database->TablesLockTries = 2000;
        Database->TablesLockDelayMs = 1;
        Session.MultiUser = MultiUser;
        Database->ConnectSession(&Session);
        // With MultiUser the lock manager's Sleep hook is replaced by one that returns at once, so
        // waits made through it cost the test no time.
        if (MultiUser) Database->GetTableLockManager()->Sleep = [](int32_t) {};
    }
    // Teardown runs from the inside out: the cursor refers to the table and the session, so it
    // goes first, and the session is disconnected while Database still exists. After Close, Table
    // is null and only the session is left to end.
    ~THandle() {
        Cursor.reset();
        if (Table != nullptr) Table->FreeIfUnused();
        Database->DisconnectSession(&Session);
    }

    // Table is simply overwritten, so a table already open has to be let go through Close before
    // this, Create or Open is called again. The cursor is returned unconnected so that the caller
    // can still set definitions or open flags on it.
    TTestCursor& Unconnected(const std::string& Name = "T") {
        Table = new TVDBDiskTableData(Database.get(), Name);
        Cursor = std::make_unique<TTestCursor>(*Table, Session, TTestCursor::TUnconnected{});
        return *Cursor;
    }
    // FillerSize > 0 adds a string field F of that size after S: records
    // that large are few to a page.
    void Create(const std::string& Name = "T", int32_t FillerSize = 0) {
        // The field and index definitions are collected on the unconnected cursor, CreateTable
        // writes the table from them, and only then can the cursor connect to it.
        TTestCursor& C = Unconnected(Name);
        AddTestField(C.TableFieldDefs, "K", adtInteger);
        AddTestField(C.TableFieldDefs, "S", adtString, 20);
        if (FillerSize > 0) AddTestField(C.TableFieldDefs, "F", adtString, FillerSize);
        TVDBIndexDef& ByK = C.IndexDefs.Add();
        ByK.Name = "ByK";
        ByK.Unique = true;
        ByK.SetColumnCount(1);
        ByK.GetColumn(0).FieldName = "K";
        TVDBIndexDef& ByS = C.IndexDefs.Add();
        ByS.Name = "ByS";
        ByS.SetColumnCount(1);
        ByS.GetColumn(0).FieldName = "S";
        ByS.GetColumn(0).Descending = true;
        C.CreateTable();
        C.Connect();
    }
    // "T" (or Name) with K integer and B a BLOB, index ByK on K.
    void CreateWithBlob(const std::string& Name = "T") {
        TTestCursor& C = Unconnected(Name);
        AddTestField(C.TableFieldDefs, "K", adtInteger);
        AddTestField(C.TableFieldDefs, "B", adtBlob);
        TVDBIndexDef& ByK = C.IndexDefs.Add();
        ByK.Name = "ByK";
        ByK.Unique = true;
        ByK.SetColumnCount(1);
        ByK.GetColumn(0).FieldName = "K";
        C.CreateTable();
        C.Connect();
    }
    // The value goes into the cursor's current record buffer; it becomes part of a stored record
    // only with a following InsertRecord, as in InsertWithBlob. Field 1 is B in a table from
    // CreateWithBlob.
    void SetBlob(const std::string& Value) {
        auto Stream = Table->OpenBlob(Cursor.get(), false, 0, 1);
        Stream->Write(Value.data(), static_cast<int64_t>(Value.size()));
        Table->SaveBlobStream(Cursor.get(), 1, *Stream);
    }
    // Needs a record in the cursor's buffer. The string is sized from the stream first and then
    // filled in one read, so an empty BLOB gives an empty string.
    std::string GetBlob() {
        auto Stream = Table->OpenBlob(Cursor.get(), false, 1, 1);
        std::string Value(static_cast<size_t>(Stream->GetSize()), '\0');
        Stream->SetPosition(0);
        Stream->Read(Value.data(), static_cast<int64_t>(Value.size()));
        return Value;
    }
    bool InsertWithBlob(int32_t K, const std::string& Value) {
        unsigned char* B = Cursor->RecordBuffer;
        // The BLOBs of the record last held are released while the buffer still refers to them;
        // InitRecordBuffer then prepares it for the new record.
        Table->ClearRecordBlobs(B);
        Cursor->InitRecordBuffer(B, false);
        // The bytes of K are stored directly into the buffer, so its null flag has to be cleared
        // by hand as well.
        SetFieldNull(B, 0, false);
        StoreInt32(B + Cursor->TableFieldDefs.GetFieldDef(0).BufferOffset, K);
        SetBlob(Value);
        return Table->InsertRecord(Cursor.get());
    }
    // K -> BLOB value of every record.
    std::map<int32_t, std::string> BlobContents() {
        std::map<int32_t, std::string> Result;
        Cursor->IndexObjectID = -1;
        Cursor->SetToBegin();
        while (Table->GetRecord(Cursor.get(), GetModeNext) == GetResultOK) {
            Result[KeyOf(Cursor->RecordBuffer)] = GetBlob();
            // GetBlob has copied the value, so this record's BLOBs can be released before the next
            // read reuses the buffer.
            Table->ReleaseRecordBuffer(Cursor->RecordBuffer);
        }
        return Result;
    }

    void Open(bool Exclusive = false) {
        TTestCursor& C = Unconnected();
        // Exclusive is set between making the cursor and connecting it, because Connect opens the
        // table with it.
        C.Exclusive = Exclusive;
        C.Connect();
    }
    void Close() {
        // A cursor that was never connected may have an empty Buffer, and then there is no record
        // whose BLOBs need clearing.
        if (Cursor->Buffer.size() > 0) Table->ClearRecordBlobs(Cursor->RecordBuffer);
        Cursor.reset();
        Table->FreeIfUnused();
        Table = nullptr;
    }

    void Fill(int32_t K, const std::string& S) {
        unsigned char* B = Cursor->RecordBuffer;
        Cursor->InitRecordBuffer(B, false);
        SetFieldNull(B, 0, false);
        StoreInt32(B + Cursor->TableFieldDefs.GetFieldDef(0).BufferOffset, K);
        SetFieldNull(B, 1, false);
        // S is copied with its terminating zero, which TextOf relies on to find the end. The
        // length is not checked here, so S must fit the field, which Create makes with size 20.
        std::memcpy(B + Cursor->TableFieldDefs.GetFieldDef(1).BufferOffset, S.c_str(),
                    S.size() + 1);
    }
    bool Insert(int32_t K, const std::string& S) {
        Fill(K, S);
        return Table->InsertRecord(Cursor.get());
    }
    // Insert for a table made with a filler field.
    bool InsertWithFiller(int32_t K, const std::string& S, const std::string& F) {
        // Fill comes first because it initialises the whole buffer and would wipe a filler stored
        // before it. Field 2 exists only when Create was given a FillerSize above 0.
        Fill(K, S);
        unsigned char* B = Cursor->RecordBuffer;
        SetFieldNull(B, 2, false);
        std::memcpy(B + Cursor->TableFieldDefs.GetFieldDef(2).BufferOffset, F.c_str(),
                    F.size() + 1);
        return Table->InsertRecord(Cursor.get());
    }
    // Runs Action while the index has lost its root; the error code raised.
    int32_t WithBrokenIndex(const std::string& IndexName, const std::function<void()>& Action) {
        TVDBIndex& Index = Table->IndexManager->GetIndex(
            Table->IndexManager->IndexDefs.GetIndexDefByName(IndexName)->ObjectID);
        const int32_t Root = Index.IndexDef->RootPage;
        Index.IndexDef->RootPage = -1;
        // NativeErrorOf turns the raised error into a code, so control returns here and the saved
        // root is put back before the table is used again.
        const int32_t Code = NativeErrorOf(Action);
        Index.IndexDef->RootPage = Root;
        return Code;
    }
    int32_t InsertWithBrokenIndex(const std::string& IndexName, int32_t K, const std::string& S) {
        return WithBrokenIndex(IndexName, [&] { Insert(K, S); });
    }
    int32_t KeyOf(const unsigned char* B) const {
        return LoadInt32(B + Cursor->TableFieldDefs.GetFieldDef(0).BufferOffset);
    }
    std::string TextOf(const unsigned char* B) const {
        return reinterpret_cast<const char*>(B +
                                             Cursor->TableFieldDefs.GetFieldDef(1).BufferOffset);
    }
    // K -> S of every record, walked in physical order.
    std::map<int32_t, std::string> Contents() {
        // The map sorts by K, so the physical order does not show in the result, and of several
        // records with the same K the last one walked remains.
        std::map<int32_t, std::string> Result;
        Cursor->IndexObjectID = -1;
        Cursor->SetToBegin();
        while (Table->GetRecord(Cursor.get(), GetModeNext) == GetResultOK) {
            Result[KeyOf(Cursor->RecordBuffer)] = TextOf(Cursor->RecordBuffer);
        }
        return Result;
    }
    // Keys come in the order of the index: with records (1, "a") and (2, "b"), ByK gives 1, 2 and
    // the descending ByS gives 2, 1. The cursor is set back to physical order afterwards.
    std::vector<int32_t> KeysInIndex(const std::string& IndexName) {
        Cursor->SetIndexName(IndexName);
        std::vector<int32_t> Keys;
        Cursor->SetToBegin();
        while (Table->GetRecord(Cursor.get(), GetModeNext) == GetResultOK) {
            Keys.push_back(KeyOf(Cursor->RecordBuffer));
        }
        Cursor->IndexObjectID = -1;
        return Keys;
    }
    // Positions the cursor on the record with key K (physical walk).
    bool Find(int32_t K) {
        Cursor->IndexObjectID = -1;
        Cursor->SetToBegin();
        while (Table->GetRecord(Cursor.get(), GetModeNext) == GetResultOK) {
            if (KeyOf(Cursor->RecordBuffer) == K) return true;
        }
        return false;
    }
    bool HasKey(const std::string& IndexName, int32_t K) {
        const int32_t ID = Table->IndexManager->IndexDefs.GetIndexDefByName(IndexName)->ObjectID;
        // The probe is a copy, so the cursor's current record stays as it is. Only K is replaced
        // in it, so the index named should be one on K. CheckUniqueKey is true when the key is
        // absent, hence the negation.
        std::vector<unsigned char> Probe(Cursor->Buffer);
        StoreInt32(Probe.data() + Cursor->TableFieldDefs.GetFieldDef(0).BufferOffset, K);
        SetFieldNull(Probe.data(), 0, false);
        return !Table->IndexManager->GetIndex(ID).CheckUniqueKey(Session.SessionID, Probe.data());
    }

    // Declared first and so destroyed last, after the database object and the cursor that refer to
    // it.
    TTestSession Session{-1};
    std::unique_ptr<TVDBDiskDatabaseData> Database;
    TVDBDiskTableData* Table = nullptr;
    std::unique_ptr<TTestCursor> Cursor;
};
