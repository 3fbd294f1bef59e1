// Our side: the measurement table and a BLOB table in a database file,
// each driven through a bed table (a cursor with its own buffers), as the
// dataset components drive a table.
#include "bench/engine_vs_sqlite/engine_side.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "db/foundation/values/data_types.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/storage/table/scan_search_condition.h"
#include "tests/vdbbed/bed_database.h"
#include "tests/vdbbed/measurement_table.h"

namespace {

// The order of the fields matters: WriteBlobs and ReadBlobs address Data by the number 1, its
// place counting from 0, so a field added before it would shift that number.
void DefineBlobTable(TVDBCursor& Cursor) {
    AddBedField(Cursor, "ID", adtAutoInc);
    AddBedField(Cursor, "Data", adtBlob);
    AddBedIndex(Cursor, "ByID", true, {{"ID"}});
}

// Ends the process at once, so a refused row can't leave a timing over fewer rows than asked for.
[[noreturn]] void Fail(const char* What) {
    std::fprintf(stderr, "engine: %s\n", What);
    std::abort();
}

// The workloads dereference Measurements, Blobs and Database unchecked, so Create or Open must
// come first and none may follow Close. The cursor position, Key and Value are shared by the
// methods, so one workload must finish before the next starts.
class TEngineSide : public TBenchSide {
public:
    explicit TEngineSide(TBedOpenMode Mode) : Mode(Mode) {}
    ~TEngineSide() override { Close(); }

    void Create(const std::string& Path) override {
        Database = CreateDiskBedDatabase(Path, Mode);
        Measurements = Database->CreateTable("Measurement", DefineMeasurementTable);
        Blobs = Database->CreateTable("Blobs", DefineBlobTable);
        // Seek builds its search key as a whole record, so Key needs the length of the measurement
        // table's record buffer.
        Key.assign(static_cast<size_t>(Measurements->Cursor().RecordBufferSize), 0);
    }
    void Open(const std::string& Path) override {
        Database = OpenDiskBedDatabase(Path, Mode);
        Measurements = Database->OpenTable("Measurement");
        Blobs = Database->OpenTable("Blobs");
        Key.assign(static_cast<size_t>(Measurements->Cursor().RecordBufferSize), 0);
    }
    void Close() override {
        // The tables are released before the database they came from. Resetting an empty pointer
        // does nothing, so the destructor may call this again after an explicit Close.
        Measurements.reset();
        Blobs.reset();
        Database.reset();
    }
    int64_t FileSize(const std::string& Path) override {
        struct stat Info {};
        return stat(Path.c_str(), &Info) == 0 ? static_cast<int64_t>(Info.st_size) : -1;
    }

    void Insert(int64_t First, int64_t Count, bool OneTransaction) override {
        TBedTable& T = *Measurements;
        if (OneTransaction) Database->StartTransaction();
        for (int64_t Seed = First; Seed < First + Count; ++Seed) {
            const TMeasurementRow Row = MeasurementRow(Seed);
            T.BeginInsert();
            // The memo is not left to the record buffer alone: it goes in through WriteBlob,
            // between BeginInsert and Post like the other fields.
            PutMeasurementRow(T.Cursor(), Row, T.Cursor().RecordBuffer);
            T.WriteBlob(mfMemo, Row.Memo);
            if (!T.Post()) Fail("insert refused");
        }
        if (OneTransaction) Database->Commit(false);
    }
    int64_t Lookup(const std::vector<int64_t>& Keys) override {
        TBedTable& T = *Measurements;
        T.UseIndex("ByID");
        int64_t Sum = 0;
        for (const int64_t ID : Keys) {
            // A key that isn't found adds nothing to the sum, and a key listed twice is read and
            // added twice.
            if (Seek(ID, ScanKindEqual)) Sum += ReadRow();
        }
        return Sum;
    }
    int64_t RangeScan(int64_t From, int64_t To) override {
        TBedTable& T = *Measurements;
        T.UseIndex("ByID");
        int64_t Count = 0;
        // Seek lands on the first key at or above From, so that row is handled before Next is
        // called. The break relies on ascending keys and comes before the count: with From 33333
        // and To 34332, row 34333 ends the loop and 1000 rows are counted.
        for (bool Found = Seek(From, ScanKindGreaterOrEqual); Found; Found = T.Next()) {
            if (CurrentID() > To) break;
            Count += ReadRow() > 0 ? 1 : 0;
        }
        return Count;
    }
    int64_t FullScan() override {
        TBedTable& T = *Measurements;
        T.UseIndex("");
        T.First();
        int64_t Count = 0;
        while (T.Next()) Count += ReadRow() > 0 ? 1 : 0;
        return Count;
    }

