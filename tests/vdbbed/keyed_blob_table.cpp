/*
 * Drives a three-field table through a bed table. Inserts and updates run from a begin call
 * through the field writes to a post, and a refused post becomes an exception. Updates and deletes
 * first position the cursor through the unique index, with a search buffer that is sized once and
 * shared between calls.
 */
#include "tests/vdbbed/keyed_blob_table.h"

#include <stdexcept>

#include "db/foundation/values/data_types.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/storage/table/scan_search_condition.h"

void DefineKeyedBlobTable(TVDBCursor& Cursor) {
    AddBedField(Cursor, "K", adtInteger);
    AddBedField(Cursor, "Name", adtString, 24);
    AddBedField(Cursor, "Payload", adtBlob);
    AddBedIndex(Cursor, "ByK", true, {{"K"}});
    AddBedIndex(Cursor, "ByName", false, {{"Name", true, true}});
}

TKeyedBlobTable::TKeyedBlobTable(TBedTable& Table) : Table(Table) {
    // The search key has the size of a whole record, because Find writes K into it at the field's
    // place. The record size is read here once, so the table must already have its fields.
    Key.resize(static_cast<size_t>(Table.Cursor().RecordBufferSize));
}

void TKeyedBlobTable::Insert(int32_t K, const std::string& Name, const std::string& Blob) {
    Table.BeginInsert();
    Put(K, Name, Blob);
    if (!Table.Post()) throw std::runtime_error("insert refused");
}

void TKeyedBlobTable::Update(int32_t K, const std::string& Name, const std::string& Blob) {
    // Find leaves "ByK" selected, and BeginEdit then works on the record it stopped at.
    Find(K);
    Table.BeginEdit();
    Put(K, Name, Blob);
    if (!Table.PostEdit()) throw std::runtime_error("update refused");
}

void TKeyedBlobTable::Delete(int32_t K) {
    Find(K);
    if (!Table.Delete()) throw std::runtime_error("delete refused");
}

std::map<int32_t, TKeyedBlobTable::TSeen> TKeyedBlobTable::Read(bool Tolerant) {
    std::map<int32_t, TSeen> Seen;
    TVDBCursor& C = Table.Cursor();
    Table.UseIndex("");
    Table.First();
    TVDBVariant Value;
    while (Table.Next()) {
        C.GetFieldValue(Value, KeyField, true);
        // A second record with the same K lands in the same entry: Times becomes 2, and the later
        // name and BLOB replace the earlier ones.
        TSeen& Row = Seen[Value.GetAsInteger()];
        ++Row.Times;
        C.GetFieldValue(Value, NameField, true);
        Row.Name = Value.GetAsString();
        try {
            Row.Blob = Table.ReadBlob(BlobField);
        } catch (const std::exception&) {
            if (!Tolerant) throw;
            Row.BlobReadable = false;
        }
    }
    return Seen;
}

// Needs a begun insert or edit, as it fills the cursor's current record and leaves posting to the
// caller.
void TKeyedBlobTable::Put(int32_t K, const std::string& Name, const std::string& Blob) {
    TVDBCursor& C = Table.Cursor();
    TVDBVariant KeyValue, NameValue;
    KeyValue.SetAsInteger(K);
    C.SetFieldValue(KeyValue, KeyField, nullptr, true);
    NameValue.SetAsString(Name);
    C.SetFieldValue(NameValue, NameField, nullptr, true);
    Table.WriteBlob(BlobField, Blob);
}

void TKeyedBlobTable::Find(int32_t K) {
    TVDBCursor& C = Table.Cursor();
    Table.UseIndex("ByK");
    C.InitRecordBuffer(Key.data(), false);
    TVDBVariant Value;
    Value.SetAsInteger(K);
    C.SetFieldValue(Value, KeyField, Key.data(), true);
    if (!Table.FindKey(Key.data(), 1, ScanKindEqual)) {
        throw std::runtime_error("key " + std::to_string(K) + " not found");
    }
}
