// The grid model over a memory dataset of 100,000 records: it shows, edits
// and scrolls them in a real (offscreen) table view, reading only the rows
// the view asks for.
#include "platform/ui/dataset_model.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include "platform/dataset/fields.h"
#include "platform/dataset/testing/test_support.h"

namespace {

// Counts the rows the model reads.
class TCountingDataSet : public TMemoryDataSet {
public:
    // Counts calls, not distinct rows. Rows served from the model's cache or the active buffer do
    // not come through here.
    bool ReadRecordAt(int recNo, TRecordBuffer Buffer) override {
        ++Reads;
        return TMemoryDataSet::ReadRecordAt(recNo, Buffer);
    }
    int Reads = 0;
};

constexpr int kRecords = 100000;

// The dataset is filled once and shared by the tests of this fixture, so a test that changes a
// record must put it back. Source and model are new for each test, and the static dataset outlives
// them.
class DataSetModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ds = new TCountingDataSet;
        DefinePeople(*ds);
        ds->Open();
        ds->DisableControls();
        FillPeople(*ds, kRecords);
        ds->EnableControls();
    }
    static void TearDownTestSuite() {
        delete ds;
        ds = nullptr;
    }
    void SetUp() override {
        // An earlier test may have left the cursor elsewhere; tests count their moves from row 0.
        ds->First();
        source.SetDataSet(ds);
        model.SetDataSource(&source);
    }
    // An unreadable cell gives an invalid QVariant and so an empty string.
    QString Cell(int Row, int Column) { return model.data(model.index(Row, Column)).toString(); }

    static TCountingDataSet* ds;
    TDataSource source;
    TDataSetModel model;
};
TCountingDataSet* DataSetModelTest::ds = nullptr;

TEST_F(DataSetModelTest, ShowsEveryRecordAsARow) {
    EXPECT_EQ(model.rowCount(), kRecords);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Name");
    EXPECT_EQ(Cell(0, 0), "1");
    EXPECT_EQ(Cell(kRecords - 1, 1), "N100000");
    // Amount is one and a half times the ID: row 49999 holds ID 50000 and shows 75000, row 2 holds
    // ID 3 and shows 4.5 with a decimal comma.
    EXPECT_EQ(Cell(49999, 2), "75000");
    EXPECT_EQ(Cell(1, 2), "3");
    EXPECT_EQ(Cell(2, 2), "4,5");
    // The row is one past the end, so index() returns an invalid index and data() an empty value.
    EXPECT_FALSE(model.data(model.index(kRecords, 0)).isValid());
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);  // reading rows does not move the dataset
}

TEST_F(DataSetModelTest, ScrollingAViewReadsOnlyWhatItPaints) {
    QTableView View;
    View.setModel(&model);
    View.resize(600, 400);
    // Fixed heights spare the header from measuring row contents, which could add reads.
    View.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    View.show();
    QApplication::processEvents();
    // Reset after the first painting, so only the scrolling below is counted.
    ds->Reads = 0;
    for (int Step = 0; Step < 20; ++Step) {
        // Jumps by 5,000 rows, from 0 to 95,000; with the bottom that makes 21 places to paint.
        View.scrollTo(model.index(Step * (kRecords / 20), 0));
        View.viewport()->repaint();
    }
    View.scrollToBottom();
    View.viewport()->repaint();
    QApplication::processEvents();
    EXPECT_GT(ds->Reads, 0);
    // The limit allows about 238 reads for each place, far below the 100,000 of a full pass.
    EXPECT_LT(ds->Reads, 5000);
    EXPECT_EQ(ds->RecNo(), 1);
}

