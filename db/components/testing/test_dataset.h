// Test helper: the least an engine dataset needs to open, a local cursor on
// its database's handle over one table.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_dataset.h"
#include "db/components/local/local_cursor.h"
#include "db/components/testing/local_cursor_test_bed.h"

class TTestDataSet : public TVDBDataSet {
public:
    using TVDBDataSet::TVDBDataSet;
    ~TTestDataSet() override { Close(); }
    std::string TableName = "People";
    int HandlesMade = 0;

    using TVDBDataSet::InternalDelete;
    using TVDBDataSet::InternalPost;
    using TVDBDataSet::SwitchToIndex;

protected:
    TVDBCursor* CreateHandle() override {
        auto Made = std::make_unique<TVDBLocalCursor>();
        Made->Session = GetDatabase()->GetHandle();
        Made->TableName = TableName;
        Made->Open();
        ++HandlesMade;
        return Made.release();
    }
};

// The People table on the bed's database with one record per (ID, Name).
inline void CreatePeopleRows(TLocalCursorBed& Bed,
                             const std::vector<std::pair<int32_t, std::string>>& Rows) {
    TBufferedCursor& Cursor = Bed.NewCursor("People");
    TLocalCursorBed::DefinePeople(Cursor);
    Cursor.CreateTable();
    Cursor.OpenWithBuffers();
    for (const auto& [Id, Name] : Rows) {
        Cursor.BeginInsert();
        Cursor.InitRecordBuffer(Cursor.RecordBuffer, true);
        Cursor.SetInt(0, Id);
        Cursor.SetText(1, Name);
        Cursor.PostRecord(true);
    }
}

// A fixture with the session layer up and the People table in MEMORY.
class TPeopleDataSetTest : public ::testing::Test {
protected:
    void StartPeople(const std::vector<std::pair<int32_t, std::string>>& Rows, bool Open) {
        StartSessionLayer();
        Bed = std::make_unique<TLocalCursorBed>("MEMORY");
        CreatePeopleRows(*Bed, Rows);
        Table.SetDatabaseName("MEMORY");
        if (Open) Table.Open();
    }
    void TearDown() override {
        Table.Close();
        Bed.reset();
        StopSessionLayer();
    }

    std::unique_ptr<TLocalCursorBed> Bed;
    TTestDataSet Table;
};
