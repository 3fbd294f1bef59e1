// What a repair makes of a record-page index whose pages below the root are
// damaged. The file has small pages and "T" records few to a page, so that
// its record-page index has a node for a root and leaves under it; then one
// leaf or the root's list of leaves is damaged, and "T" is opened the way a
// repair opens it. The repair never crashes or walks in a circle, keeps
// every record (no record page is damaged), takes none twice or of another
// table, and leaves a table whose walks both ways and by each index agree.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/storage/btree/btree_page.h"
#include "db/storage/databases/disk_table_data.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/page.h"
#include "db/storage/records/disk_record_manager.h"
#include "db/storage/testing/disk_table_test_handle.h"
#include "db/storage/testing/storage_test_util.h"

namespace {

constexpr int32_t SmallPageSize = 512;
constexpr int32_t FillerSize = 200;
constexpr int32_t TableRows = 400;
constexpr int32_t TwinRows = 20;
constexpr int32_t TwinKeyBase = 100000;

std::string TextOf(int32_t K) {
    return "t" + std::to_string(K * 7 % 311);
}
std::string FillerOf(int32_t K) {
    return std::string(static_cast<size_t>(100 + K % 90), static_cast<char>('a' + K % 26));
}

// Where T's record-page index stands in the file, learnt while it was whole.
struct TIndexLayout {
    int64_t FirstPagePosition = 0;
    int32_t Root = 0;
    // The leaves in key order, as the root names them.
    std::vector<int32_t> Leaves;
    // U's first record page and the root of its record-page index (a leaf).
    int32_t TwinRecordPage = 0;
    int32_t TwinIndexRoot = 0;
};

// A closed file's pages, read and written whole; offsets are into the
// page's data, past the page header.
class TPageFile {
public:
    TPageFile(std::string Path, const TIndexLayout& Layout)
        : Path(std::move(Path)), Layout(Layout) {}
    std::vector<uint8_t> Read(int32_t PageNo) const {
        std::vector<uint8_t> Bytes(SmallPageSize);
        std::ifstream In(Path, std::ios::binary);
        In.seekg(Position(PageNo));
        In.read(reinterpret_cast<char*>(Bytes.data()), SmallPageSize);
        return Bytes;
    }
    void Write(int32_t PageNo, const std::vector<uint8_t>& Bytes) const {
        std::fstream Out(Path, std::ios::binary | std::ios::in | std::ios::out);
        Out.seekp(Position(PageNo));
        Out.write(reinterpret_cast<const char*>(Bytes.data()), SmallPageSize);
    }
    void StoreInData(int32_t PageNo, int32_t Offset, int32_t Value) const {
        std::vector<uint8_t> Bytes = Read(PageNo);
        StoreInt32(Bytes.data() + DiskPageHeaderSize + Offset, Value);
        Write(PageNo, Bytes);
    }

private:
    int64_t Position(int32_t PageNo) const {
        return Layout.FirstPagePosition + int64_t{PageNo} * SmallPageSize;
    }
    std::string Path;
    const TIndexLayout& Layout;
};

// The offset in a node's data of its I-th child page number.
int32_t ChildOffset(const std::vector<uint8_t>& Node, int32_t I) {
    const uint8_t* Data = Node.data() + DiskPageHeaderSize;
    const int32_t KeySize = LoadUInt16(Data + BTreeHeader::KeySize);
    const int32_t Extra = LoadInt16(Data + BTreeHeader::ExtraHeaderSize);
    return BTreeHeader::Size + Extra + I * (KeySize + NodePayloadSize) + KeySize;
}

struct TLeafCase {
    const char* Name;
    std::function<void(const TPageFile& File, const TIndexLayout& Layout)> Damage;
};

const std::vector<TLeafCase>& LeafCases() {
    static const std::vector<TLeafCase> Cases = {
        {"LeafIsZeros",
         [](const TPageFile& File, const TIndexLayout& L) {
             File.Write(L.Leaves[1], std::vector<uint8_t>(SmallPageSize, 0));
         }},
        {"LeafIsAnotherTablesRecordPage",
         [](const TPageFile& File, const TIndexLayout& L) {
             File.Write(L.Leaves[1], File.Read(L.TwinRecordPage));
         }},
        {"LeafIsAnotherTablesIndexRoot",
         [](const TPageFile& File, const TIndexLayout& L) {
             File.Write(L.Leaves[1], File.Read(L.TwinIndexRoot));
         }},
        {"LeafLinksToItself",
         [](const TPageFile& File, const TIndexLayout& L) {
             File.StoreInData(L.Leaves[1], BTreeHeader::NextPageNo, L.Leaves[1]);
         }},
        {"LeafLinksBackToItself",
         [](const TPageFile& File, const TIndexLayout& L) {
             File.StoreInData(L.Leaves[1], BTreeHeader::PrevPageNo, L.Leaves[1]);
         }},
        {"LeafLinksToItsParent",
         [](const TPageFile& File, const TIndexLayout& L) {
             File.StoreInData(L.Leaves[1], BTreeHeader::NextPageNo, L.Root);
         }},
        {"LastLeafLinksToTheFirst",
         [](const TPageFile& File, const TIndexLayout& L) {
             File.StoreInData(L.Leaves.back(), BTreeHeader::NextPageNo, L.Leaves[0]);
         }},
        {"LeafIsACopyOfItsParent",
         [](const TPageFile& File, const TIndexLayout& L) {
             std::vector<uint8_t> Copy = File.Read(L.Root);
             // A node that is not the root, naming the root's children and
             // so itself among them.
             Copy[DiskPageHeaderSize + BTreeHeader::IsRoot] = 0;
             File.Write(L.Leaves[1], Copy);
         }},
        {"RootNamesItselfAsAChild",
         [](const TPageFile& File, const TIndexLayout& L) {
             File.StoreInData(L.Root, ChildOffset(File.Read(L.Root), 1), L.Root);
         }},
        {"RootNamesALeafTwice",
         [](const TPageFile& File, const TIndexLayout& L) {
             File.StoreInData(L.Root, ChildOffset(File.Read(L.Root), 1), L.Leaves[0]);
         }},
        {"RootNamesAnotherTablesRecordPage",
         [](const TPageFile& File, const TIndexLayout& L) {
             File.StoreInData(L.Root, ChildOffset(File.Read(L.Root), 1), L.TwinRecordPage);
         }},
    };
    return Cases;
}

class DiskTablePageIndexRepair : public TScratchFolderTest,
                                 public ::testing::WithParamInterface<size_t> {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        Path = PathOf("damaged.vdb");
        CreateTestDatabaseFile(Path, SmallPageSize);
        MakeTables();
    }

