// Building a database file: the rows go in, and a build that fails half-way
// leaves the file that was there as it was, with nothing half-built beside it.
#include "tools/dbbuild/database_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "db/components/local/local_cursor.h"
#include "db/components/local/local_engine.h"
#include "db/components/local/local_session.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/storage/testing/storage_test_util.h"

namespace {

// Builds a small two-field table into a scratch folder and judges the outcome without asking the
// builder: Names reads the file back through a session and cursor of its own, and the failure test
// compares raw bytes. The fixture parses the schema and picks the target path before the test body
// runs. The tests then hand rows to BuildDatabase, with People wrapping them in the table and
// column names that the schema declares.
class DatabaseBuilderTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        // ReadSchemaText returns a message on a fault and nothing on success, hence ASSERT_FALSE.
        // A fault here keeps the test body from running with an empty schema.
        ASSERT_FALSE(
            ReadSchemaText("table People\n"
                           "field ID INTEGER\n"
                           "field Name STRING 20\n"
                           "index PK ID primary\n",
                           Schema));
        Target = PathOf("people.vdb");
    }
    void TearDown() override {
        // The engine started by a build is stopped before the base class tears down the folder
        // that held its files.
        StopLocalEngine();
        TScratchFolderTest::TearDown();
    }
    static TTableRows People(std::vector<std::vector<std::string>> Rows) {
        return TTableRows{"People", {"ID", "Name"}, std::move(Rows)};
    }
    std::vector<std::string> Names() {
        TVDBLocalSession Session;
        Session.DatabaseName = "Check";
        Session.DatabaseFileName = Target;
        Session.SetConnected(true);
        TVDBLocalCursor Cursor;
        Cursor.Session = &Session;
        Cursor.TableName = "People";
        Cursor.Open();
        Cursor.InitFieldDefs();
        // Sized from the cursor once the table is open. The cursor holds just the address, so the
        // buffer has to stay in place until the reading is done.
        std::vector<unsigned char> Buffer(static_cast<std::size_t>(Cursor.RecordBufferSize));
        Cursor.RecordBuffer = Buffer.data();
        std::vector<std::string> Result;
        while (Cursor.GetRecord(GetModeNext) == GetResultOK) {
            TVDBVariant Value;
            // Fields count from 0, so 1 is Name and 0 is ID.
            Cursor.GetFieldValue(Value, 1, true);
            Result.push_back(Value.GetAsString());
        }
        Cursor.Close();
        return Result;
    }

    TDatabaseSchema Schema;
    std::string Target;
};

TEST_F(DatabaseBuilderTest, TheRowsGoInAndABuildReplacesTheFile) {
    BuildDatabase(Schema, {People({{"1", "Ann"}, {"2", "Bob"}})}, Target);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Bob"}));
    // The target exists by now. Finding Cid alone afterwards shows that the second build replaced
    // the rows instead of adding to them.
    BuildDatabase(Schema, {People({{"3", "Cid"}})}, Target);
    EXPECT_EQ(Names(), std::vector<std::string>{"Cid"});
    EXPECT_FALSE(std::filesystem::exists(Target + ".build"));
}

struct TFailedBuild {
    const char* What;
    std::vector<TTableRows> Fills;
    const char* Error;
};

TEST_F(DatabaseBuilderTest, AFailedBuildLeavesTheOldFile) {
    // Error is a fragment looked for in the message. Rows count from 1 there: the second record
    // with key 1 is "row 2". The long text has 21 characters for a STRING 20.
    const TFailedBuild Cases[] = {
        {"a key taken twice", {People({{"1", "Ann"}, {"1", "Bob"}})}, "row 2 of table People"},
        {"a missing column",
         {TTableRows{"People", {"Age"}, {{"3"}}}},
         "table People has no field Age"},
        {"a short row", {People({{"1"}})}, "row 1 of table People has 1 values for 2 columns"},
        {"an unknown table", {TTableRows{"Nobody", {}, {}}}, "the schema has no table Nobody"},
        {"a text too long",
         {People({{"1", std::string(21, 'x')}})},
         "row 1 of table People, field Name: Buffer size exceeded"},
    };
    // Three bytes that are no database: a build that touched the old file in some way would show
    // in the comparison below.
    WriteFileBytes(Target, {'o', 'l', 'd'});
    for (const TFailedBuild& Case : Cases) {
        SCOPED_TRACE(Case.What);
        try {
            BuildDatabase(Schema, Case.Fills, Target);
            ADD_FAILURE() << "built";
        } catch (const std::exception& Error) {
            EXPECT_NE(std::string(Error.what()).find(Case.Error), std::string::npos)
                << Error.what();
        }
        EXPECT_EQ(FileBytes(Target), (std::vector<uint8_t>{'o', 'l', 'd'}));
        EXPECT_FALSE(std::filesystem::exists(Target + ".build"));
    }
}

}  // namespace
