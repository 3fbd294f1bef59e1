// SELECTs over one table whose WHERE fixes a unique key: the copy of the
// result stops at the row found (a key lookup), and gives the rows, names
// and types the table itself gives for the same condition.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/components/database/database_component.h"
#include "db/components/database/session_component.h"
#include "db/sql/statements/sql_command.h"
#include "db/sql/testing/sql_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

class KeyLookupTest : public TSQLTestBed {
protected:
    void SetUp() override {
        TSQLTestBed::SetUp();
        // k: primary key ID, a unique key over Grp;Seq (a composite key),
        // a unique text key Name, a unique whole-number key Code with a
        // Null; "ID = 3" finds one row, "Grp = 1" three.
        CreateTable("k",
                    {{"ID", adtInteger},
                     {"Grp", adtInteger},
                     {"Seq", adtInteger},
                     {"Name", adtString, 12},
                     {"Code", adtLargeInt}},
                    {{"PK", {"ID"}, true},
                     {"ByGrpSeq", {"Grp", "Seq"}, false, false, true},
                     {"ByName", {"Name"}, false, true, true},
                     {"ByCode", {"Code"}, false, false, true}},
                    {{1, 1, 1, Text("alpha"), 10},
                     {2, 1, 2, Text("beta"), 20},
                     {3, 1, 3, Text("gamma"), {}},
                     {4, 2, 1, Text("delta"), 40}});
    }

    // The rows Text gives as a copy (the query's usual result), with
    // whether the copy was made as a key lookup.
    Strings Copied(const std::string& Text, bool& KeyLookup) {
        Strings Result = Run(Text);
        auto* Command = dynamic_cast<TVDBSQLCursorCommand*>(Processor->LastCommand());
        KeyLookup = Command != nullptr && Command->Operator && Command->Operator->StopsAfterOneRow;
        return Result;
    }
    // The rows Text gives read from the table in place (a live result):
    // what the table's own filter lets through, with no copy at all.
    Strings Live(const std::string& Text) {
        Processor = std::make_unique<TVDBSQLProcessor>(&Query);
        Processor->SetRequestLive(true);
        Processor->SetSQLText(Text);
        if (Processor->Execute() == nullptr) return {"<no cursor>"};
        return Rows(*Processor->LastCommand()->GetResultTable());
    }
    static Strings Names(TVDBDataSet& DataSet) { return FieldNames(DataSet); }
};

TEST_P(KeyLookupTest, TheCopyStopsAtTheKeysRowAndGivesWhatTheTableGives) {
    struct Case {
        const char* Where;
        bool KeyLookup;
    };
    const Case Cases[] = {
        {"ID = 3", true},                     // found
        {"ID = 99", true},                    // not found
        {"3 = ID", true},                     // the constant on the left
        {"ID = 2 AND Name = 'x'", true},      // a further condition
        {"Grp = 1 AND Seq = 2", true},         // the whole composite key
        {"Seq = 2 AND Grp = 1", true},         // in another order
        {"Grp = 1", false},                   // a prefix of the composite key
        {"Code = 20", true},                  // a 64-bit key
        {"Code = NULL", false},               // a Null key
        {"Code IS NULL", false},
        {"ID = '3'", false},                  // a text to convert
        {"ID = 3.0", false},                  // a fraction to convert
        {"Name = 'beta'", false},             // a text key (case, blanks)
        {"Name = 'BETA'", false},
        {"ID = 3 OR ID = 4", false},
        {"ID > 3", false},
        {"ID = ID", false},
        {"ID = 1 + 2", false},                // computed, not a plain constant
    };
    for (const Case& C : Cases) {
        for (const char* List : {"*", "Name, ID", "ID AS Ident, Grp, Name AS N"}) {
            const std::string Text = std::string("SELECT ") + List + " FROM k WHERE " + C.Where;
            SCOPED_TRACE(Text);
            const Strings Expected = Live(Text);
            bool KeyLookup = false;
            EXPECT_EQ(Copied(Text, KeyLookup), Expected);
            EXPECT_EQ(KeyLookup, C.KeyLookup);
        }
    }
}