TEST_F(DataSetModelTest, EditingACellPostsThroughTheDataSet) {
    ASSERT_TRUE(model.flags(model.index(4, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.setData(model.index(4, 1), QStringLiteral("Gr\u00fcn")));
    EXPECT_EQ(ds->State(), dsBrowse);
    // Row 4 is record 5: setData moved the dataset there before editing.
    EXPECT_EQ(ds->RecNo(), 5);
    // The umlaut is the single byte FC in CP1252. The escape ends before the "n", which is no hex
    // digit.
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Gr\xFCn");
    EXPECT_EQ(Cell(4, 1), QStringLiteral("Gr\u00fcn"));
    // Puts the name back for the other tests on the shared dataset.
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("N5");
    ds->Post();
}

TEST_F(DataSetModelTest, ARefusedValueLeavesTheRecordAsItWas) {
    std::vector<std::string> Errors;
    SetApplicationExceptionHandler([&](std::exception_ptr E) {
        try {
            std::rethrow_exception(E);
        } catch (const std::exception& X) {
            Errors.push_back(X.what());
        }
    });
    // The Amount field refuses a text that is no number. The edit was started by setData, so it is
    // cancelled and the dataset is back in browse state.
    EXPECT_FALSE(model.setData(model.index(7, 2), QStringLiteral("lots")));
    // The handler refers to the local Errors, so it must be removed before the test returns.
    SetApplicationExceptionHandler(nullptr);
    EXPECT_EQ(Errors.size(), 1u);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(Cell(7, 2), "12");
}

TEST_F(DataSetModelTest, FollowsTheCurrentRecordBothWays) {
    std::vector<int> Rows;
    model.OnCurrentRowChanged = [&](int Row) { Rows.push_back(Row); };
    ds->Next();
    model.SetCurrentRow(500);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 501);
    ds->Last();
    // Row 0 is missing because the callback was set after SetUp had attached the dataset. Each
    // move appears once, also the one made through SetCurrentRow.
    EXPECT_EQ(Rows, (std::vector<int>{1, 500, kRecords - 1}));
    EXPECT_EQ(model.CurrentRow(), kRecords - 1);
}

TEST_F(DataSetModelTest, AnAppendedRecordShowsAsAnExtraRowUntilCancelled) {
    ds->Append();
    EXPECT_EQ(model.rowCount(), kRecords + 1);
    ds->FieldByName("Name")->SetAsString("pending");
    // The extra row has no stored record; its text comes from the active buffer.
    EXPECT_EQ(Cell(kRecords, 1), "pending");
    ds->Cancel();
    EXPECT_EQ(model.rowCount(), kRecords);
}

TEST_F(DataSetModelTest, EditsShowInTheCurrentRowBeforePost) {
    ds->MoveBy(3);
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("typing");
    EXPECT_EQ(Cell(3, 1), "typing");
    ds->Cancel();
    // After the cancel the row is read from the stored record again.
    EXPECT_EQ(Cell(3, 1), "N4");
}

TEST_F(DataSetModelTest, ChosenColumnsWithTitles) {
    // No field is called "Gone", so two columns remain, and the empty title of "ID" gives way to
    // the field's display name.
    model.SetColumns({{"Amount", "Menge"}, {"ID", ""}, {"Gone", "x"}});
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Menge");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "ID");
    EXPECT_EQ(Cell(9, 1), "10");
    model.ReadOnly = true;
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(DataSetModelTest, AColumnTitleSetLaterOutlivesARebuild) {
    model.SetColumns({{"Amount", "Menge"}, {"ID", ""}});
    // Column 1 comes from the second entry of SetColumns, so the title is written there too.
    EXPECT_TRUE(model.setHeaderData(1, Qt::Horizontal, QStringLiteral("Nummer")));
    EXPECT_FALSE(model.setHeaderData(2, Qt::Horizontal, QStringLiteral("none")));
    EXPECT_FALSE(model.setHeaderData(0, Qt::Vertical, QStringLiteral("row")));
    // Detaching empties the model and attaching builds it again, so the titles below can only come
    // from the stored columns.
    model.SetDataSource(nullptr);
    model.SetDataSource(&source);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Menge");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Nummer");
}

// A cell typed into a record that is already being edited or inserted must
// not throw that record away when the post fails or the value is refused.
class DataSetModelPendingEdit : public ::testing::Test {
protected:
    // Each test gets its own three records and may change them freely. The handler captures this,
    // so TearDown has to remove it before the fixture goes.
    void SetUp() override {
        DefinePeople(ds);
        ds.Open();
        FillPeople(ds, 3);
        ds.First();
        source.SetDataSet(&ds);
        model.SetDataSource(&source);
        SetApplicationExceptionHandler([this](std::exception_ptr) { ++errors; });
    }
    void TearDown() override { SetApplicationExceptionHandler(nullptr); }
    TMemoryDataSet ds;
    TDataSource source;
    TDataSetModel model;
    int errors = 0;
};

TEST_F(DataSetModelPendingEdit, ANewRowMissingARequiredValueStaysPending) {
    ds.Append();
    ds.FieldByName("Amount")->SetAsFloat(2);
    // Row 3 is the pending row, so there is no move, and setData did not start the insert. The
    // name is set, Post fails, and the record stays pending with both values.
    model.setData(model.index(3, 1), QStringLiteral("new"));  // ID, required, is still empty
    EXPECT_EQ(errors, 1);
    ASSERT_EQ(ds.State(), dsInsert);
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "new");
    EXPECT_EQ(ds.FieldByName("Amount")->AsFloat(), 2);
    // With the ID filled in, the same path posts the whole record, name and amount included.
    EXPECT_TRUE(model.setData(model.index(3, 0), QStringLiteral("4")));
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(DataSetModelPendingEdit, ARefusedValueKeepsWhatWasTypedElsewhere) {
    ds.Edit();
    ds.FieldByName("Name")->SetAsString("typed");
    // Row 0 is already being edited when the text is refused, so setData reports the error but
    // does not cancel.
    EXPECT_FALSE(model.setData(model.index(0, 2), QStringLiteral("lots")));
    EXPECT_EQ(errors, 1);
    ASSERT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "typed");
}

