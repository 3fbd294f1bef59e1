// Test helper: operator trees over tables of the in-memory database.
//
//   class MyTest : public TRelationalTestBed {};
//   TEST_F(MyTest, X) {
//       CreateTable("t", {{"A", adtInteger}}, {}, {{Int(1)}});
//       auto Root = std::make_unique<TVDBAOTableExpr>(TableOperator("t"));
//       EXPECT_EQ(Rows(*OpenRoot(Root)), ...);
//   }
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "db/components/local/local_engine.h"
#include "db/components/testing/table_test_bed.h"
#include "db/expr/testing/expr_test_util.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/sql/operators/ao.h"
#include "db/sql/operators/ao_table.h"
#include "db/storage/databases/temporary_database_data.h"
#include "db/storage/table/cursor.h"

// A cell of a table of whole numbers (none: Null) and a row of them.
using TCell = std::optional<int32_t>;
using TRow = std::vector<TCell>;

class TRelationalTestBed : public TTableTestBed {
protected:
    void SetUp() override {
        TTableTestBed::SetUp();
        InstallSQLExpressionServices();
    }

    // Creates table Name of whole-number fields FieldNames holding Rows.
    void CreateRows(const std::string& Name, const std::vector<std::string>& FieldNames,
                    const std::vector<TRow>& Rows) {
        std::vector<TBedField> Fields;
        for (const std::string& Field : FieldNames) Fields.push_back({Field, adtInteger});
        std::vector<std::vector<TBedValue>> Values;
        for (const TRow& Row : Rows) {
            std::vector<TBedValue> Line;
            for (const TCell& Cell : Row) {
                if (Cell) {
                    Line.emplace_back(std::in_place_type<int>, *Cell);
                } else {
                    Line.emplace_back();
                }
            }
            Values.push_back(Line);
        }
        CreateTable(Name, Fields, {}, Values);
    }

    // The memory the TEMP database gives results before their records go
    // to a file; -1 for no limit.
    static void SetTemporaryMemory(int64_t Memory) {
        TVDBDatabaseData* Data = FindListedDatabaseData([](TVDBDatabaseData& Each) {
            return dynamic_cast<TVDBTemporaryDatabaseData*>(&Each) != nullptr;
        });
        ASSERT_NE(Data, nullptr);
        static_cast<TVDBTemporaryDatabaseData*>(Data)->AvailableMemory = Memory;
    }

    // The native code Step fails with; 0 when it does not fail.
    static int32_t CodeOf(const std::function<void()>& Step) { return NativeErrorOf(Step); }

    // A table operator over table Name (Alias as its alias).
    std::unique_ptr<TVDBAOBase> TableOperator(const std::string& Name,
                                              const std::string& Alias = std::string()) {
        auto Table = std::make_unique<TVDBTable>();
        Table->SetDatabaseName(this->Alias);
        Table->SetTableName(Name);
        return std::make_unique<TVDBAOTable>(Name, std::move(Table), nullptr, Alias);
    }

    // Opens the tree as the statement does and hands back its root.
    static TVDBAOBase& OpenRoot(TVDBAOBase& Root) {
        EXPECT_TRUE(Root.OpenTables());
        EXPECT_TRUE(Root.LockTables());
        try {
            Root.Open(true, nullptr, nullptr);
        } catch (...) {
            Root.UnlockTables();
            throw;
        }
        Root.UnlockTables();
        return Root;
    }

    // The visible fields' values of every row of the dataset, each row as
    // "v1|v2|..." (NULL for Null).
    static std::vector<std::string> Rows(TVDBDataSet& DataSet) {
        std::vector<std::string> Result;
        TVDBVariant Value;
        const int32_t Count = DataSet.GetCursor()->FieldDefs.GetCount();
        for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
            std::string Row;
            for (int32_t I = 0; I < Count; ++I) {
                Value.Clear(0);
                DataSet.GetFieldAsVariant(Value, I, false);
                if (I > 0) Row += "|";
                Row += Value.IsNull() ? std::string("NULL") : Value.GetAsString();
            }
            Result.push_back(Row);
        }
        return Result;
    }
    static std::vector<std::string> Rows(TVDBAOBase& Root) { return Rows(*Root.ResultTable); }

    // The visible field names of a result table.
    static std::vector<std::string> FieldNames(TVDBDataSet& DataSet) {
        std::vector<std::string> Names;
        const TVDBFieldDefs& Defs = DataSet.GetCursor()->FieldDefs;
        for (int32_t I = 0; I < Defs.GetCount(); ++I) Names.push_back(Defs.GetFieldDef(I).Name);
        return Names;
    }

    // The result tables left in the temporary database.
    static int TemporaryTables() {
        TVDBTable Probe;
        Probe.SetDatabaseName("TEMP");
        TVDBDatabase* Db = Probe.OpenDatabase();
        std::vector<std::string> Names;
        Db->GetTableNames(Names);
        Probe.CloseDatabase(Db);
        int Count = 0;
        for (const std::string& Name : Names) {
            if (Name.rfind("TEMPORARY_TABLE_", 0) == 0) ++Count;
        }
        return Count;
    }

    static TVDBSelectListItem Field(const std::string& Name, const std::string& Alias = "",
                                    const std::string& Table = "") {
        TVDBSelectListItem Item;
        Item.FieldName = Name;
        Item.Alias = Alias;
        Item.TableName = Table;
        return Item;
    }
    static TVDBSelectListItem Expression(const std::string& Text, const std::string& Alias = "") {
        TVDBSelectListItem Item;
        Item.IsExpression = true;
        Item.Expression = ParseValueText(Text);
        Item.Alias = Alias;
        return Item;
    }
    static TVDBSelectListItem AllFields(const std::string& Table = "") {
        TVDBSelectListItem Item;
        Item.AllFields = true;
        Item.TableName = Table;
        return Item;
    }
    template <class... TItems>
    static TVDBSelectList List(TItems&&... Items) {
        TVDBSelectList Result;
        (Result.push_back(std::forward<TItems>(Items)), ...);
        return Result;
    }
};