    int64_t UpdateAll() override {
        TBedTable& T = *Measurements;
        T.UseIndex("");
        T.First();
        int64_t Count = 0;
        Database->StartTransaction();
        while (T.Next()) {
            TVDBCursor& C = T.Cursor();
            T.BeginEdit();
            C.GetFieldValue(Value, mfO2, true);
            // The number is taken out before Value is cleared, because the same variant then
            // carries the new value back.
            const double O2 = Value.GetAsDouble();
            Value.Clear(0);
            Value.SetAsDouble(O2 + 1);
            C.SetFieldValue(Value, mfO2, nullptr, true);
            if (!T.PostEdit()) Fail("update refused");
            ++Count;
        }
        Database->Commit(false);
        return Count;
    }

    void WriteBlobs(int64_t Size, int64_t Count) override {
        Database->StartTransaction();
        for (int64_t Seed = 0; Seed < Count; ++Seed) {
            Blobs->BeginInsert();
            Blobs->WriteBlob(1, BenchBlob(Seed, Size));
            if (!Blobs->Post()) Fail("BLOB insert refused");
        }
        Database->Commit(false);
    }
    int64_t ReadBlobs() override {
        Blobs->UseIndex("");
        Blobs->First();
        int64_t Bytes = 0;
        // One string for every value, as SQLite's side keeps one.
        std::string Copy;
        while (Blobs->Next()) {
            Blobs->ReadBlob(1, Copy);
            // Forty values of 1048576 bytes add up to 41943040.
            Bytes += static_cast<int64_t>(Copy.size());
        }
        return Bytes;
    }

private:
    bool Seek(int64_t ID, uint8_t ScanKind) {
        TVDBCursor& C = Measurements->Cursor();
        C.InitRecordBuffer(Key.data(), false);
        Value.Clear(0);
        // The key is narrowed to 32 bits, so IDs must stay below 2^31.
        Value.SetAsInteger(static_cast<int32_t>(ID));
        C.SetFieldValue(Value, mfID, Key.data(), true);
        return Measurements->FindKey(Key.data(), 1, ScanKind);
    }
    int64_t CurrentID() {
        Measurements->Cursor().GetFieldValue(Value, mfID, true);
        return Value.GetAsLargeInt();
    }
    // The row's date, with the columns SQLite's side reads touched too.
    int64_t ReadRow() {
        const TMeasurementRow Row = GetMeasurementRow(Measurements->Cursor());
        // Either text being empty takes off 1 in total, and a negative O2 another 1: a date of
        // 40000 with both texts empty and O2 at -1 gives 39998.
        return Row.MeasuredOn + (Row.CustomerNo.empty() || Row.Remark.empty() ? -1 : 0) +
               (Row.O2 < 0 ? -1 : 0);
    }

    TBedOpenMode Mode;
    std::unique_ptr<TBedDatabase> Database;
    // Declared after Database, so they are also destroyed before it.
    std::unique_ptr<TBedTable> Measurements, Blobs;
    std::vector<unsigned char> Key;
    TVDBVariant Value;
};

}  // namespace

std::unique_ptr<TBenchSide> CreateEngineSide(TBedOpenMode Mode) {
    return std::make_unique<TEngineSide>(Mode);
}
