// Test helpers for the layers above the disk page manager: a new database
// with its system files, and shared handles on it.
#pragma once

#include <string>

#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/system/system_directory.h"
#include "db/storage/testing/storage_test_util.h"

class TSystemFilesTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        Path = PathOf("test.vdb");
    }

    // A new database with its system files, closed again.
    void CreateNewDatabase(int32_t MaxSessions = 10, uint16_t PageSize = 4096) {
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, TVDBPassword{}, 8, PageSize);
        CreateDatabaseSystemFiles(Manager, MaxSessions);
        Manager.CloseDatabase();
    }

    // Opens Manager shared (multi-user) with short lock waits.
    void OpenShared(TVDBDiskPageManager& Manager) const {
        Manager.LockTries = 3;
        Manager.LockDelayMs = 0;
        bool MultiUser = true, Repair = false, ReadOnly = false;
        Manager.OpenDatabase(Path, TVDBPassword{}, MultiUser, false, Repair, ReadOnly);
    }

    // Opens Manager shared with the engine's patient header-lock waits: for
    // tests where other processes open and commit at the same moment.
    void OpenSharedPatiently(TVDBDiskPageManager& Manager) const {
        Manager.LockTries = 20000;
        Manager.LockDelayMs = 1;
        bool MultiUser = true, Repair = false, ReadOnly = false;
        Manager.OpenDatabase(Path, TVDBPassword{}, MultiUser, false, Repair, ReadOnly);
    }

    std::string Path;
};
