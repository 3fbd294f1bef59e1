// The data-aware grid through its own widget: a click or a key on row n
// makes record n the dataset's current one, and a move of the dataset moves
// the row; a record that cannot be left keeps the row on it.
#include "platform/ui/db_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/dataset/fields.h"
#include "platform/dataset/testing/test_support.h"
#include "platform/ui/dataset_model.h"

namespace {

void Press(QWidget* Target, QEvent::Type type, const QPoint& At) {
    QMouseEvent Event(type, QPointF(At), QPointF(Target->mapToGlobal(At)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &Event);
}

void ClickRow(TDBGrid& Grid, int row) {
    const QPoint At = Grid.visualRect(Grid.Model().index(row, 1)).center();
    Press(Grid.viewport(), QEvent::MouseButtonPress, At);
    Press(Grid.viewport(), QEvent::MouseButtonRelease, At);
}

void Key(TDBGrid& Grid, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&Grid, &press);
}

class DBGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        DefinePeople(ds_);
        ds_.Open();
        FillPeople(ds_, 8);
        ds_.First();
        source_.SetDataSet(&ds_);
        grid_.SetDataSource(&source_);
        grid_.resize(400, 400);
        grid_.show();
        QApplication::processEvents();
    }
    void TearDown() override { grid_.SetDataSource(nullptr); }
    int CurrentId() { return ds_.FieldByName("ID")->AsInteger(); }

    TMemoryDataSet ds_;
    TDataSource source_;
    TDBGrid grid_;
};

TEST_F(DBGridTest, AClickedRowIsTheDataSetsRecord) {
    for (int row : {3, 0, 7, 5}) {
        ClickRow(grid_, row);
        EXPECT_EQ(grid_.currentIndex().row(), row);
        EXPECT_EQ(CurrentId(), row + 1) << "row " << row;
    }
}

TEST_F(DBGridTest, KeysMoveTheDataSetsRecord) {
    ClickRow(grid_, 2);
    struct Step {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        int Row;
    };
    const Step Steps[] = {{Qt::Key_Down, Qt::NoModifier, 3},     {Qt::Key_Down, Qt::NoModifier, 4},
                          {Qt::Key_Up, Qt::NoModifier, 3},       {Qt::Key_End, Qt::ControlModifier, 7},
                          {Qt::Key_Home, Qt::ControlModifier, 0}, {Qt::Key_PageDown, Qt::NoModifier, 7}};
    for (const Step& step : Steps) {
        Key(grid_, step.Key, step.Modifiers);
        EXPECT_EQ(grid_.currentIndex().row(), step.Row);
        EXPECT_EQ(CurrentId(), step.Row + 1);
    }
}

TEST_F(DBGridTest, AMovedRecordMovesTheRow) {
    ds_.Last();
    EXPECT_EQ(grid_.currentIndex().row(), 7);
    ds_.Locate("ID", TVariant(4), {});
    EXPECT_EQ(grid_.currentIndex().row(), 3);
    EXPECT_EQ(grid_.selectionModel()->selectedRows().size(), 1);
}

// A deleted or appended record lays the rows anew; the record current
// after it is marked even when it stands at the row the gone one held (the
// grid showed no row marked while the fields showed the record below).
TEST_F(DBGridTest, TheRowStaysMarkedWhenTheRowsAreLaidAnew) {
    ClickRow(grid_, 3);
    ds_.Delete();
    QApplication::processEvents();
    EXPECT_EQ(CurrentId(), 5);
    EXPECT_EQ(grid_.currentIndex().row(), 3);
    EXPECT_TRUE(grid_.selectionModel()->isRowSelected(3, {}));
    ds_.Last();
    ds_.Delete();  // the last row goes: the one before it is current
    QApplication::processEvents();
    EXPECT_EQ(grid_.currentIndex().row(), 5);
}

TEST_F(DBGridTest, ARecordThatCannotBeLeftKeepsTheRow) {
    ClickRow(grid_, 1);
    ds_.BeforePost = [](TDataSet&) { throw std::runtime_error("refused"); };
    ds_.Edit();
    ds_.FieldByName("Name")->SetAsString("typed");
    SetApplicationExceptionHandler([](std::exception_ptr) {});
    ClickRow(grid_, 5);
    SetApplicationExceptionHandler(nullptr);
    EXPECT_EQ(ds_.State(), dsEdit);
    EXPECT_EQ(CurrentId(), 2);
    EXPECT_EQ(grid_.currentIndex().row(), 1);
    ds_.Cancel();
}

}  // namespace

namespace {

// The widths a window gives hold when the rows are laid anew: the data
// source changed and back, the dataset closed and opened again.
// A column takes at least the width of its title, whatever width it was
// given and whatever title a language gives it later.
TEST_F(DBGridTest, AColumnIsNeverNarrowerThanItsTitle) {
    grid_.SetColumnWidths({40});
    auto Fits = [this](int Column) {
        return grid_.columnWidth(Column) >= grid_.horizontalHeader()->sectionSizeHint(Column);
    };
    grid_.Model().setHeaderData(0, Qt::Horizontal, QStringLiteral("Pr\u00F3xima medici\u00F3n"));
    grid_.Model().setHeaderData(1, Qt::Horizontal, QStringLiteral("\u00DAltima medici\u00F3n larga"));
    QApplication::processEvents();
    EXPECT_TRUE(Fits(0)) << grid_.columnWidth(0);
    EXPECT_TRUE(Fits(1)) << grid_.columnWidth(1);
    EXPECT_GT(grid_.columnWidth(0), 40);
}

TEST_F(DBGridTest, ColumnWidthsHoldWhenTheRowsAreLaidAnew) {
    const std::vector<int> Widths = {130, 55};
    grid_.SetColumnWidths(Widths);
    auto Shown = [this] {
        std::vector<int> Result;
        for (int Column = 0; Column < 2; ++Column) Result.push_back(grid_.columnWidth(Column));
        return Result;
    };
    EXPECT_EQ(Shown(), Widths);
    const std::pair<const char*, std::function<void()>> Steps[] = {
        {"source again", [this] {
             grid_.SetDataSource(nullptr);
             grid_.SetDataSource(&source_);
         }},
        {"reopened", [this] {
             ds_.Close();
             ds_.Open();
             FillPeople(ds_, 3);
         }},
    };
    for (const auto& [What, Act] : Steps) {
        Act();
        QApplication::processEvents();
        EXPECT_EQ(Shown(), Widths) << What;
    }
}

}  // namespace