    void MakeTables() {
        {
            THandle U(Path, false);
            U.Create("U", FillerSize);
            for (int32_t K = 0; K < TwinRows; ++K) {
                ASSERT_TRUE(U.InsertWithFiller(TwinKeyBase + K, TextOf(K), FillerOf(K)));
            }
            TVDBDiskRecordManager& Records = U.Table->Records();
            Layout.TwinIndexRoot = Records.GetPageIndex().GetRootPageNo();
            ASSERT_TRUE(Records.GetPageIndex().GetFirstPage(U.Session.SessionID,
                                                            Layout.TwinRecordPage));
        }
        THandle H(Path, false);
        H.Create("T", FillerSize);
        for (int32_t K = 0; K < TableRows; ++K) {
            ASSERT_TRUE(H.InsertWithFiller(K, TextOf(K), FillerOf(K)));
        }
        Layout.FirstPagePosition = H.Database->GetDiskPageManager()->GetPagePosition(0);
        Layout.Root = H.Table->Records().GetPageIndex().GetRootPageNo();
    }

    // The root's children, read from the closed file.
    void LearnLeaves() {
        const std::vector<uint8_t> Root = TPageFile(Path, Layout).Read(Layout.Root);
        const uint8_t* Data = Root.data() + DiskPageHeaderSize;
        ASSERT_EQ(Data[BTreeHeader::IsLeaf], 0) << "the root must be a node";
        const int32_t Count = LoadUInt16(Data + BTreeHeader::EntryCount);
        ASSERT_GE(Count, 3) << "the root must name three leaves or more";
        for (int32_t I = 0; I < Count; ++I) {
            Layout.Leaves.push_back(LoadInt32(Root.data() + DiskPageHeaderSize +
                                              ChildOffset(Root, I)));
        }
    }

