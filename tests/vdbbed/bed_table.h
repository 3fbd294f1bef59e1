// A table of an engine database driven the way the dataset components
// drive it: one cursor of its own with record buffers, inserts, key
// searches, updates, deletes, walks and BLOB values through streams.
//
// The fixture program, the reliability tests and the benchmark use it, so
// that they all exercise the same calls.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "db/storage/table/blob_stream.h"
#include "db/storage/table/blob_value_sink.h"
#include "db/storage/testing/test_table.h"

class TVDBStream;

// Definitions of the tables the bed creates, one line each.
void AddBedField(TVDBCursor& Cursor, const char* Name, uint8_t Type, int32_t Size = 0);
struct TBedColumn {
    const char* FieldName;
    bool Descending = false;
    bool CaseInsensitive = false;
};
// A primary index is unique too.
void AddBedIndex(TVDBCursor& Cursor, const char* Name, bool Primary,
                 std::initializer_list<TBedColumn> Columns);

// How a table kind opens and saves a BLOB field of the cursor's record.
struct TBlobAccess {
    // Mode 0 starts an empty value, 1 reads, 2 reads and writes.
    std::function<std::unique_ptr<TVDBStream>(TVDBCursor& Cursor, int32_t FieldNo, uint8_t Mode)>
        Open;
    std::function<void(TVDBCursor& Cursor, int32_t FieldNo, TVDBStream& Stream)> Save;
    // The whole value without a stream where the table can, as the dataset
    // reads a BLOB field; false leaves it to Open.
    std::function<bool(TVDBCursor& Cursor, int32_t FieldNo, TVDBBlobValueSink& Into)> ReadWhole;
    // The whole new value without a stream where the table can, as the
    // dataset sets a BLOB field; false leaves it to Open and Save.
    std::function<bool(TVDBCursor& Cursor, int32_t FieldNo, const std::string& Data)> WriteWhole;
};

// The BLOB access of a table kind whose OpenBlob and SaveBlobStream take
// the cursor (the memory and the disk table).
template <class TTable>
TBlobAccess BlobAccessOf(TTable& Table) {
    TBlobAccess Access;
    Access.Open = [&Table](TVDBCursor& Cursor, int32_t FieldNo, uint8_t Mode) {
        return std::unique_ptr<TVDBStream>(Table.OpenBlob(&Cursor, false, Mode, FieldNo));
    };
    Access.Save = [&Table](TVDBCursor& Cursor, int32_t FieldNo, TVDBStream& Stream) {
        Table.SaveBlobStream(&Cursor, FieldNo, dynamic_cast<TVDBTableBlobStream&>(Stream));
    };
    if constexpr (requires(TVDBBlobValueSink & Into) { Table.ReadWholeBlob(nullptr, 0, Into); }) {
        Access.ReadWhole = [&Table](TVDBCursor& Cursor, int32_t FieldNo, TVDBBlobValueSink& Into) {
            return Table.ReadWholeBlob(&Cursor, FieldNo, Into);
        };
    }
    if constexpr (requires { Table.WriteWholeBlob(nullptr, 0, nullptr, 0); }) {
        Access.WriteWhole = [&Table](TVDBCursor& Cursor, int32_t FieldNo, const std::string& Data) {
            return Table.WriteWholeBlob(&Cursor, FieldNo, Data.data(),
                                        static_cast<int64_t>(Data.size()));
        };
    }
    return Access;
}

class TBedTable {
public:
    // Takes a cursor connected to its table. OnClose runs after the cursor
    // has left the table (a disk table is then freed).
    TBedTable(std::unique_ptr<TTestCursor> Cursor, TBlobAccess Blobs,
              std::function<void()> OnClose = {});
    ~TBedTable();
    TBedTable(const TBedTable&) = delete;
    TBedTable& operator=(const TBedTable&) = delete;

    TTestCursor& Cursor() { return *OwnCursor; }
    TVDBTableData& Table() { return TableData; }
    // The object ID of the index called Name (30000-ish errors are the
    // engine's; a missing name is a programming error here).
    int32_t IndexID(const std::string& Name) const;
    // Orders the cursor by the index called Name, or physically for "".
    void UseIndex(const std::string& Name);

    // A fresh record buffer with every field NULL.
    void BeginInsert();
    // Posts the record buffer as a new record (AUTOINC values assigned,
    // constraints checked); false when the table refused it.
    bool Post();
    // Posts the edited record buffer over the current record.
    bool PostEdit();
    // Keeps the current record as the old one of an edit.
    void BeginEdit();
    bool Delete();

    // The first record whose key in the current index equals the values in
    // Key (a record buffer with the key fields set, KeyFields of them), read
    // into the record buffer.
    bool FindKey(const void* Key, int32_t KeyFields, uint8_t ScanKind);
    void First();
    // The next record in the cursor's order, read; false at the end.
    bool Next();
    bool ReadCurrent();
    int64_t RecordCount();

    // The BLOB field of the record buffer: replaced by Data (empty makes it
    // NULL), or read whole (into Into, whose room is reused: a reader of many
    // values then allocates and clears no buffer per value).
    void WriteBlob(int32_t FieldNo, const std::string& Data);
    std::string ReadBlob(int32_t FieldNo);
    void ReadBlob(int32_t FieldNo, std::string& Into);

private:
    void ForgetBlobs();

    TVDBTableData& TableData;
    TBlobAccess Blobs;
    std::function<void()> OnClose;
    std::unique_ptr<TTestCursor> OwnCursor;
    int32_t KeyFields = 0;
    unsigned char* KeyBuffer = nullptr;
};
