// "TEMP" tables: a record appended by writing it into the record store's
// own room. It must number and count as an insert does, read back as
// written, and take nothing (nothing written, nothing counted) wherever an
// insert keeps more than the record or the store has no room ready.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/databases/temporary_database_data.h"
#include "db/storage/databases/temporary_record_manager.h"
#include "db/storage/databases/temporary_table_data.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/record_bitmap.h"
#include "db/storage/testing/table_test_util.h"
#include "db/storage/testing/test_table.h"

namespace {

TVDBBaseIndexManager::TIndexFactory InPlaceTestIndexes() {
    return [](TVDBBaseIndexManager* M) { return std::make_unique<TTestIndex>(M); };
}

// The writer's side: the record it puts down (N, a five-letter text) and
// the times it was asked.
struct TWriter {
    int32_t N = 0;
    int32_t NOffset = 0;
    int32_t TextOffset = 0;
    int32_t Calls = 0;
    int32_t RecordSize = 0;

    static void Write(void* Context, unsigned char* Record) noexcept {
        auto& Self = *static_cast<TWriter*>(Context);
        ++Self.Calls;
        std::memset(Record, 0, static_cast<size_t>(Self.RecordSize));
        SetFieldNull(Record, 1, true);  // T stays Null
        StoreInt32(Record + Self.NOffset, Self.N);
        std::memcpy(Record + Self.TextOffset, "abcde", 5);
    }
};

class TAppendInPlaceTest : public ::testing::Test {
protected:
    void TearDown() override {
        Cursor.reset();
        Database.reset();
    }

    // A table of N INTEGER, T STRING(5) and what AddMore adds, growing its
    // memory block GrowBy records at a time, with Memory for its records.
    void Create(int32_t GrowBy, int64_t Memory,
                const std::function<void(TVDBFieldDefs&)>& AddMore = nullptr) {
        Cursor.reset();
        Database = std::make_unique<TVDBTemporaryDatabaseData>(InPlaceTestIndexes());
        Table = new TVDBTemporaryTableData(Database.get(), "T", InPlaceTestIndexes(), GrowBy, 10, Memory);
        Cursor = std::make_unique<TTestCursor>(*Table, Session);
        AddTestField(Cursor->TableFieldDefs, "N", adtInteger);
        AddTestField(Cursor->TableFieldDefs, "T", adtString, 5);
        if (AddMore) AddMore(Cursor->TableFieldDefs);
        Cursor->CreateTable();
        Cursor->Refresh();
        Writer.NOffset = Cursor->TableFieldDefs.GetFieldDef(0).BufferOffset;
        Writer.TextOffset = Cursor->TableFieldDefs.GetFieldDef(1).BufferOffset;
        Writer.RecordSize = Cursor->RecordDataSize;
    }

    TVDBTableData::TPlainAppend AppendInPlace(int32_t N) {
        Writer.N = N;
        return Table->AppendInPlace(Cursor.get(), Cursor->RecordDataSize, &TWriter::Write,
                                    &Writer);
    }
    // The insert a caller makes where the append in place is refused.
    bool Insert(int32_t N) {
        Cursor->InitRecordBuffer(Cursor->RecordBuffer, false);
        SetFieldNull(Cursor->RecordBuffer, 0, false);
        StoreInt32(Cursor->RecordBuffer + Writer.NOffset, N);
        return Table->InsertRecord(Cursor.get());
    }
    int32_t ReadN(int64_t RecordNo) {
        std::vector<unsigned char> Read(static_cast<size_t>(Cursor->RecordBufferSize));
        Table->Records().ReadRecord(RecordNo, Read.data());
        return LoadInt32(Read.data() + Writer.NOffset);
    }

