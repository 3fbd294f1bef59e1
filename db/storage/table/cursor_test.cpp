// The abstract cursor's own operations: projections.
#include "db/storage/table/cursor.h"

#include <gtest/gtest.h>

#include "db/foundation/errors/error_code_of_test_util.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/table/table_errors.h"
#include "db/storage/table/table_test_util.h"
#include "db/storage/table/testing/test_table.h"

namespace {

// Table "T" (A, B, C INTEGER) and a cursor on it.
class TCursorProjectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Table = new TTestTableData(&Database, "T");
        TVDBFieldDefs Fields;
        for (const char* Name : {"A", "B", "C"}) AddTestField(Fields, Name, adtInteger);
        Table->SetFieldDefs(Fields);
        Cursor = std::make_unique<TTestCursor>(*Table, Session);
    }
    std::vector<std::string> Visible() const {
        std::vector<std::string> Names;
        for (int32_t I = 0; I < Cursor->FieldDefs.GetCount(); ++I)
            Names.push_back(Cursor->FieldDefs.GetDef(I).Name);
        return Names;
    }

    TTestDatabaseData Database;
    TTestTableData* Table = nullptr;  // owned by Database
    TTestSession Session;
    std::unique_ptr<TTestCursor> Cursor;
};

TEST_F(TCursorProjectionTest, DisplayNamesAreNumberedOnlyWhenAnotherVisibleFieldHasThem) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Fields, Display, Expected;
    };
    const TCase Cases[] = {
        {"no display names", {"C", "A"}, {"", ""}, {"C", "A"}},
        {"the same display name twice", {"A", "B"}, {"X", "X"}, {"X", "X_1"}},
        // Regression: a field shown under its own name became "A_1",
        // because the new visible field was taken for another one.
        {"a field under its own name", {"A", "B"}, {"A", "b"}, {"A", "b"}},
        {"another visible field has the name", {"A", "B"}, {"", "a"}, {"A", "a_1"}},
        // Regression: a field without a display name kept its own name even
        // when an earlier field was shown under it (A AS B, B).
        {"an earlier field shows its name", {"A", "B"}, {"B", ""}, {"B", "B_1"}},
        {"three under one name", {"A", "B", "C"}, {"Z", "Z", "Z"}, {"Z", "Z_1", "Z_2"}},
    };
    for (const TCase& Case : Cases) {
        Cursor->SetProjection(Case.Fields, Case.Display);
        EXPECT_EQ(Visible(), Case.Expected) << Case.Name;
        EXPECT_TRUE(Cursor->Projected);
    }
    EXPECT_EQ(Cursor->FieldDefs.GetFieldDef(2).FieldNo, 2);
}

TEST_F(TCursorProjectionTest, BadListsChangeNothing) {
    Cursor->SetProjection({"B"}, {""});
    EXPECT_EQ(NativeErrorOf([&] { Cursor->SetProjection({"A"}, {}); }),
              VDBError::ProjectionListsLength);
    EXPECT_EQ(NativeErrorOf([&] { Cursor->SetProjection({}, {}); }), VDBError::ProjectionNoFields);
    EXPECT_EQ(NativeErrorOf([&] {
                  Cursor->SetProjection({"A", "NOPE"}, {"", ""});
              }),
              VDBError::ProjectionFieldNotFound);
    EXPECT_EQ(Visible(), std::vector<std::string>{"B"});
}

}  // namespace
