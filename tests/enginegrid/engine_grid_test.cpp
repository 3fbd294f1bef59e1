// The grid model over the engine dataset of a 100,000-record table in a
// database file: every record is a row, a view scrolls through them in an
// offscreen window without moving the dataset, and a typed cell reaches the
// file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <filesystem>
#include <memory>
#include <string>

#include "db/components/database/database_component.h"
#include "db/components/database/session_component.h"
#include "db/components/testing/local_cursor_test_bed.h"
#include "db/components/testing/test_dataset.h"
#include "platform/dataset/data_source.h"
#include "platform/ui/dataset_model.h"

namespace {

// Builds one large table file for the whole suite and reads it through a chain of dataset, data
// source and grid model that is set up anew for each test. The tests compare model cells with
// values that follow from the row number: row R holds ID R + 1 and name "N" with that ID. Since
// the file is shared, a test that changes a record has to put it back.
constexpr int kRecords = 100000;

class EngineGridTest : public ::testing::Test {
protected:
    // The file is made once: People with ID 1..kRecords and Name "N<ID>",
    // inserted in one transaction.
    static void SetUpTestSuite() {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char Pattern[] = "/tmp/vostral-grid-XXXXXX";
        ASSERT_NE(mkdtemp(Pattern), nullptr);
        Dir = Pattern;
        StartSessionLayer();
        const std::string Path = Dir + "/grid.vdb";
        Db = new TVDBDatabase;
        Db->SetName("GridComponent");
        Db->SetDatabaseName("Grid");
        Db->SetDatabaseFileName(Path);
        Db->CreateDatabase();
        // Bed is local to the setup, so its session and cursor are gone before the first test
        // opens the table.
        TLocalCursorBed Bed("Grid", Path);
        TBufferedCursor& Cursor = Bed.NewCursor("People");
        TLocalCursorBed::CreatePeople(Cursor);
        Bed.Session.StartTransaction();
        for (int32_t Id = 1; Id <= kRecords; ++Id) {
            ASSERT_EQ(TLocalCursorBed::Insert(Cursor, Id, "N" + std::to_string(Id)), 0);
        }
        Bed.Session.Commit(true);
    }
    static void TearDownTestSuite() {
        // Taken down in reverse order of the setup: the component goes before the session layer it
        // was created under, and the directory last.
        delete Db;
        Db = nullptr;
        StopSessionLayer();
        std::filesystem::remove_all(Dir);
    }
    void SetUp() override {
        Table.SetDatabaseName("Grid");
        Table.Open();
        Source.SetDataSet(&Table);
        Model.SetDataSource(&Source);
    }
    void TearDown() override {
        // The model lets go of the source before the table closes.
        Model.SetDataSource(nullptr);
        Table.Close();
    }
    QString Cell(int Row, int Column) { return Model.data(Model.index(Row, Column)).toString(); }

    static std::string Dir;
    static TVDBDatabase* Db;
    TTestDataSet Table;
    TDataSource Source;
    TDataSetModel Model;
};
std::string EngineGridTest::Dir;
TVDBDatabase* EngineGridTest::Db = nullptr;

TEST_F(EngineGridTest, EveryRecordOfTheFileIsARow) {
    EXPECT_EQ(Model.rowCount(), kRecords);
    EXPECT_EQ(Model.columnCount(), 3);
    EXPECT_EQ(Model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Name");
    EXPECT_EQ(Cell(0, 0), "1");
    EXPECT_EQ(Cell(0, 1), "N1");
    EXPECT_EQ(Cell(49999, 0), "50000");
    EXPECT_EQ(Cell(kRecords - 1, 1), "N100000");
    EXPECT_EQ(Cell(1, 1), "N2");
    EXPECT_EQ(Cell(0, 2), "(blob)");
    // Rows count from 0, so kRecords is one past the last row and must give an invalid value.
    EXPECT_FALSE(Model.data(Model.index(kRecords, 0)).isValid());
    // Reading rows does not move the dataset.
    EXPECT_EQ(Table.RecNo(), 1);
    EXPECT_EQ(Table.FieldByName("ID")->AsInteger(), 1);
}

TEST_F(EngineGridTest, AViewScrollsThroughTheTableOffscreen) {
    QTableView View;
    View.setModel(&Model);
    View.resize(600, 400);
    View.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    View.show();
    QApplication::processEvents();
    for (int Step = 0; Step < 20; ++Step) {
        // Jumps in steps of 5000 rows, from 0 to 95000; repaint draws at once, so each stop really
        // fetches its cells.
        View.scrollTo(Model.index(Step * (kRecords / 20), 0));
        View.viewport()->repaint();
    }
    View.scrollToBottom();
    View.viewport()->repaint();
    QApplication::processEvents();
    // A point 5 pixels inside the lower left corner of the viewport hits the first column of the
    // lowest visible row.
    const QModelIndex Bottom = View.indexAt(QPoint(5, View.viewport()->height() - 5));
    ASSERT_TRUE(Bottom.isValid());
    EXPECT_GT(Bottom.row(), kRecords - 40);
    EXPECT_EQ(Model.data(Bottom).toString().toStdString(), std::to_string(Bottom.row() + 1));
    EXPECT_EQ(Table.RecNo(), 1);
}

TEST_F(EngineGridTest, ATypedCellIsPostedToTheFile) {
    ASSERT_TRUE(Model.flags(Model.index(70000, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(Model.setData(Model.index(70000, 1), QStringLiteral("Typed")));
    // Back in browse state means that setData has posted the record, not just left it in edit.
    EXPECT_EQ(Table.State(), dsBrowse);
    EXPECT_EQ(Cell(70000, 1), "Typed");

    // A second dataset looks the record up by its ID, so the check does not depend on what Table
    // or the model holds.
    TTestDataSet Other;
    Other.SetDatabaseName("Grid");
    Other.Open();
    ASSERT_TRUE(Other.Locate("ID", TVariant(70001), 0));
    EXPECT_EQ(Other.FieldByName("Name")->AsString(), "Typed");
    // Restores the name for the other tests. Edit works on the current record, so this relies on
    // Table standing on row 70000 after setData.
    Table.Edit();
    Table.FieldByName("Name")->SetAsString("N70001");
    Table.Post();
}

}  // namespace