TEST_P(KeyLookupTest, AKeyLookupKeepsTheNamesTypesAndReadOnlyResultOfACopy) {
    bool KeyLookup = false;
    EXPECT_EQ(Copied("SELECT Name AS N, ID, Code FROM k WHERE ID = 2", KeyLookup),
              (Strings{"beta|2|20"}));
    ASSERT_TRUE(KeyLookup);
    TVDBTable& Result = *Processor->LastCommand()->GetResultTable();
    EXPECT_EQ(Names(Result), (Strings{"N", "ID", "Code"}));
    const TVDBFieldDefs& Defs = Result.GetCursor()->FieldDefs;
    EXPECT_EQ(Defs.GetFieldDef(0).AdvancedType, adtString);
    EXPECT_EQ(Defs.GetFieldDef(1).AdvancedType, adtInteger);
    EXPECT_EQ(Defs.GetFieldDef(2).AdvancedType, adtLargeInt);
    EXPECT_TRUE(Result.GetCursor()->ReadOnly);
    EXPECT_EQ(Result.RecordCount(), 1);
    // Asked live, the same statement is the table itself, not a copy.
    EXPECT_EQ(Live("SELECT Name AS N, ID, Code FROM k WHERE ID = 2"), (Strings{"beta|2|20"}));
    EXPECT_FALSE(Processor->LastCommand()->GetResultTable()->GetCursor()->ReadOnly);
}

TEST_P(KeyLookupTest, ALookupSeesAnotherDatasetsChangeAndAnOpenCopyKeepsItsRow) {
    bool KeyLookup = false;
    ASSERT_EQ(Copied("SELECT ID, Name FROM k WHERE ID = 2", KeyLookup), (Strings{"2|beta"}));
    ASSERT_TRUE(KeyLookup);
    auto Before = std::move(Processor);
    TVDBTable& Other = NewTable("k");
    Other.Open();
    ASSERT_TRUE(Other.Locate("ID", TVariant(2), {}));
    Other.Edit();
    Other.FieldByName("Name")->SetAsString("changed");
    Other.Post();
    Other.Close();
    EXPECT_EQ(Copied("SELECT ID, Name FROM k WHERE ID = 2", KeyLookup), (Strings{"2|changed"}));
    // The earlier result is a copy made when it ran.
    EXPECT_EQ(Rows(*Before->LastCommand()->GetResultTable()), (Strings{"2|beta"}));
}

// A second session on the same file changes the row between two lookups.
TEST_P(KeyLookupTest, ALookupSeesWhatAnotherSessionCommitted) {
    if (!OnDisk()) GTEST_SKIP() << "a memory database is one session's";
    bool KeyLookup = false;
    ASSERT_EQ(Copied("SELECT ID, Name FROM k WHERE ID = 4", KeyLookup), (Strings{"4|delta"}));
    {
        TVDBSession Session;
        Session.SetSessionName("KeyLookupOther");
        Session.SetActive(true);
        TVDBDatabase Database;
        Database.SetSessionName("KeyLookupOther");
        Database.SetDatabaseName("KeyLookupOtherDb");
        Database.SetDatabaseFileName(Path);
        Database.Open();
        TVDBTable Table;
        Table.SetSessionName("KeyLookupOther");
        Table.SetDatabaseName("KeyLookupOtherDb");
        Table.SetTableName("k");
        Table.Open();
        ASSERT_TRUE(Table.Locate("ID", TVariant(4), {}));
        Table.Delete();
        Table.Close();
        Database.Close();
    }
    EXPECT_EQ(Copied("SELECT ID, Name FROM k WHERE ID = 4", KeyLookup), (Strings{}));
    EXPECT_TRUE(KeyLookup);
    EXPECT_EQ(Copied("SELECT ID, Name FROM k WHERE ID = 3", KeyLookup), (Strings{"3|gamma"}));
}

INSTANTIATE_TEST_SUITE_P(Databases, KeyLookupTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
