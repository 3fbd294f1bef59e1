// A commit whose writer dies in the middle of a write, which the system cuts
// at a 4 KB boundary of the file as a kill cuts it: a record page on the
// file never marks a slot whose bytes were not written.
//
// The pages of a database file start 380 bytes past such a boundary, so a
// write of a record page can put its header and slot bitmap on the file and
// not its last slots. A commit that inserts records is cut, in turn, at each
// of its writes (nothing after the cut reaches the file); every record page
// left on the file must then mark only slots that hold the record written
// there, every record committed before must be marked, and no record twice.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/records/disk_record_manager.h"
#include "db/storage/records/record_page.h"
#include "db/storage/testing/storage_test_util.h"
#include "platform/testing/faulty_file_test_util.h"

namespace {

using TOp = TFileFaultPlan::TOperation;

constexpr int32_t TableID = 77;
constexpr int32_t Session = 0;
constexpr int32_t RecordSize = 100;
constexpr int32_t PageSize = 4096;
// 40 slots of 100 bytes behind a bitmap of 5 bytes: slot 36 lies across the
// page's first 4 KB boundary of the file, slots 37 to 39 behind it.
constexpr int32_t SlotsPerPage = 40;
constexpr int32_t BitmapBytes = 5;

struct TCase {
    const char* Name;
    int32_t Committed;  // records of the commit before, tags 1..Committed
    int32_t Inserted;   // records the cut commit adds after them
};
void PrintTo(const TCase& Case, std::ostream* Out) { *Out << Case.Name; }

class RecordPageCutWriteTest : public TScratchFolderTest, public testing::WithParamInterface<TCase> {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        Path = PathOf("cut.vdb");
        TVDBDiskPageManager Pages;
        Pages.CreateDatabase(Path, TVDBPassword{}, 8, PageSize);
        TVDBDiskRecordManager Records(&Pages, TableID, nullptr);
        Records.InitLayout(RecordSize, RecordSize, 1);
        ASSERT_EQ(Records.GetRecordsPerPage(), SlotsPerPage);
        Records.CreatePageIndex(Session);
        for (int32_t Tag = 1; Tag <= GetParam().Committed; ++Tag) Insert(Records, Tag);
        Pages.Commit(Session);
        IndexRoot = Records.GetPageIndex().GetRootPageNo();
        Pages.CloseDatabase();
        Baseline = FileBytes(Path);
    }

    static void Insert(TVDBDiskRecordManager& Records, int32_t Tag) {
        const std::vector<uint8_t> Image(RecordSize, static_cast<uint8_t>(Tag));
        TVDBRecordID ID{};
        ASSERT_TRUE(Records.InsertRecord(Session, Image.data(), ID));
    }

    // The commit of the new records on a fresh copy of the committed file,
    // its CutAt-th write cut (none for 0) and every write after it failing;
    // whether it committed. CommitWrites counts its writes.
    bool RunCommit(int64_t CutAt) {
        auto Plan = std::make_shared<TFileFaultPlan>();
        WriteFileBytes(Path, Baseline);
        TVDBDiskPageManager Pages(FaultyFileFactory(Plan));
        // The marks' order is what keeps a cut page right where no journal
        // can be made beside the file; with one, the page is put back whole.
        Pages.UseJournal = false;
        bool MultiUser = false, Repair = false, ReadOnly = false;
        Pages.OpenDatabase(Path, TVDBPassword{}, MultiUser, true, Repair, ReadOnly);
        EXPECT_FALSE(Repair);
        TVDBDiskRecordManager Records(&Pages, TableID, nullptr);
        Records.InitLayout(RecordSize, RecordSize, 1);
        Records.GetPageIndex().SetRootPageNo(IndexRoot);
        Records.RecordCount = GetParam().Committed;
        const int32_t Last = GetParam().Committed + GetParam().Inserted;
        for (int32_t Tag = GetParam().Committed + 1; Tag <= Last; ++Tag) Insert(Records, Tag);
        Plan->Reset();
        Plan->CrashAtFault = true;
        if (CutAt > 0) Plan->Fail(TOp::Write, CutAt, TFileFaultPlan::TFailure::CutAtBlock);
        try {
            Pages.Commit(Session);
            CommitWrites = Plan->Count(TOp::Write);
            return true;
        } catch (const EVDBException&) {
            // The writer dies here: what reached the file stays as it is.
            try {
                Pages.Rollback(Session);
            } catch (const EVDBException&) {
            }
            return false;
        }
    }

