// A database file with a damaged index, written into a scratch folder and
// opened through the database component as "Main", for the tests of walks
// and ranges that meet the damage. The open notes whether it asked for a
// repair and declines it, so the test sees the file as the damage left it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/components/database/database_component.h"
#include "db/components/database/session_component.h"
#include "db/storage/testing/damaged_index_files.h"
#include "db/storage/testing/storage_test_util.h"

template <class TCase>
class TDamagedFileTestBed : public TScratchFolderTest, public ::testing::WithParamInterface<TCase> {
protected:
    // Writes File (Expected: what the writer answers) and starts the
    // session layer.
    void WriteFileAndStart(const TDamagedIndexFile& File, const std::string& Expected) {
        Path = PathOf("damaged.vdb");
        ASSERT_EQ(WriteDamagedIndexFile(Path, File), Expected);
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

    std::string Path;
};