    TTestSession Session;
    std::unique_ptr<TVDBTemporaryDatabaseData> Database;
    TVDBTemporaryTableData* Table = nullptr;
    std::unique_ptr<TTestCursor> Cursor;
    TWriter Writer;
};

using TAppend = TVDBTableData::TPlainAppend;

// A record goes in place while the memory block has room; the one that
// would take or grow the block is left to the insert, and the next go in
// place again. The numbers, the count and the records read back are an
// insert's.
TEST_F(TAppendInPlaceTest, RecordsGoInPlaceWhileTheBlockHasRoomAndNumberAsInserts) {
    Create(3, -1);
    std::string Paths;
    for (int32_t N = 0; N < 10; ++N) {
        const int64_t Before = Table->InternalGetRecordCount(Cursor.get());
        const TAppend Done = AppendInPlace(N * 7);
        if (Done == TAppend::NotPlain) {
            EXPECT_EQ(Table->InternalGetRecordCount(Cursor.get()), Before);
            ASSERT_TRUE(Insert(N * 7));
            Paths += 'i';
        } else {
            ASSERT_EQ(Done, TAppend::Appended);
            Paths += 'p';
        }
        EXPECT_EQ(TemporaryRecordNo(Cursor->RecordID), N);
        EXPECT_EQ(Table->InternalGetRecordCount(Cursor.get()), N + 1);
        EXPECT_FALSE(Cursor->AtBOF);
        EXPECT_FALSE(Cursor->AtEOF);
    }
    EXPECT_EQ(Paths, "ippippippi");
    EXPECT_EQ(Writer.Calls, 6);
    std::vector<unsigned char> Read(static_cast<size_t>(Cursor->RecordBufferSize));
    for (int32_t N = 0; N < 10; ++N) {
        EXPECT_EQ(ReadN(N), N * 7) << N;
        Table->Records().ReadRecord(N, Read.data());
        EXPECT_FALSE(IsFieldNull(Read.data(), 0));
        // The writer's text went with the records it wrote, the insert's
        // Null with the others.
        const bool InPlace = Paths[static_cast<size_t>(N)] == 'p';
        EXPECT_EQ(std::memcmp(Read.data() + Writer.TextOffset, "abcde", 5) == 0, InPlace) << N;
    }
}

// Past the part kept in memory the records go to the file, through the
// insert: the append in place takes none of them.
TEST_F(TAppendInPlaceTest, RecordsPastTheMemoryPartAreLeftToTheInsert) {
    Create(100, 0);
    Create(100, int64_t{Writer.RecordSize} * 10 * 4);  // four records in memory
    ASSERT_EQ(Table->Records().GetMemoryRecordLimit(), 4);
    std::string Paths;
    for (int32_t N = 0; N < 8; ++N) {
        if (AppendInPlace(N) == TAppend::Appended) {
            Paths += 'p';
        } else {
            ASSERT_TRUE(Insert(N));
            Paths += 'i';
        }
    }
    EXPECT_EQ(Paths, "ipppiiii");
    EXPECT_TRUE(Table->Records().HasTemporaryFile());
    for (int32_t N = 0; N < 8; ++N) EXPECT_EQ(ReadN(N), N) << N;
}

// Wherever an insert keeps something beside the record, or the caller's
// record is not the store's, nothing is written and nothing counted.
TEST_F(TAppendInPlaceTest, ATableThatKeepsMoreThanItsRecordsTakesNothing) {
    struct TCase {
        const char* What;
        std::function<void(TVDBFieldDefs&)> AddFields;
        std::function<void()> After;
        int32_t SizeChange;
    };
    const std::vector<TCase> Cases = {
        {"an index", nullptr,
         [this] {
             TVDBIndexDef Def;
             Def.Name = "ByN";
             Def.SetColumns({{"N"}, {""}, {""}});
             Cursor->AddIndex(Def);
         },
         0},
        {"a counter field", [](TVDBFieldDefs& Defs) { AddTestField(Defs, "C", adtAutoInc); },
         nullptr, 0},
        {"a BLOB field", [](TVDBFieldDefs& Defs) { AddTestField(Defs, "B", adtBlob); }, nullptr,
         0},
        {"a built bitmap on the cursor", nullptr,
         [this] {
             Cursor->RecordBitmap = std::make_unique<TVDBRecordBitmap>(Table);
             Cursor->RecordBitmap->Built = true;
         },
         0},
        {"a smaller record", nullptr, nullptr, -1},
        {"a larger record", nullptr, nullptr, 1},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        Create(100, -1, Case.AddFields);
        ASSERT_TRUE(Insert(1));  // the block has room from here on
        if (Case.After) Case.After();
        Writer.Calls = 0;
        Writer.N = 2;
        EXPECT_EQ(Table->AppendInPlace(Cursor.get(), Cursor->RecordDataSize + Case.SizeChange,
                                       &TWriter::Write, &Writer),
                  TAppend::NotPlain);
        EXPECT_EQ(Writer.Calls, 0);
        EXPECT_EQ(Table->InternalGetRecordCount(Cursor.get()), 1);
        EXPECT_EQ(ReadN(0), 1);
    }
}

// The TEMP database is shared by the process: a result table opened by name
// from another session takes appends and reads from other threads, and an
// insert that grows the memory block moves every record. Two threads append
// (in place where there is room, by the insert where the block must grow),
// a third reads the table through again and again: no record is lost or
// counted twice, every record read is whole, and each writer's records
// stand in the order it wrote them.
TEST_F(TAppendInPlaceTest, AppendsAndReadsFromThreadsLoseNothing) {
    Create(3, -1);
    constexpr int32_t PerWriter = 3000;
    constexpr int32_t WriterBase = 1000000;
    TTestSession ReaderSession;
    TTestSession WriterSessions[2];
    TTestCursor Reader(*Table, ReaderSession);
    TTestCursor WriterA(*Table, WriterSessions[0]);
    TTestCursor WriterB(*Table, WriterSessions[1]);
    TTestCursor* Writers[2] = {&WriterA, &WriterB};
    std::atomic<int32_t> Writing{2};
    int32_t InPlace[2] = {0, 0};
    auto Write = [&](int32_t W) {
        TVDBCursor& Own = *Writers[W];
        TWriter Mine = Writer;
        for (int32_t I = 0; I < PerWriter; ++I) {
            Mine.N = (W + 1) * WriterBase + I;
            const TAppend Done =
                Table->AppendInPlace(&Own, Own.RecordDataSize, &TWriter::Write, &Mine);
            if (Done == TAppend::Appended) {
                ++InPlace[W];
                continue;
            }
            Own.InitRecordBuffer(Own.RecordBuffer, false);
            SetFieldNull(Own.RecordBuffer, 0, false);
            StoreInt32(Own.RecordBuffer + Mine.NOffset, Mine.N);
            if (!Table->InsertRecord(&Own)) ADD_FAILURE() << "insert refused";
        }
        Writing.fetch_sub(1);
    };
    std::string ReadFault;
    int32_t Passes = 0;
    auto ReadThrough = [&] {
        int32_t Last[2] = {-1, -1};
        Reader.AtBOF = true;
        Reader.AtEOF = false;
        while (ReadFault.empty() && Table->GetRecord(&Reader, GetModeNext) == GetResultOK) {
            const unsigned char* Record = Reader.RecordBuffer;
            const int32_t N = LoadInt32(Record + Writer.NOffset);
            const int32_t W = N / WriterBase - 1;
            const bool TextWhole = IsFieldNull(Record, 1) ||
                                   std::memcmp(Record + Writer.TextOffset, "abcde", 5) == 0;
            if (IsFieldNull(Record, 0) || W < 0 || W > 1 || !TextWhole) {
                ReadFault = "a record not whole: " + std::to_string(N);
            } else if (N % WriterBase <= Last[W]) {
                ReadFault = "out of order: " + std::to_string(N);
            } else {
                Last[W] = N % WriterBase;
            }
        }
        ++Passes;
    };
    std::thread Read([&] {
        do {
            ReadThrough();
        } while (Writing.load() > 0 && ReadFault.empty());
    });
    std::thread A(Write, 0);
    std::thread B(Write, 1);
    A.join();
    B.join();
    Read.join();
    EXPECT_EQ(ReadFault, "");
    EXPECT_GE(Passes, 1);
    ASSERT_EQ(Table->InternalGetRecordCount(Cursor.get()), 2 * PerWriter);
    // Both ways were taken: the block grew under the appends.
    EXPECT_GT(InPlace[0] + InPlace[1], 0);
    EXPECT_LT(InPlace[0] + InPlace[1], 2 * PerWriter);
    std::vector<int32_t> Next = {0, 0};
    for (int64_t No = 0; No < 2 * PerWriter; ++No) {
        const int32_t N = ReadN(No);
        const int32_t W = N / WriterBase - 1;
        ASSERT_TRUE(W == 0 || W == 1) << No << ": " << N;
        ASSERT_EQ(N % WriterBase, Next[static_cast<size_t>(W)]) << No;
        ++Next[static_cast<size_t>(W)];
    }
}

}  // namespace
