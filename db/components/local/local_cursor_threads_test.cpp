// Two threads on one table, each through a session of its own: a filtered
// walk's search takes no lock of its own, it runs under the table's read,
// while the other thread inserts and deletes records around the ones the
// walk must see. Every walk sees exactly the records it must, in order,
// however the two threads interleave.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "db/components/testing/local_cursor_test_bed.h"

namespace cursor_threads {

// Even IDs 2 .. 2 * kRecords stay; the writer adds and removes odd ones.
constexpr int32_t kRecords = 600;
constexpr int32_t kWalks = 25;
constexpr int32_t kWrites = 400;

struct TThreadWalk {
    const char* Name;
    const char* Filter;
    const char* Index;   // "" for physical order
    int32_t Low, High;   // the IDs the walk shows: [Low, High)
};
constexpr TThreadWalk kThreadWalks[] = {
    {"key range of the cursor's index", "ID >= 101 AND ID < 1001", "PK", 101, 1001},
    {"physical order, every record checked", "ID + 0 >= 101 AND ID + 0 < 1001", "", 101, 1001},
};

// The error of a thread, reported by the test's own thread.
struct TFailure {
    std::exception_ptr Error;
    std::string Where;
};

class LocalCursorThreadsTest : public ::testing::Test {
protected:
    void SetUp() override { StartLocalEngine(); }
    void TearDown() override { StopLocalEngine(); }
};

TEST_F(LocalCursorThreadsTest, AWalkSeesItsRecordsWhileAnotherThreadChangesTheTable) {
    for (const TThreadWalk& Walk : kThreadWalks) {
        SCOPED_TRACE(Walk.Name);
        TLocalCursorBed Mine("MEMORY");
        TBufferedCursor& Walker = Mine.NewCursor("ThreadWalk");
        TLocalCursorBed::CreatePeople(Walker);
        for (int32_t I = 1; I <= kRecords; ++I) {
            ASSERT_EQ(TLocalCursorBed::Insert(Walker, I * 2, "N"), 0);
        }
        TLocalCursorBed Theirs("MEMORY");
        TBufferedCursor& Writer = Theirs.NewCursor("ThreadWalk");
        Writer.OpenWithBuffers();
        Writer.SetIndexName("PK");
        Walker.SetIndexName(Walk.Index);
        Walker.SetFilter(Walk.Filter);

        std::vector<int32_t> Expected;
        for (int32_t Id = 2; Id <= 2 * kRecords; Id += 2) {
            if (Id >= Walk.Low && Id < Walk.High) Expected.push_back(Id);
        }
        std::atomic<bool> Stop{false};
        TFailure WriterFailure;
        std::thread Thread([&] {
            try {
                // Odd IDs spread over the table, each removed again later.
                for (int32_t I = 0; I < kWrites && !Stop.load(); ++I) {
                    const int32_t Id = 1 + 2 * ((I * 7919) % kRecords);
                    if (TLocalCursorBed::Insert(Writer, Id, "W") != 0) {
                        WriterFailure.Where = "insert " + std::to_string(Id);
                        return;
                    }
                    if (I % 2 == 0 || !Writer.Seek(Id)) continue;
                    Writer.DeleteRecord();
                    if (Writer.LastErrorCode != 0) {
                        WriterFailure.Where = "delete " + std::to_string(Id);
                        return;
                    }
                }
            } catch (...) {
                WriterFailure.Error = std::current_exception();
            }
        });
        std::vector<std::vector<int32_t>> Seen;
        TFailure WalkerFailure;
        try {
            for (int32_t W = 0; W < kWalks; ++W) {
                std::vector<int32_t>& Even = Seen.emplace_back();
                int32_t Last = -1;
                Walker.SetToBegin();
                while (Walker.GetRecord(GetModeNext) == GetResultOK) {
                    const int32_t Id = Walker.IntAt(0);
                    // Physical order shows odd records wherever they were
                    // put; an index walk shows every record in key order.
                    if (*Walk.Index != '\0' && Id <= Last) {
                        WalkerFailure.Where = "walk " + std::to_string(W) + ": " +
                                              std::to_string(Id) + " after " + std::to_string(Last);
                    }
                    Last = Id;
                    if (Id % 2 == 0) Even.push_back(Id);
                }
            }
        } catch (...) {
            WalkerFailure.Error = std::current_exception();
        }
        Stop.store(true);
        Thread.join();
        for (const TFailure* Failure : {&WalkerFailure, &WriterFailure}) {
            if (Failure->Error) {
                try {
                    std::rethrow_exception(Failure->Error);
                } catch (const std::exception& E) {
                    ADD_FAILURE() << E.what();
                }
            }
            EXPECT_EQ(Failure->Where, "");
        }
        for (size_t W = 0; W < Seen.size(); ++W) {
            std::vector<int32_t> Sorted = Seen[W];
            std::sort(Sorted.begin(), Sorted.end());
            EXPECT_EQ(Sorted, Expected) << "walk " << W;
        }
    }
}

}  // namespace cursor_threads
