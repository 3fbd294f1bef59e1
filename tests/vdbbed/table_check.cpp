// Table snapshots and the index check.
#include "tests/vdbbed/table_check.h"

#include <cstring>
#include <set>

#include "db/foundation/errors/exception.h"
#include "db/storage/btree/record_index.h"

namespace {

// A vector has the ordering that the map and set keys need.
std::vector<unsigned char> IDBytes(const TVDBRecordID& ID) {
    return {ID.begin(), ID.end()};
}

}  // namespace

// Maps each record's ID to its bytes and the content of its BLOBs, so snapshots can be compared
// without regard to the order of reading.
std::map<std::vector<unsigned char>, TRecordSnapshot> SnapshotTable(TBedTable& Table,
                                                                    bool Tolerant) {
    std::map<std::vector<unsigned char>, TRecordSnapshot> Records;
    TTestCursor& Cursor = Table.Cursor();
    const TVDBFieldDefs& Fields = Cursor.TableFieldDefs;
    Table.UseIndex("");
    Table.First();
    while (Table.Next()) {
        TRecordSnapshot& Record = Records[IDBytes(Cursor.RecordID)];
        Record.Data.assign(Cursor.RecordBuffer, Cursor.RecordBuffer + Cursor.RecordDataSize);
        for (int32_t F = 0; F < Fields.GetCount(); ++F) {
            const TVDBFieldDef& Def = Fields.GetFieldDef(F);
            if (!Def.IsBlob()) continue;
            // The record's own bytes for a BLOB are blanked, so that Data does not depend on them
            // and the content is compared through Blobs. This comes before the null test, which
            // reads the cursor's untouched buffer, so null fields are blanked as well.
            std::memset(Record.Data.data() + Def.BufferOffset, 0,
                        static_cast<size_t>(Def.BufferSize));
            if (IsFieldNull(Cursor.RecordBuffer, F)) continue;
            try {
                Record.Blobs[F] = Table.ReadBlob(F);
            } catch (const EVDBException&) {
                // A tolerated failure leaves no entry in Blobs, just as a null field does.
                if (!Tolerant) throw;
            }
        }
    }
    return Records;
}

// The walk in physical order supplies the set of records that every index must list. An empty
// result means no findings; otherwise there is one line for each.
std::string CheckIndexes(TBedTable& Table) {
    std::string Findings;
    TTestCursor& Cursor = Table.Cursor();
    std::set<std::vector<unsigned char>> Physical;
    Table.UseIndex("");
    Table.First();
    while (Table.Next()) Physical.insert(IDBytes(Cursor.RecordID));

    const TVDBIndexDefs& Defs = Table.Table().IndexManager->IndexDefs;
    std::vector<unsigned char> Previous(static_cast<size_t>(Cursor.RecordBufferSize));
    for (int32_t I = 0; I < Defs.GetCount(); ++I) {
        const TVDBIndexDef& Def = Defs.GetIndexDef(I);
        TVDBIndex& Index = Table.Table().IndexManager->GetIndex(Def.ObjectID);
        if (auto* Tree = dynamic_cast<TVDBBTreeRecordIndex*>(&Index)) {
            // A failed integrity check becomes a finding, so the walk below still runs. Exceptions
            // from that walk go to the caller.
            try {
                Tree->CheckIntegrity(Cursor.Session->SessionID);
            } catch (const EVDBException& E) {
                Findings += Def.Name + ": " + E.what() + "\n";
            }
        }
        std::set<std::vector<unsigned char>> Listed;
        Table.UseIndex(Def.Name);
        Table.First();
        bool First = true;
        while (Table.Next()) {
            if (!Listed.insert(IDBytes(Cursor.RecordID)).second)
                Findings += Def.Name + ": a record listed twice\n";
            // The index's own comparison judges the order over all its columns. Equal keys pass,
            // and the first record is skipped because Previous holds nothing yet.
            if (!First && Index.CompareRecordKeys(Previous.data(), Cursor.RecordBuffer,
                                                  Def.GetColumnCount()) > 0)
                Findings += Def.Name + ": keys out of order\n";
            // Next reuses the cursor's buffer, so the record must be copied before moving on.
            std::memcpy(Previous.data(), Cursor.RecordBuffer, Previous.size());
            First = false;
        }
        // Comparing the sets also catches an index that lists the right number of records but the
        // wrong ones.
        if (Listed != Physical) {
            Findings += Def.Name + ": lists " + std::to_string(Listed.size()) +
                        " records, the table has " + std::to_string(Physical.size()) + "\n";
        }
    }
    Table.UseIndex("");
    return Findings;
}
