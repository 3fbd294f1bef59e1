// The disk record and BLOB stores against simple models: random inserts,
// updates and deletes with commits and rollbacks checked against a map, and
// damaged BLOB pages that must be refused with one clear error.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "db/storage/btree/btree_errors.h"
#include "db/storage/records/records_errors.h"
#include "db/storage/testing/records_test_util.h"

namespace {

// Records in physical order (page, slot), with their tags.
struct TPhysicalOrder {
    // Compares the decoded numbers, not the ID's bytes: these are stored low byte first, so a
    // byte-wise order would put page 256 before page 1.
    bool operator()(const TVDBRecordID& A, const TVDBRecordID& B) const {
        return std::pair(RecordIDPageNo(A), RecordIDSlot(A)) <
               std::pair(RecordIDPageNo(B), RecordIDSlot(B));
    }
};
using TModel = std::map<TVDBRecordID, uint8_t, TPhysicalOrder>;

// Compares the table with a model of what it should hold, through every way of reaching a record
// that Check tries.
class RecordsModel : public TDiskTableTest {
protected:
    // The model iterates in page and slot order, so its tags in sequence are what a forward scan
    // must return, and the same list reversed is what a backward scan must return. The record
    // count and the page index are checked as well.
    void Check(const TModel& Model) {
        std::vector<int> Expected;
        for (const auto& [ID, Tag] : Model) Expected.push_back(Tag);
        EXPECT_EQ(Forward(), Expected);
        std::vector<int> Reversed(Expected.rbegin(), Expected.rend());
        EXPECT_EQ(Backward(), Reversed);
        EXPECT_EQ(Records->RecordCount, static_cast<int64_t>(Model.size()));
        Records->CheckPageIndex(TestSession);
        int64_t Position = 0;
        for (const auto& [ID, Tag] : Model) {
            // Ordinals count from 1 here, so the position is raised before the comparison. A
            // mismatch ends this check but not the test that called it.
            ++Position;
            int64_t Got = 0;
            Records->GetOrdinal(TestSession, ID, Got);
            ASSERT_EQ(Got, Position);
        }
    }
};

// Applies each random change to the table and to Open, the model of the uncommitted view.
// Committed is the model as of the last commit, and State holds the record manager's state from
// the same moment; the two must be replaced together, or a rollback would restore a mismatched
// pair.
TEST_F(RecordsModel, RandomChangesCommitsAndRollbacksMatchAMap) {
    // The fixed seed repeats the same sequence on every run, so a failing step can be reproduced.
    std::mt19937 Random(12345);
    TModel Committed, Open;
    uint8_t State[8];
    int32_t Offset = 0;
    // Saved before the first change, so that a rollback ahead of any commit has an empty table's
    // state to load, matching the empty Committed.
    Records->SaveState(State, sizeof State, Offset);
    for (int Step = 0; Step < 3000; ++Step) {
        const uint32_t Action = Random() % 100;
        // Out of 100 actions 50 insert, 35 delete, 10 update, 3 commit and 2 roll back, so the
        // table tends to grow. An empty model forces an insert, which also keeps the modulo by
        // Open.size() below from dividing by zero.
        if (Action < 50 || Open.empty()) {
            const auto Tag = static_cast<uint8_t>(Random() % 200);
            TVDBRecordID ID{};
            ASSERT_TRUE(Records->InsertRecord(TestSession, Record(Tag).data(), ID));
            // A new record may reuse the slot of a deleted one, since that was erased from Open,
            // but must never get the ID of a live one.
            ASSERT_EQ(Open.count(ID), 0u);
            Open[ID] = Tag;
        } else if (Action < 85) {
            auto It = std::next(Open.begin(), static_cast<long>(Random() % Open.size()));
            ASSERT_TRUE(Records->DeleteRecord(TestSession, It->first));
            Open.erase(It);
        } else if (Action < 95) {
            auto It = std::next(Open.begin(), static_cast<long>(Random() % Open.size()));
            // Updates use tags 200 to 249 and inserts 0 to 199, so an update that was lost right
            // after an insert shows up as a wrong tag.
            const auto Tag = static_cast<uint8_t>(200 + Random() % 50);
            ASSERT_TRUE(Records->UpdateRecord(TestSession, Record(Tag).data(), It->first));
            It->second = Tag;
        } else if (Action < 98) {
            Pages->Commit(TestSession);
            Committed = Open;
            Offset = 0;
            Records->SaveState(State, sizeof State, Offset);
        } else {
            Pages->Rollback(TestSession);
            Offset = 0;
            // Rolling back the pages is followed by loading the saved state, since Check compares
            // the manager's RecordCount with the model too.
            Records->LoadState(State, sizeof State, Offset);
            Open = Committed;
        }
        // Check walks the whole table and asks for the ordinal of each record, so it runs only at
        // steps 499, 999 and so on.
        if (Step % 500 == 499) Check(Open);
    }
    Check(Open);
}

class BlobsModel : public TDiskBlobTableTest {};

// Bounded fuzzing of a shared BLOB page: whatever the bytes, reading and
// deleting either work or raise one of the storage's errors.
TEST_F(BlobsModel, DamagedSharedPagesNeverReadPastThePage) {
    std::vector<TVDBBlobAddress> Addresses;
    for (int I = 0; I < 6; ++I) {
        TVDBBlobCacheEntry Entry;
        // The six values are 100 to 285 bytes long, each 37 longer than the one before.
        const std::vector<uint8_t> Bytes = Value(100 + 37 * I, static_cast<uint8_t>(I));
        TVDBBlobCache::SetData(Entry, Bytes.data(), static_cast<int64_t>(Bytes.size()));
        Addresses.push_back(Blobs->WriteBlob(TestSession, Entry));
        TVDBBlobCache::FreeData(Entry);
    }
    Pages->Commit(TestSession);
    // Only the page of the first value gets damaged, though all six addresses are tried in each
    // round.
    const int32_t PageNo = Addresses[0].PageNo;
    std::vector<uint8_t> Original;
    {
        TBorrowedPage Page(Pages.get(), Pages->GetPage(TestSession, PageNo, true, ptTableBlob));
        Original.assign(Page->GetPageData(), Page->GetPageData() + Page->GetPageDataSize());
    }
    std::mt19937 Random(99);
    // Any other error code fails the test, so a new way of refusing damage has to be added here.
    const int32_t Allowed[] = {VDBError::BlobDamaged, VDBError::BlobNotOnPage,
                               VDBError::BlobInvalidID, VDBError::PageIndexSubtractEmpty,
                               VDBError::PageIndexSubtractUnknown};
    for (int Round = 0; Round < 300; ++Round) {
        {
            TBorrowedPage Page(Pages.get(), Pages->GetPage(TestSession, PageNo, true, ptTableBlob));
            uint8_t* Data = Page->GetPageData();
            // Each round starts from the intact bytes, so at most four bytes differ from a good
            // page and damage does not pile up.
            std::copy(Original.begin(), Original.end(), Data);
            for (int Flip = 0; Flip < 4; ++Flip) {
                // Mostly the count and the headers, where damage steers reads.
                const size_t At = Random() % 3 == 0 ? Random() % Original.size() : Random() % 200;
                Data[At] = static_cast<uint8_t>(Random());
            }
            Page->Dirty = true;
        }
        // The address is copied, so whatever the calls do to it, the next round starts from the
        // original. Deletes within a round act on the same page, so later values meet their
        // effects as well as the damage.
        for (TVDBBlobAddress Address : Addresses) {
            TVDBBlobCacheEntry Read;
            const int32_t Code =
                NativeErrorOf([&] { Blobs->ReadBlob(TestSession, Read, Address); });
            // Runs after a failed read too, so an entry that was partly filled is released.
            TVDBBlobCache::FreeData(Read);
            if (Code != 0) {
                EXPECT_NE(std::find(std::begin(Allowed), std::end(Allowed), Code),
                          std::end(Allowed))
                    << Code;
            }
            const int32_t DeleteCode =
                NativeErrorOf([&] { Blobs->DeleteBlob(TestSession, Address); });
            if (DeleteCode != 0) {
                EXPECT_NE(std::find(std::begin(Allowed), std::end(Allowed), DeleteCode),
                          std::end(Allowed))
                    << DeleteCode;
            }
        }
        // Drops the round's damage and its deletes, so all six values exist again for the next
        // one.
        Pages->Rollback(TestSession);
    }
}

// A large value's damaged page list: a delete refuses it whole and frees
// nothing, least of all a page of another structure.
TEST_F(BlobsModel, DamagedLargeValuesNeverFreeForeignPages) {
    TVDBBlobCacheEntry Entry;
    const std::vector<uint8_t> Bytes = Value(3 * 4056 + 500, 3);
    TVDBBlobCache::SetData(Entry, Bytes.data(), static_cast<int64_t>(Bytes.size()));
    const TVDBBlobAddress Address = Blobs->WriteBlob(TestSession, Entry);
    TVDBBlobCache::FreeData(Entry);
    std::vector<uint8_t> Buffer = NewBuffer();
    const TVDBRecordID Record = InsertRecord(Buffer);
    Pages->Commit(TestSession);
    ReadRecord(Record);  // its page now sits in the cache
    const int32_t RecordPage = RecordIDPageNo(Record);
    int32_t ListPage = 0, ListOffset = 0;
    {
        TBorrowedPage First(Pages.get(),
                            Pages->GetPage(TestSession, Address.PageNo, true, ptTableBlob));
        // The first page's data holds the list's page number in 4 bytes at offset 22 and its
        // position on that page in 2 bytes at offset 26. The cases below overwrite these links or
        // an entry of the list.
        ListPage = LoadInt32(First->GetPageData() + 22);
        ListOffset = LoadUInt16(First->GetPageData() + 26);
    }
    struct {
        const char* What;
        int32_t PageNo, Offset, Value;
    } Cases[] = {
        {"a data page that is a record page", ListPage, ListOffset + 8, RecordPage},
        {"a data page listed twice", ListPage, ListOffset + 8, Address.PageNo},
        {"a list that is a record page", Address.PageNo, 22, RecordPage},
        {"a list of the wrong length", Address.PageNo, 28, 7},
    };
    // Each case overwrites a single 32-bit value, so a refusal can be put down to that one change.
    for (const auto& C : Cases) {
        {
            TBorrowedPage Page(Pages.get(),
                               Pages->GetPage(TestSession, C.PageNo, true, ptTableBlob));
            StoreInt32(Page->GetPageData() + C.Offset, C.Value);
            Page->Dirty = true;
        }
        TVDBBlobAddress Gone = Address;
        EXPECT_EQ(NativeErrorOf([&] { Blobs->DeleteBlob(TestSession, Gone); }),
                  VDBError::BlobDamaged)
            << C.What;
        // Looked at before the rollback, while the session's pages still show what the refused
        // delete did.
        EXPECT_TRUE(Pages->SessionPages(TestSession).RemovedPages.empty()) << C.What;
        // Puts the overwritten value back, so the next case starts from an intact list.
        Pages->Rollback(TestSession);
    }
}

}  // namespace
