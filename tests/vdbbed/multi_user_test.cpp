// Four processes insert into and update one table of a multi-user database
// at once; afterwards the table holds exactly what their commits made.
//
// Each writer inserts rows of its own and adds to the counters of rows it
// inserted before, alone or in small transactions, for a fixed number of
// operations. A change the engine refuses (a lock it could not get) is
// rolled back and not counted. Each writer reports its committed rows and
// counters on a pipe; the parent then finds exactly those rows, with those
// counters, and indexes that agree with the table.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "db/foundation/values/data_types.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/storage/table/scan_search_condition.h"
#include "tests/vdbbed/bed_database.h"
#include "tests/vdbbed/table_check.h"

namespace {

constexpr int Writers = 4;
// Counted in whole batches, so a writer can run slightly over: at 149 a batch of three ends at
// 152.
constexpr int OperationsPerWriter = 150;
// These follow the order in which DefineSharedTable adds the fields.
constexpr int32_t KeyField = 0, WriterField = 1, CounterField = 2, NoteField = 3;

// The second index makes every insert maintain two trees of keys, while a counter update changes
// no indexed field.
void DefineSharedTable(TVDBCursor& Cursor) {
    AddBedField(Cursor, "K", adtInteger);
    AddBedField(Cursor, "Writer", adtInteger);
    AddBedField(Cursor, "Counter", adtInteger);
    AddBedField(Cursor, "Note", adtString, 40);
    AddBedIndex(Cursor, "ByK", true, {{"K"}});
    AddBedIndex(Cursor, "ByNote", false, {{"Note", true}});
}

int32_t IntField(TVDBCursor& Cursor, int32_t FieldNo) {
    TVDBVariant Value;
    Cursor.GetFieldValue(Value, FieldNo, true);
    return Value.GetAsInteger();
}

void SetInt(TVDBCursor& Cursor, int32_t FieldNo, int32_t Number) {
    TVDBVariant Value;
    Value.SetAsInteger(Number);
    Cursor.SetFieldValue(Value, FieldNo, nullptr, true);
}

// One writer's work; its committed rows (key -> counter) go to Report.
[[noreturn]] void RunWriter(const std::string& Path, int Writer, int Go, int Report) {
    // The exit code tells the parent what happened: 0 for a full report, 3 for an exception, 4 for
    // an incomplete write to the pipe, 5 for a missing start byte.
    int Code = 0;
    try {
        char Byte;
        // Blocks until the parent releases the writers, each of which takes one byte. If the
        // parent ends without writing, the pipe closes and the read returns 0.
        if (read(Go, &Byte, 1) != 1) _exit(5);
        bool Repair = false;
        // Opened after the fork, so each process has a database object of its own and shares only
        // the file.
        auto Database = OpenDiskBedDatabase(Path, true, Repair);
        auto Table = Database->OpenTable("Shared");
        TVDBCursor& C = Table->Cursor();
        std::vector<unsigned char> Key(static_cast<size_t>(C.RecordBufferSize));
        // A fixed seed per writer, 7920 for writer 1, repeats the same random numbers on every
        // run; how the processes interleave still varies.
        std::mt19937 Random(static_cast<uint32_t>(Writer) * 7919u + 1);
        std::map<int32_t, int32_t> Committed, Pending;
        int32_t NextSeq = 0;
        // Makes one insert or one counter update and records it in Rows only after the post
        // succeeded. False means the engine refused or the key was not found, and the caller then
        // drops the whole batch.
        auto Change = [&](std::map<int32_t, int32_t>& Rows) {
            // About 55 of 100 operations insert. With no rows yet it must insert, since the update
            // branch takes a remainder by Rows.size().
            if (Rows.empty() || Random() % 100 < 55) {
                // Each writer has its own range of keys, such as 2000000 upwards for writer 2, so
                // writers never collide on K. NextSeq also advances when the insert is refused, so
                // no key is tried twice.
                const int32_t K = Writer * 1000000 + NextSeq++;
                Table->BeginInsert();
                SetInt(C, KeyField, K);
                SetInt(C, WriterField, Writer);
                SetInt(C, CounterField, 0);
                TVDBVariant Note;
                Note.SetAsString("writer " + std::to_string(Writer) + " row " + std::to_string(K));
                C.SetFieldValue(Note, NoteField, nullptr, true);
                if (!Table->Post()) return false;
                Rows[K] = 0;
                return true;
            }
            auto It = Rows.begin();
            std::advance(It, Random() % Rows.size());
            Table->UseIndex("ByK");
            C.InitRecordBuffer(Key.data(), false);
            TVDBVariant Value;
            Value.SetAsInteger(It->first);
            C.SetFieldValue(Value, KeyField, Key.data(), true);
            if (!Table->FindKey(Key.data(), 1, ScanKindEqual)) return false;
            Table->BeginEdit();
            // The new value builds on the stored counter, not on the one in Rows, so an update
            // lost on the way shows up in the parent's comparison.
            SetInt(C, CounterField, IntField(C, CounterField) + 1);
            if (!Table->PostEdit()) return false;
            ++It->second;
            return true;
        };
        for (int Done = 0; Done < OperationsPerWriter;) {
            // One to three operations; a batch of one runs without a transaction.
            const int Batch = 1 + static_cast<int>(Random() % 3);
            const bool InTransaction = Batch > 1;
            // The batch works on a copy, which may include rows inserted earlier in the same
            // batch. Committed takes it over only once everything went through.
            Pending = Committed;
            bool Ok = true;
            try {
                if (InTransaction) Database->StartTransaction();
                for (int I = 0; I < Batch && Ok; ++I) Ok = Change(Pending);
                if (InTransaction) {
                    if (Ok) {
                        Database->Commit(false);
                    } else {
                        Database->Rollback();
                    }
                }
            } catch (const std::exception&) {
                // An exception from this rollback leaves the loop and ends the writer with code 3.
                if (InTransaction) Database->Rollback();
                Ok = false;
            }
            if (Ok) Committed = Pending;
            // Refused batches count too, so the loop ends however many locks are refused.
            Done += Batch;
        }
        std::string Text;
        for (const auto& [K, Counter] : Committed)
            Text += std::to_string(K) + " " + std::to_string(Counter) + "\n";
        if (write(Report, Text.data(), Text.size()) != static_cast<ssize_t>(Text.size())) Code = 4;
    } catch (const std::exception& E) {
        std::fprintf(stderr, "writer %d failed: %s\n", Writer, E.what());
        Code = 3;
    }
    // The table and database were closed when the try block ended. _exit keeps the forked child
    // from returning into the test and from running the exit handlers inherited from the parent.
    _exit(Code);
}

}  // namespace