    // The tags of the records the file's record pages mark, by tag; a slot
    // marked over bytes that are not one record's fails.
    std::map<int32_t, int> MarkedRecords() {
        const std::vector<uint8_t> File = FileBytes(Path);
        std::map<int32_t, int> Tags;
        for (size_t At = DefaultPagesPos; At + PageSize <= File.size(); At += PageSize) {
            const uint8_t* Page = File.data() + At;
            if (LoadUInt16(Page + PageHeader::PageType) != ptTableRecord ||
                LoadInt32(Page + PageHeader::OwnerObject) != TableID) {
                continue;
            }
            const uint8_t* Bitmap = Page + DiskPageHeaderSize;
            for (int32_t Slot = 0; Slot < SlotsPerPage; ++Slot) {
                if ((Bitmap[Slot / 8] >> (Slot % 8) & 1) == 0) continue;
                const uint8_t* Bytes = Bitmap + BitmapBytes + Slot * RecordSize;
                const std::vector<uint8_t> Stored(Bytes, Bytes + RecordSize);
                EXPECT_EQ(Stored, std::vector<uint8_t>(RecordSize, Bytes[0]))
                    << "page " << (At - DefaultPagesPos) / PageSize << ", slot " << Slot
                    << ": marked over bytes never written for it";
                ++Tags[Bytes[0]];
            }
        }
        return Tags;
    }

    std::string Path;
    std::vector<uint8_t> Baseline;
    int32_t IndexRoot = -1;
    int64_t CommitWrites = 0;
};

TEST_P(RecordPageCutWriteTest, APageCutByAKillMarksOnlyWrittenRecords) {
    const TCase& Case = GetParam();
    const int32_t Last = Case.Committed + Case.Inserted;
    {
        ASSERT_TRUE(RunCommit(0));
        std::map<int32_t, int> Expected;
        for (int32_t Tag = 1; Tag <= Last; ++Tag) Expected[Tag] = 1;
        ASSERT_EQ(MarkedRecords(), Expected);
    }
    const int64_t Writes = CommitWrites;
    ASSERT_GT(Writes, 2);
    int NewMarksReached = 0;
    for (int64_t Nth = 1; Nth <= Writes; ++Nth) {
        SCOPED_TRACE(testing::Message() << "write " << Nth << " cut");
        EXPECT_FALSE(RunCommit(Nth));
        const std::map<int32_t, int> Tags = MarkedRecords();
        for (int32_t Tag = 1; Tag <= Case.Committed; ++Tag) {
            EXPECT_EQ(Tags.count(Tag), 1u) << "committed record " << Tag << " lost";
        }
        for (const auto& [Tag, Times] : Tags) {
            EXPECT_TRUE(Tag >= 1 && Tag <= Last) << "record " << Tag << " nobody wrote";
            EXPECT_EQ(Times, 1) << "record " << Tag << " marked twice";
        }
        if (Tags.count(Last) != 0) ++NewMarksReached;
        if (HasFailure()) break;
    }
    // Some cut left the new marks on the file: the cut pages were there.
    EXPECT_GT(NewMarksReached, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Inserts, RecordPageCutWriteTest,
    testing::Values(TCase{"IntoThePageOfTheCommitBefore", 30, 10},
                    TCase{"IntoAPageTheFileGrewFor", 40, 40},
                    TCase{"OverSeveralPages", 5, 150}),
    [](const testing::TestParamInfo<TCase>& Info) { return Info.param.Name; });

}  // namespace