// Typing into another row first posts the pending record, which can move
// the rows below it; the value still goes to the record that was typed into.
TEST_F(DataSetModelPendingEdit, TypingIntoAnotherRowEditsThatRecordAfterRowsMoved) {
    ds.MoveBy(1);
    ds.Insert();  // lands before ID 2 once posted
    ds.FieldByName("ID")->SetAsInteger(9);
    ds.FieldByName("Name")->SetAsString("N9");
    // The rows show 1, 2, 3 and the pending record, so row 2 is ID 3. Posting ID 9 gives the order
    // 1, 9, 2, 3 and moves ID 3 to row 3; by row number the text would have gone to ID 2.
    ASSERT_EQ(model.data(model.index(2, 0)).toString(), "3");
    EXPECT_TRUE(model.setData(model.index(2, 1), QStringLiteral("typed")));
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(ds.Lookup("ID", 3, "Name").AsString(), "typed");
    EXPECT_EQ(ds.Lookup("ID", 2, "Name").AsString(), "N2");

    ds.SetFilter("Name <> 'gone'");
    ds.SetFiltered(true);
    ds.First();
    ds.Edit();
    ds.FieldByName("Name")->SetAsString("gone");  // hides row 0 once posted
    // Now the rows shift the other way: posting "gone" filters out ID 1, and ID 3 moves from row 3
    // to row 2.
    ASSERT_EQ(model.data(model.index(3, 0)).toString(), "3");
    EXPECT_TRUE(model.setData(model.index(3, 1), QStringLiteral("again")));
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(ds.Lookup("ID", 3, "Name").AsString(), "again");
    EXPECT_EQ(errors, 0);
}

TEST_F(DataSetModelPendingEdit, ChoosingAnotherRowGoesToItsRecordAfterThePost) {
    ds.MoveBy(1);
    ds.Insert();  // lands before ID 2 once posted
    ds.FieldByName("ID")->SetAsInteger(9);
    model.SetCurrentRow(2);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
    // Row 2 was chosen, but its record is in row 3 once ID 9 has been posted ahead of it.
    EXPECT_EQ(model.CurrentRow(), 3);
}

// A dataset without its own ReadRecordAt (as an engine cursor may be) still
// shows every row; the framework walks its cursor.
class TWalkingDataSet : public TMemoryDataSet {
public:
    bool ReadRecordAt(int recNo, TRecordBuffer Buffer) override {
        // The qualified call passes over the override in TMemoryDataSet and runs the base class's
        // walk.
        return TDataSet::ReadRecordAt(recNo, Buffer);
    }
};

TEST(DataSetModelWalking, ShowsRowsOfADataSetThatCannotJump) {
    TWalkingDataSet Ds;
    DefinePeople(Ds);
    Ds.Open();
    FillPeople(Ds, 2000);
    Ds.First();
    TDataSource Source;
    Source.SetDataSet(&Ds);
    TDataSetModel Model;
    Model.SetDataSource(&Source);
    for (int Row = 0; Row < 2000; ++Row)
        ASSERT_EQ(Model.data(Model.index(Row, 0)).toString(), QString::number(Row + 1));
    // A jump back after reading in order up to the last row.
    EXPECT_EQ(Model.data(Model.index(1500, 1)).toString(), "N1501");
    Ds.Next();
    // The cursor still stood on the first record after all those reads, so Next reaches ID 2.
    EXPECT_EQ(Ds.FieldByName("ID")->AsInteger(), 2);
}

TEST(DataSetModelLifetime, ClosingAndFreeingTheDataSetEmptiesTheModel) {
    TDataSource Source;
    TDataSetModel Model;
    Model.SetDataSource(&Source);
    {
        TMemoryDataSet Ds;
        DefinePeople(Ds);
        Source.SetDataSet(&Ds);
        Ds.Open();
        FillPeople(Ds, 3);
        EXPECT_EQ(Model.rowCount(), 3);
        Ds.Close();
        EXPECT_EQ(Model.rowCount(), 0);
        Ds.Open();
        // Closing dropped the records, so the reopened dataset starts empty. The model follows
        // without another SetDataSource.
        EXPECT_EQ(Model.rowCount(), 0);
        FillPeople(Ds, 2);
        EXPECT_EQ(Model.rowCount(), 2);
    }
    // The dataset was destroyed before the source and the model. The model holds plain pointers to
    // its fields, so a column count of 0 shows that it has let go of them.
    EXPECT_EQ(Model.rowCount(), 0);
    EXPECT_EQ(Model.columnCount(), 0);
}

}  // namespace
