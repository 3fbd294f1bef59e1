// Beds for the tests of a cursor's walk beside changes: a local engine,
// databases of three kinds and the cursors that change them.
//   class MyWalkTest : public TWalkBedsTest {};
//   TLocalCursorBed& Mine = NewBed("disk");  TBufferedCursor& Other = Opened(NewBed("shared"));
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/components/testing/local_cursor_test_bed.h"
#include "db/storage/testing/storage_test_util.h"

class TWalkBedsTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        StartLocalEngine();
    }
    void TearDown() override {
        Beds.clear();
        StopLocalEngine();
        TScratchFolderTest::TearDown();
    }

    // A bed on a new database of the kind: "MEMORY", "disk" (single-user)
    // or "shared" (a file two multi-user sessions work on).
    TLocalCursorBed& NewBed(const std::string& Kind) {
        if (Kind == "MEMORY") {
            Beds.push_back(std::make_unique<TLocalCursorBed>("MEMORY"));
            return *Beds.back();
        }
        const std::string Path = PathOf("walk.vdb");
        if (Beds.empty()) {
            TVDBLocalSession Creator;
            Creator.DatabaseName = "Walk";
            Creator.DatabaseFileName = Path;
            Creator.CreateDatabase();
        }
        Beds.push_back(std::make_unique<TLocalCursorBed>("Walk", Path));
        Beds.back()->Session.MultiUser = Kind == "shared";
        return *Beds.back();
    }
    static TBufferedCursor& Opened(TLocalCursorBed& Bed) {
        TBufferedCursor& C = Bed.NewCursor();
        C.OpenWithBuffers();
        return C;
    }
    // People with a second index, ByName over Name, that keeps IndexedChars
    // characters of each name; created and opened on a new cursor.
    static TBufferedCursor& CreatedWithByName(TLocalCursorBed& Bed, int32_t IndexedChars = 20) {
        TBufferedCursor& C = Bed.NewCursor();
        TLocalCursorBed::DefinePeople(C);
        TVDBIndexDef& ByName = C.IndexDefs.Add();
        ByName.Name = "ByName";
        ByName.SetColumnCount(1);
        ByName.GetColumn(0).FieldName = "Name";
        ByName.GetColumn(0).MaxIndexedSize = IndexedChars;
        C.CreateTable();
        C.OpenWithBuffers();
        return C;
    }
    static void Delete(TBufferedCursor& C, int32_t Id) {
        ASSERT_TRUE(C.Seek(Id));
        C.DeleteRecord();
        ASSERT_EQ(C.LastErrorCode, 0);
    }

    // The cursor's own record gets the ID NewId, posted.
    static void PostNewId(TBufferedCursor& C, int32_t NewId) {
        C.BeginEdit();
        ASSERT_EQ(C.LastErrorCode, 0);
        C.KeepBeforeEdit();
        C.SetInt(0, NewId);
        C.PostRecord(false);
        ASSERT_EQ(C.LastErrorCode, 0);
    }

    std::vector<std::unique_ptr<TLocalCursorBed>> Beds;
};