TEST(MultiUserTest, FourWritersCommitEverythingTheyReport) {
    char Pattern[] = "/tmp/vostral-multi-XXXXXX";
    ASSERT_NE(mkdtemp(Pattern), nullptr);
    const std::string Dir = Pattern, Path = Dir + "/shared.vdb";
    // The temporaries die at the end of this statement, so the file is closed before the first
    // fork and no child inherits an open database.
    CreateDiskBedDatabase(Path)->CreateTable("Shared", DefineSharedTable);

    int Go[2];
    ASSERT_EQ(pipe(Go), 0);
    std::vector<pid_t> Children;
    std::vector<int> Reports;
    for (int Writer = 1; Writer <= Writers; ++Writer) {
        int Report[2];
        ASSERT_EQ(pipe(Report), 0);
        const pid_t Child = fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            close(Go[1]);
            close(Report[0]);
            RunWriter(Path, Writer, Go[0], Report[1]);
        }
        // Without this the parent would itself keep the pipe open, and its read loop below would
        // never see the end of the report.
        close(Report[1]);
        Children.push_back(Child);
        Reports.push_back(Report[0]);
    }
    close(Go[0]);
    // All start together.
    ASSERT_EQ(write(Go[1], "gggg", Writers), Writers);
    close(Go[1]);

    std::map<int32_t, int32_t> Expected;
    for (size_t I = 0; I < Children.size(); ++I) {
        std::string Text;
        char Chunk[4096];
        // The report is read to its end before waitpid. In the other order, a writer whose text
        // overfills the pipe would block in write while the parent waited for it to exit.
        for (ssize_t N; (N = read(Reports[I], Chunk, sizeof Chunk)) > 0;)
            Text.append(Chunk, static_cast<size_t>(N));
        close(Reports[I]);
        int Status = 0;
        ASSERT_EQ(waitpid(Children[I], &Status, 0), Children[I]);
        ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "writer " << I + 1;
        int32_t K = 0, Counter = 0;
        // Every line ends in a newline, so strchr finds one after each successful scan. After the
        // last line P stands at the terminating zero, and sscanf no longer returns 2.
        for (const char* P = Text.c_str(); std::sscanf(P, "%d %d", &K, &Counter) == 2;) {
            Expected[K] = Counter;
            P = std::strchr(P, '\n') + 1;
        }
    }

    bool Repair = false;
    {
        auto Database = OpenDiskBedDatabase(Path, false, Repair);
        ASSERT_FALSE(Repair);
        auto Table = Database->OpenTable("Shared");
        // Found merges records with equal keys, so only this count would reveal a duplicate.
        EXPECT_EQ(Table->RecordCount(), static_cast<int64_t>(Expected.size()));
        std::map<int32_t, int32_t> Found;
        Table->UseIndex("");
        Table->First();
        while (Table->Next())
            Found[IntField(Table->Cursor(), KeyField)] = IntField(Table->Cursor(), CounterField);
        EXPECT_EQ(Found, Expected);
        RecordProperty("CommittedRows", static_cast<int>(Expected.size()));
        EXPECT_EQ(CheckIndexes(*Table), "");
    }
    std::filesystem::remove_all(Dir);
}
