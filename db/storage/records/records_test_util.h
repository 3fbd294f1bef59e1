// Test bed of the disk record and BLOB storage: a scratch database file
// with 4096-byte pages and a table's record manager over it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/free_space_manager.h"
#include "db/storage/pages/storage_test_util.h"
#include "db/storage/records/disk_record_manager.h"
#include "db/storage/records/record_page.h"
#include "db/storage/table/record_navigation.h"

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
    int Step(uint8_t Mode, TVDBRecordID& At, bool BOF = false, bool EOF_ = false) {
        std::vector<uint8_t> Buffer(static_cast<size_t>(RecordSize));
        TVDBRecordNavigation Nav;
        Nav.GetMode = Mode;
        Nav.RecordID = At;
        Nav.RecordBuffer = Buffer.data();
        Nav.AtBOF = BOF;
        Nav.AtEOF = EOF_;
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
