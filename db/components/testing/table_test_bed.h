// Test helper: table components over the in-memory database or a database
// file, with tables created through the local cursor.
//
//   class MyTest : public TTableTestBed {};        // GetParam(): true = file
//   TEST_P(MyTest, X) { CreateTable("window", WindowFields(), ...); ... }
//   INSTANTIATE_TEST_SUITE_P(Databases, MyTest, ::testing::Values(false, true),
//                            TTableTestBed::ParamName);
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "db/components/database/database_component.h"
#include "db/components/database/session_component.h"
#include "db/components/datasets/vdb_table.h"
#include "db/components/testing/local_cursor_test_bed.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/testing/storage_test_util.h"
#include "platform/dataset/field.h"

// A row value: null, an integer or a text.
using TBedValue = std::variant<std::monostate, int32_t, std::string>;

// One field of a table to create: name, engine type, size.
struct TBedField {
    std::string Name;
    uint8_t Type;
    int32_t Size = 0;
};

// One index: name, ";"-separated fields, primary, case-insensitive columns.
struct TBedIndex {
    std::string Name;
    std::vector<std::string> Fields;
    bool Primary = false;
    bool CaseInsensitive = false;
    bool Unique = false;
};

class TTableTestBed : public TScratchFolderTest, public ::testing::WithParamInterface<bool> {
public:
    static std::string ParamName(const ::testing::TestParamInfo<bool>& Info) {
        return Info.param ? "File" : "Memory";
    }

protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        StartSessionLayer();
        if (OnDisk()) {
            Alias = "Main";
            Path = PathOf("main.vdb");
            Db = std::make_unique<TVDBDatabase>();
            Db->SetName("MainComponent");
            Db->SetDatabaseName(Alias);
            Db->SetDatabaseFileName(Path);
            Db->CreateDatabase();
        } else {
            Alias = "MEMORY";
        }
        Bed = std::make_unique<TLocalCursorBed>(Alias, Path);
    }
    void TearDown() override {
        Tables.clear();
        Bed.reset();
        Db.reset();
        StopSessionLayer();
        TScratchFolderTest::TearDown();
    }

    bool OnDisk() const { return GetParam(); }

    // Creates the table and inserts the rows (values in field order; a
    // null value leaves the field null).
    void CreateTable(const std::string& Name, const std::vector<TBedField>& Fields,
                     const std::vector<TBedIndex>& Indexes,
                     const std::vector<std::vector<TBedValue>>& Rows) {
        TBufferedCursor& Cursor = Bed->NewCursor(Name);
        Cursor.TableFieldDefs.Clear();
        Cursor.IndexDefs.Clear();
        Cursor.ConstraintDefs.Clear();
        for (const TBedField& Field : Fields) {
            TLocalCursorBed::AddField(Cursor, Field.Name, Field.Type, Field.Size);
        }
        for (const TBedIndex& Wanted : Indexes) {
            TVDBIndexDef& Index = Cursor.IndexDefs.Add();
            Index.Name = Wanted.Name;
            Index.Primary = Wanted.Primary;
            Index.Unique = Wanted.Primary || Wanted.Unique;
            Index.SetColumnCount(static_cast<int32_t>(Wanted.Fields.size()));
            for (size_t I = 0; I < Wanted.Fields.size(); ++I) {
                TVDBIndexColumn& Column = Index.GetColumn(static_cast<int32_t>(I));
                Column.FieldName = Wanted.Fields[I];
                Column.CaseInsensitive = Wanted.CaseInsensitive;
            }
            if (Index.Unique) IndexDefToKeyConstraint(Index, Cursor.ConstraintDefs);
        }
        Cursor.CreateTable();
        Cursor.OpenWithBuffers();
        for (const std::vector<TBedValue>& Row : Rows) {
            Cursor.BeginInsert();
            Cursor.InitRecordBuffer(Cursor.RecordBuffer, true);
            for (size_t I = 0; I < Row.size(); ++I) {
                const auto FieldNo = static_cast<int32_t>(I);
                if (const auto* Number = std::get_if<int32_t>(&Row[I])) Cursor.SetInt(FieldNo, *Number);
                if (const auto* Words = std::get_if<std::string>(&Row[I])) Cursor.SetText(FieldNo, *Words);
            }
            Cursor.PostRecord(true);
            EXPECT_EQ(Cursor.LastErrorCode, 0) << "row " << Cursor.LastErrorText;
        }
        Cursor.Close();
    }

    // "window" as the language database has it: windowID, ID and Text
    // ("windowID.ID"), primary index "IndexName" on windowID;ID with
    // case-insensitive columns; the rows stored in the order given.
    void CreateWindowTable(const std::vector<std::pair<int32_t, int32_t>>& Keys) {
        std::vector<std::vector<TBedValue>> Rows;
        for (const auto& [Window, Id] : Keys) {
            Rows.push_back({Window, Id, std::to_string(Window) + "." + std::to_string(Id)});
        }
        CreateTable("window",
                    {{"windowID", adtInteger}, {"ID", adtInteger}, {"Text", adtString, 20}},
                    {{"IndexName", {"windowID", "ID"}, true, true}}, Rows);
    }
    // One field of every record, from the first.
    static std::vector<std::string> Column(TDataSet& Table, const std::string& Field = "Text") {
        std::vector<std::string> Result;
        for (Table.First(); !Table.Eof(); Table.Next()) {
            Result.push_back(Table.FieldByName(Field)->AsString());
        }
        return Result;
    }

    // A closed table component on the bed's database.
    TVDBTable& NewTable(const std::string& Name) {
        Tables.push_back(std::make_unique<TVDBTable>());
        TVDBTable& Table = *Tables.back();
        Table.SetDatabaseName(Alias);
        Table.SetTableName(Name);
        return Table;
    }

    static TBedValue Int(int32_t Value) { return Value; }
    static TBedValue Text(const std::string& Value) { return Value; }

    std::string Alias;
    std::string Path;
    std::unique_ptr<TVDBDatabase> Db;
    std::unique_ptr<TLocalCursorBed> Bed;
    std::vector<std::unique_ptr<TVDBTable>> Tables;
};
