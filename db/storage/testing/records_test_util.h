// Test bed of the disk record and BLOB storage: a scratch database file
// with 4096-byte pages and a table's record manager over it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/free_space_manager.h"
#include "db/storage/records/disk_blob_manager.h"
#include "db/storage/records/disk_record_manager.h"
#include "db/storage/records/record_page.h"
#include "db/storage/table/field_manager.h"
#include "db/storage/table/record_image.h"
#include "db/storage/table/record_navigation.h"
#include "db/storage/testing/storage_test_util.h"
#include "db/storage/testing/table_test_util.h"

inline constexpr int32_t TestTableID = 77;
inline constexpr int32_t TestSession = 0;

class TDiskTableTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        Path = PathOf("records.vdb");
        Pages = std::make_unique<TVDBDiskPageManager>();
        Pages->CreateDatabase(Path, TVDBPassword{}, 8, 4096);
        Records = std::make_unique<TVDBDiskRecordManager>(Pages.get(), TestTableID, nullptr);
        Records->InitLayout(RecordSize, RecordSize, 1);
        Records->CreatePageIndex(TestSession);
        Pages->Commit(TestSession);
    }
    void TearDown() override {
        Records.reset();
        Pages.reset();
        TScratchFolderTest::TearDown();
    }

    // A record whose bytes all carry Tag.
    std::vector<uint8_t> Record(uint8_t Tag) const {
        return std::vector<uint8_t>(static_cast<size_t>(RecordSize), Tag);
    }
    TVDBRecordID Insert(uint8_t Tag) {
        TVDBRecordID ID{};
        EXPECT_TRUE(Records->InsertRecord(TestSession, Record(Tag).data(), ID));
        return ID;
    }
    // Navigation from a position or an end; the tag of the record reached
    // (first byte), or -Result when none was.
    int Step(uint8_t Mode, TVDBRecordID& At, bool BOF = false, bool Eof = false) {
        std::vector<uint8_t> Buffer(static_cast<size_t>(RecordSize));
        TVDBRecordNavigation Nav;
        Nav.GetMode = Mode;
        Nav.RecordID = At;
        Nav.RecordBuffer = Buffer.data();
        Nav.AtBOF = BOF;
        Nav.AtEOF = Eof;
        Records->GetRecord(TestSession, Nav);
        if (Nav.Result != GetResultOK) return -Nav.Result;
        At = Nav.RecordID;
        return Buffer[0];
    }
    // Tags in physical order, from BOF with next.
    std::vector<int> Forward() {
        std::vector<int> Tags;
        TVDBRecordID At{};
        for (int Tag = Step(GetModeNext, At, true); Tag >= 0; Tag = Step(GetModeNext, At)) {
            Tags.push_back(Tag);
        }
        return Tags;
    }
    std::vector<int> Backward() {
        std::vector<int> Tags;
        TVDBRecordID At{};
        for (int Tag = Step(GetModePrior, At, false, true); Tag >= 0;
             Tag = Step(GetModePrior, At)) {
            Tags.push_back(Tag);
        }
        return Tags;
    }
    // The page as stored in the file.
    std::vector<uint8_t> FilePage(int32_t PageNo) {
        const std::vector<uint8_t> Bytes = FileBytes(Path);
        const size_t At = 380 + static_cast<size_t>(PageNo) * 4096;
        if (Bytes.size() < At + 4096) return {};
        return std::vector<uint8_t>(Bytes.begin() + At, Bytes.begin() + At + 4096);
    }

    int32_t RecordSize = 100;
    std::string Path;
    std::unique_ptr<TVDBDiskPageManager> Pages;
    std::unique_ptr<TVDBDiskRecordManager> Records;
};

