// The process databases ("TEMP", "MEMORY"): the object IDs a definition
// list takes at once and the table names they answer for.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/foundation/values/data_types.h"
#include "db/storage/databases/memory_database_data.h"
#include "db/storage/databases/memory_table_data.h"
#include "db/storage/databases/temporary_database_data.h"
#include "db/storage/databases/temporary_table_data.h"
#include "db/storage/testing/table_test_util.h"
#include "db/storage/testing/test_table.h"

namespace {

// Runs the same checks on the "TEMP" and "MEMORY" databases, which ProcessDatabases describes by a
// name and two functions: one makes the database, the other adds a table to it. The first test
// gives a definition list its object IDs at once and compares them with IDs drawn singly from a
// second database of the same kind. The second follows table names as tables are added and
// deleted.
TVDBBaseIndexManager::TIndexFactory ListTestIndexes() {
    return [](TVDBBaseIndexManager* M) { return std::make_unique<TTestIndex>(M); };
}

// Hides the concrete classes behind their base types, so a test body is written once. AddTable
// returns a plain pointer that a test may delete to take the table away again.
struct TProcessDatabase {
    const char* Kind;
    std::function<std::unique_ptr<TVDBDatabaseData>()> Make;
    std::function<TVDBTableData*(TVDBDatabaseData&, const std::string&)> AddTable;
};

std::vector<TProcessDatabase> ProcessDatabases() {
    return {
        {"TEMP", [] { return std::make_unique<TVDBTemporaryDatabaseData>(ListTestIndexes()); },
         [](TVDBDatabaseData& Db, const std::string& Name) -> TVDBTableData* {
             // Constructing the table is what lists it in Db; the tests make no further call
             // before looking it up.
             return new TVDBTemporaryTableData(&Db, Name, ListTestIndexes());
         }},
        {"MEMORY", [] { return std::make_unique<TVDBMemoryDatabaseData>(ListTestIndexes()); },
         [](TVDBDatabaseData& Db, const std::string& Name) -> TVDBTableData* {
             return new TVDBMemoryTableData(&Db, Name, ListTestIndexes());
         }},
    };
}

TEST(ProcessDatabaseListsTest, AListTakesTheIDsOneAtATimeWouldGiveInOrder) {
    for (const TProcessDatabase& Kind : ProcessDatabases()) {
        // 0 covers an empty list, which must use up no ID.
        for (const int32_t Count : {0, 1, 2, 7}) {
            SCOPED_TRACE(std::string(Kind.Kind) + " " + std::to_string(Count));
            std::unique_ptr<TVDBDatabaseData> AtOnce = Kind.Make();
            std::unique_ptr<TVDBDatabaseData> OneByOne = Kind.Make();
            // Both counters moved on first, so the list does not start at 1.
            for (int32_t I = 0; I < 3; ++I) {
                AtOnce->GetNextObjectID();
                OneByOne->GetNextObjectID();
            }
            TVDBFieldDefs Defs;
            for (int32_t I = 0; I < Count; ++I) {
                // -7 is no ID the counter gives, so a definition that was passed over would show.
                AddTestField(Defs, "F" + std::to_string(I), adtInteger).ObjectID = -7;
            }
            // With Count 2 the list takes the fourth and fifth IDs, and both counters must then
            // give the sixth.
            AtOnce->AssignObjectIDs(Defs);
            for (int32_t I = 0; I < Count; ++I) {
                EXPECT_EQ(Defs.GetDef(I).ObjectID, OneByOne->GetNextObjectID()) << I;
            }
            // The counter goes on behind the list.
            EXPECT_EQ(AtOnce->GetNextObjectID(), OneByOne->GetNextObjectID());
        }
    }
}

TEST(ProcessDatabaseListsTest, TableExistsAnswersForListedNamesInAnyCase) {
    struct TCase {
        const char* Name;
        bool Exists;
    };
    // The listed long name is tried one character shorter and one longer, so a match on a prefix
    // would fail here. "T" is itself a prefix of that name, yet is found as a table of its own.
    const TCase Cases[] = {
        {"TEMPORARY_TABLE_A1", true}, {"temporary_table_a1", true}, {"Temporary_Table_A1", true},
        {"TEMPORARY_TABLE_A", false}, {"TEMPORARY_TABLE_A12", false}, {"T", true},
        {"t", true},                  {"", false},                    {"U", false},
    };
    for (const TProcessDatabase& Kind : ProcessDatabases()) {
        SCOPED_TRACE(Kind.Kind);
        std::unique_ptr<TVDBDatabaseData> Db = Kind.Make();
        // Shows that the later answers come from the tables added below.
        EXPECT_FALSE(Db->TableExists("T"));
        TVDBTableData* Long = Kind.AddTable(*Db, "TEMPORARY_TABLE_A1");
        Kind.AddTable(*Db, "T");
        for (const TCase& Case : Cases) {
            EXPECT_EQ(Db->TableExists(Case.Name), Case.Exists) << Case.Name;
        }
        std::vector<std::string> Names;
        Db->GetTableNames(Names);
        EXPECT_EQ(Names, (std::vector<std::string>{"TEMPORARY_TABLE_A1", "T"}));
        // A table that left the list is gone for both.
        delete Long;
        // The table's destructor took it off the list; the other table must still be found.
        EXPECT_FALSE(Db->TableExists("TEMPORARY_TABLE_A1"));
        EXPECT_TRUE(Db->TableExists("t"));
    }
}

}  // namespace
