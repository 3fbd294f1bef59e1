// A local session on one database and cursors over a small "People" table
// (ID integer with a primary index, Name string(20) not null, Memo BLOB),
// for the cursor's tests:
//   TLocalCursorBed Bed("MEMORY");
//   auto& C = Bed.NewCursor();  Bed.CreatePeople(C);  Bed.Insert(C, 1, "Ann");
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/components/local/local_cursor.h"
#include "db/components/local/local_engine.h"
#include "db/components/local/local_session.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/storage/table/constraint_manager.h"
#include "db/storage/table/record_image.h"

class TBufferedCursor : public TVDBLocalCursor {
public:
    // Buffers for the layout InitFieldDefs computed.
    void OpenWithBuffers() {
        Open();
        InitFieldDefs();
        Buffer.assign(static_cast<size_t>(RecordBufferSize), 0);
        OldBuffer.assign(static_cast<size_t>(RecordBufferSize), 0);
        RecordBuffer = Buffer.data();
        OldRecordBuffer = OldBuffer.data();
    }
    // The record as it stands becomes the before-edit image.
    void KeepBeforeEdit() { OldBuffer.assign(Buffer.begin(), Buffer.end()); }
    int32_t IntAt(int32_t FieldNo) {
        TVDBVariant Value;
        GetFieldValue(Value, FieldNo, true);
        return Value.IsNull() ? -1 : Value.GetAsInteger();
    }
    std::string TextAt(int32_t FieldNo) {
        TVDBVariant Value;
        GetFieldValue(Value, FieldNo, true);
        return Value.GetAsString();
    }
    void SetInt(int32_t FieldNo, int32_t V) {
        TVDBVariant Value;
        Value.SetAsInteger(V);
        SetFieldValue(Value, FieldNo, nullptr, true);
    }
    void SetText(int32_t FieldNo, const std::string& V) {
        TVDBVariant Value;
        Value.SetAsString(V);
        SetFieldValue(Value, FieldNo, nullptr, true);
    }
    // Stands on the record with ID Id (a full scan); false when none.
    bool Seek(int32_t Id) {
        SetToBegin();
        while (GetRecord(GetModeNext) == GetResultOK) {
            if (IntAt(0) == Id) return true;
        }
        return false;
    }
    std::vector<int32_t> Ids() {
        std::vector<int32_t> Result;
        SetToBegin();
        while (GetRecord(GetModeNext) == GetResultOK) Result.push_back(IntAt(0));
        return Result;
    }

    std::vector<unsigned char> Buffer, OldBuffer;
};

class TLocalCursorBed {
public:
    explicit TLocalCursorBed(const std::string& DatabaseName,
                             const std::string& FileName = std::string()) {
        StartLocalEngine();
        Session.DatabaseName = DatabaseName;
        Session.DatabaseFileName = FileName;
    }
    // Never raises: a test that stopped half-way (a raise inside a
    // transaction) must report its own failure, and a raise from here while
    // that failure unwinds would end the process. An open transaction is
    // rolled back first, so that the disconnect finds none.
    ~TLocalCursorBed() {
        LogIfRaises([this] {
            if (Session.InTransaction && Session.GetConnected()) Session.Rollback();
        });
        Cursors.clear();
        LogIfRaises([this] { Session.SetConnected(false); });
    }

    TBufferedCursor& NewCursor(const std::string& Table = "People") {
        if (!Session.GetConnected()) Session.SetConnected(true);
        Cursors.push_back(std::make_unique<TBufferedCursor>());
        TBufferedCursor& Cursor = *Cursors.back();
        Cursor.Session = &Session;
        Cursor.TableName = Table;
        return Cursor;
    }

    // Defines People on the cursor, creates it and opens the cursor on it.
    static void CreatePeople(TBufferedCursor& Cursor, bool WithIndex = true) {
        DefinePeople(Cursor, WithIndex);
        Cursor.CreateTable();
        Cursor.OpenWithBuffers();
    }
    static void DefinePeople(TBufferedCursor& Cursor, bool WithIndex = true) {
        Cursor.TableFieldDefs.Clear();
        Cursor.IndexDefs.Clear();
        Cursor.ConstraintDefs.Clear();
        Cursor.ConstraintDefs.AddNotNull().TargetName = "Name";
        AddField(Cursor, "ID", adtInteger, 0);
        AddField(Cursor, "Name", adtString, 20);
        AddField(Cursor, "Memo", adtBlob, 0);
        if (WithIndex) AddPrimaryIndex(Cursor, "ID");
    }
    // A table of ID integer and Name string(20), with a counter field Seq,
    // a BLOB field Memo and a primary index on ID where asked; created and
    // opened on the cursor.
    struct TIdNameExtras {
        bool Counter = false;
        bool Blob = false;
        bool KeyIndex = false;
    };
    static void CreateIdName(TBufferedCursor& Cursor, TIdNameExtras Extras) {
        Cursor.TableFieldDefs.Clear();
        AddField(Cursor, "ID", adtInteger, 0);
        AddField(Cursor, "Name", adtString, 20);
        if (Extras.Counter) AddField(Cursor, "Seq", adtAutoInc, 0);
        if (Extras.Blob) AddField(Cursor, "Memo", adtBlob, 0);
        if (Extras.KeyIndex) AddPrimaryIndex(Cursor, "ID");
        Cursor.CreateTable();
        Cursor.OpenWithBuffers();
    }
    // A primary index "PK" over one field, with its key constraint.
    static void AddPrimaryIndex(TBufferedCursor& Cursor, const std::string& FieldName) {
        TVDBIndexDef& Index = Cursor.IndexDefs.Add();
        Index.Name = "PK";
        Index.Primary = Index.Unique = true;
        Index.SetColumnCount(1);
        Index.GetColumn(0).FieldName = FieldName;
        IndexDefToKeyConstraint(Index, Cursor.ConstraintDefs);
    }
    static void AddField(TBufferedCursor& Cursor, const std::string& Name, uint8_t Type,
                         int32_t Size) {
        TVDBFieldDef& Def = Cursor.TableFieldDefs.Add();
        Def.Name = Name;
        Def.SetDataType(Type, Size);
    }
    // BeginInsert, the values, post; the cursor's LastErrorCode.
    static int32_t Insert(TBufferedCursor& Cursor, int32_t Id, const std::string& Name) {
        Cursor.BeginInsert();
        Cursor.InitRecordBuffer(Cursor.RecordBuffer, true);
        Cursor.SetInt(0, Id);
        if (!Name.empty()) Cursor.SetText(1, Name);
        Cursor.PostRecord(true);
        return Cursor.LastErrorCode;
    }

    TVDBLocalSession Session;
    std::vector<std::unique_ptr<TBufferedCursor>> Cursors;
};