// A table (ID INTEGER, B BLOB, M MEMO) with its field manager, record
// manager and BLOB manager over a scratch database file.
class TDiskBlobTableTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        Path = PathOf("blobs.vdb");
        Pages = std::make_unique<TVDBDiskPageManager>();
        Pages->CreateDatabase(Path, FilePassword(), 8, 4096);
        Fields = std::make_unique<TVDBBaseFieldManager>(nullptr);
        AddTestField(Fields->FieldDefs, "ID", adtInteger);
        AddTestField(Fields->FieldDefs, "B", adtBlob);
        AddTestField(Fields->FieldDefs, "M", adtMemo);
        Fields->CalculateOffsets();
        BufferSize = Fields->FieldDefs.GetRecordBufferSize() + RecordBufferExtraSize;
        Records = std::make_unique<TVDBDiskRecordManager>(Pages.get(), TestTableID, Fields.get());
        Records->InitLayout(BufferSize, Fields->FieldDefs.GetStoredRecordSize(),
                            Fields->FieldDefs.GetCount());
        Records->CreatePageIndex(TestSession);
        Blobs = std::make_unique<TVDBDiskBlobManager>(Pages.get(), Fields.get(), Records.get());
        Blobs->CreatePageIndex(TestSession);
        Pages->Commit(TestSession);
    }
    void TearDown() override {
        Blobs.reset();
        Records.reset();
        Pages.reset();
        TScratchFolderTest::TearDown();
    }

    // The file's password; enciphered files' tests give one.
    virtual TVDBPassword FilePassword() const { return {}; }
    std::vector<uint8_t> NewBuffer() const { return std::vector<uint8_t>(BufferSize, 0); }
    // Size bytes of a pattern that differs per Seed.
    static std::vector<uint8_t> Value(int64_t Size, uint8_t Seed) {
        std::vector<uint8_t> V(static_cast<size_t>(Size));
        for (size_t I = 0; I < V.size(); ++I) V[I] = static_cast<uint8_t>(I * 7 + Seed + I / 251);
        return V;
    }
    // Sets field B of Buffer to Bytes (block count 1, uncompressed = size).
    void SetValue(std::vector<uint8_t>& Buffer, const std::vector<uint8_t>& Bytes,
                  int32_t FieldNo = 1) {
        const int64_t Size = static_cast<int64_t>(Bytes.size());
        Blobs->SetFieldData(Buffer.data(), Bytes.data(), {1, Size * 2, Size}, FieldNo);
    }
    // Field B's stored bytes as the table reads them; empty for a null field.
    std::vector<uint8_t> ReadValue(std::vector<uint8_t>& Buffer, int32_t FieldNo = 1) {
        const void* Data = nullptr;
        TVDBBlobDescriptor Descriptor;
        Blobs->GetFieldData(TestSession, Buffer.data(), Data, Descriptor, FieldNo);
        const auto* Bytes = static_cast<const uint8_t*>(Data);
        std::vector<uint8_t> Result(Bytes, Bytes + Descriptor.StoredSize);
        Blobs->FreeRecordBlobs(Buffer.data(), false);
        return Result;
    }
    TVDBBlobAddress AddressOf(const std::vector<uint8_t>& Buffer, int32_t FieldNo = 1) {
        TVDBBlobCacheEntry* Entry = nullptr;
        TVDBBlobAddress Address;
        Blobs->GetFieldBlob(Buffer.data(), FieldNo, Entry, Address);
        return Address;
    }
    // Inserts the buffer as a record the way the table data does.
    TVDBRecordID InsertRecord(std::vector<uint8_t>& Buffer) {
        TVDBRecordBlobsStore Store(*Blobs, TestSession, Buffer.data(), true);
        TVDBRecordID ID{};
        EXPECT_TRUE(Records->InsertRecord(TestSession, Buffer.data(), ID));
        Store.Commit();
        return ID;
    }
    std::vector<uint8_t> ReadRecord(const TVDBRecordID& ID) {
        std::vector<uint8_t> Buffer = NewBuffer();
        TVDBRecordNavigation Nav;
        Nav.GetMode = GetModeCurrent;
        Nav.RecordID = ID;
        Nav.RecordBuffer = Buffer.data();
        Records->GetRecord(TestSession, Nav);
        EXPECT_EQ(Nav.Result, GetResultOK);
        return Buffer;
    }
    // Pages of type 11 in use in the file after a commit.
    int32_t BlobPagesInUse() {
        int32_t Count = 0;
        const int32_t Total = Pages->GetTotalPageCount();
        for (int32_t PageNo = 1; PageNo < Total; ++PageNo) {
            if (Pages->GetFreeSpaceManager()->IsMapPage(PageNo)) continue;
            if (!Pages->GetFreeSpaceManager()->IsPageUsed(PageNo)) continue;
            TBorrowedPage Page(Pages.get(), Pages->GetPage(TestSession, PageNo, true, AnyPageType));
            if (Page->GetPageType() == ptTableBlob) ++Count;
        }
        return Count;
    }

    std::string Path;
    size_t BufferSize = 0;
    std::unique_ptr<TVDBDiskPageManager> Pages;
    std::unique_ptr<TVDBBaseFieldManager> Fields;
    std::unique_ptr<TVDBDiskRecordManager> Records;
    std::unique_ptr<TVDBDiskBlobManager> Blobs;
};
