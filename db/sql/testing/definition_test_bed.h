// Test helper: the stored structure of tables that definition statements
// made, read back through a table component.
//
//   class MyTest : public TDefinitionTestBed {};
//   TEST_P(MyTest, X) { Run("CREATE TABLE t (a INTEGER)"); EXPECT_EQ(FieldsOf("t"), ...); }
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "db/components/local/adv_defs.h"
#include "db/sql/testing/sql_test_bed.h"

class TDefinitionTestBed : public TSQLTestBed {
protected:
    // Each field as "Name:type[(size)][ NOT NULL][ DEFAULT text]" (type: the
    // advanced type number).
    std::vector<std::string> FieldsOf(const std::string& Name) {
        TVDBTable& Table = NewTable(Name);
        Table.Open();
        std::vector<std::string> Result;
        for (int32_t I = 0; I < Table.AdvFieldDefs.GetCount(); ++I) {
            const TVDBAdvFieldDef& Def = Table.AdvFieldDefs.GetItem(I);
            std::string Text = Def.Name + ":" + std::to_string(Def.DataType);
            if (Def.Size != 0) Text += "(" + std::to_string(Def.Size) + ")";
            if (Def.Required) Text += " NOT NULL";
            if (!Def.DefaultValue.IsNull()) Text += " DEFAULT " + Def.DefaultValue.GetAsString();
            Result.push_back(Text);
        }
        Table.Close();
        return Result;
    }
    // Each index as "Name(fields)" followed by " primary", " unique",
    // " desc(fields)" and " nocase(fields)" where they apply.
    std::vector<std::string> IndexesOf(const std::string& Name) {
        TVDBTable& Table = NewTable(Name);
        Table.Open();
        Table.UpdateIndexDefs();
        std::vector<std::string> Result;
        for (int32_t I = 0; I < Table.AdvIndexDefs.GetCount(); ++I) {
            const TVDBAdvIndexDef& Def = Table.AdvIndexDefs.GetItem(I);
            std::string Text = Def.Name + "(" + Def.Fields + ")";
            if (Def.Options & ixPrimary) Text += " primary";
            if (Def.Options & ixUnique) Text += " unique";
            if (!Def.DescFields.empty()) Text += " desc(" + Def.DescFields + ")";
            if (!Def.CaseInsFields.empty()) Text += " nocase(" + Def.CaseInsFields + ")";
            Result.push_back(Text);
        }
        Table.Close();
        return Result;
    }
    bool Exists(const std::string& Name) { return NewTable(Name).GetExists(); }
    // The names of the tables of the bed's database.
    std::vector<std::string> TableNames() {
        TVDBTable Probe;
        Probe.SetDatabaseName(Alias);
        TVDBDatabase* Db = Probe.OpenDatabase();
        std::vector<std::string> Names;
        Db->GetTableNames(Names);
        Probe.CloseDatabase(Db);
        return Names;
    }
    // Each text fails with its code.
    void ExpectCodes(const std::vector<std::pair<std::string, int32_t>>& Cases) {
        for (const auto& [Text, Code] : Cases) EXPECT_EQ(CodeOf(Text), Code) << Text;
    }
    // The message Run(Text) fails with; empty when it runs.
    std::string MessageOf(const std::string& Text) {
        try {
            Run(Text);
        } catch (const std::exception& E) {
            return E.what();
        }
        return std::string();
    }
};
