// A database file with a damaged index or damaged BLOB pages, written into
// a scratch folder and opened through the database component as "Main", for
// the tests of walks, ranges and reads that meet the damage. The open notes
// whether it asked for a repair and declines it, so the test sees the file
// as the damage left it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "db/components/database/database_component.h"
#include "db/components/database/session_component.h"
#include "db/components/datasets/vdb_table.h"
#include "db/storage/testing/damaged_blob_files.h"
#include "db/storage/testing/damaged_index_files.h"
#include "db/storage/testing/damaged_tree_files.h"
#include "db/storage/testing/storage_test_util.h"

// TCase names the file (File) and, when it has one, whether it is damaged
// (Damaged; damaged when it has none).
template <class TCase>
class TDamagedFileTestBed : public TScratchFolderTest, public ::testing::WithParamInterface<TCase> {
protected:
    // Writes the case's file and starts the session layer.
    void SetUp() override {
        TScratchFolderTest::SetUp();
        Path = PathOf("damaged.vdb");
        const TCase& Case = this->GetParam();
        bool Damaged = true;
        if constexpr (requires(const TCase& C) { C.Damaged; }) Damaged = Case.Damaged;
        ASSERT_EQ(WriteFile(Case.File, Damaged), "");
        StartSessionLayer();
    }
    void TearDown() override {
        StopSessionLayer();
        TScratchFolderTest::TearDown();
    }

    std::unique_ptr<TVDBDatabase> OpenDatabase(bool& AskedForRepair) {
        auto Db = std::make_unique<TVDBDatabase>();
        Db->SetName("MainComponent");
        Db->SetDatabaseName("Main");
        Db->SetDatabaseFileName(Path);
        Db->OnNeedRepair = [&AskedForRepair](TVDBDatabase&, bool& DoRepair) {
            AskedForRepair = true;
            DoRepair = false;
        };
        Db->Open();
        return Db;
    }
    // Opens the database, which must not ask for a repair yet, and readies
    // Table on "T" by Index (the caller opens it).
    std::unique_ptr<TVDBDatabase> OpenDatabaseFor(TVDBTable& Table, const char* Index) {
        bool Asked = false;
        auto Db = OpenDatabase(Asked);
        EXPECT_FALSE(Asked);
        Table.SetDatabaseName("Main");
        Table.SetTableName("T");
        Table.SetIndexName(Index);
        return Db;
    }
    // Whether an open of the file, after the test's own closed, asks for a
    // repair.
    bool NextOpenAsksForRepair() {
        bool Asked = false;
        auto Again = OpenDatabase(Asked);
        Again->Close();
        return Asked;
    }

    std::string Path;
    // The key a cut count of a damaged tree drops (-1 for any other file).
    int32_t CutKey = -1;

private:
    std::string WriteFile(const TDamagedIndexFile& File, bool Damaged) {
        return WriteDamagedIndexFile(Path, File, Damaged);
    }
    std::string WriteFile(const TDamagedTreeFile& File, bool Damaged) {
        return WriteDamagedTreeFile(Path, File, Damaged, &CutKey);
    }
    std::string WriteFile(const TDamagedBlobFile& File, bool Damaged) {
        return WriteDamagedBlobFile(Path, File, Damaged);
    }
};