    std::unique_ptr<THandle> OpenForRepair() const {
        auto H = std::make_unique<THandle>(Path, false);
        H->Database->SetRepairMode(true);
        TTestCursor& C = H->Unconnected();
        H->Table->RepairOnOpen = true;
        C.Connect();
        return H;
    }

    // The keys read walking T one way, stopping at a bound no walk of a
    // whole table reaches.
    static std::vector<int32_t> Walk(THandle& H, uint8_t Mode) {
        std::vector<int32_t> Keys;
        H.Cursor->IndexObjectID = -1;
        if (Mode == GetModeNext) {
            H.Cursor->SetToBegin();
        } else {
            H.Cursor->SetToEnd();
        }
        while (H.Table->GetRecord(H.Cursor.get(), Mode) == GetResultOK &&
               Keys.size() <= 2 * TableRows) {
            Keys.push_back(H.KeyOf(H.Cursor->RecordBuffer));
        }
        return Keys;
    }

    std::string Path;
    TIndexLayout Layout;
};

std::set<int32_t> AllKeys() {
    std::set<int32_t> Keys;
    for (int32_t K = 0; K < TableRows; ++K) Keys.insert(K);
    return Keys;
}

void ExpectEveryKeyOnce(const std::vector<int32_t>& Keys, const char* What) {
    EXPECT_EQ(Keys.size(), static_cast<size_t>(TableRows)) << What;
    EXPECT_EQ(std::set<int32_t>(Keys.begin(), Keys.end()), AllKeys()) << What;
}

TEST_P(DiskTablePageIndexRepair, KeepsEveryRecordOnceAndLeavesTheTableWhole) {
    LearnLeaves();
    if (HasFatalFailure()) return;
    const TLeafCase& Case = LeafCases()[GetParam()];
    Case.Damage(TPageFile(Path, Layout), Layout);
    {
        auto H = OpenForRepair();
        ExpectEveryKeyOnce(Walk(*H, GetModeNext), "forward walk");
        ExpectEveryKeyOnce(Walk(*H, GetModePrior), "backward walk");
        EXPECT_EQ(H->Table->InternalGetRecordCount(H->Cursor.get()), TableRows);
        ExpectEveryKeyOnce(H->KeysInIndex("ByK"), "ByK");
        EXPECT_EQ(H->KeysInIndex("ByS").size(), static_cast<size_t>(TableRows));
    }
    // The repaired table reads the same when repaired again, and as a table
    // opened the usual way.
    {
        auto H = OpenForRepair();
        ExpectEveryKeyOnce(Walk(*H, GetModeNext), "second repair");
    }
    THandle Plain(Path, false);
    Plain.Open();
    ExpectEveryKeyOnce(Walk(Plain, GetModeNext), "plain open");
    ExpectEveryKeyOnce(Walk(Plain, GetModePrior), "plain open, backward");
}

INSTANTIATE_TEST_SUITE_P(DamagedLeaves, DiskTablePageIndexRepair,
                         ::testing::Range<size_t>(0, LeafCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& Info) {
                             return std::string(LeafCases()[Info.param].Name);
                         });

}  // namespace
