// The navigator's buttons follow the dataset's state and drive it.
#include "platform/ui/db_navigator.h"

#include <gtest/gtest.h>

#include <QToolButton>

#include "platform/dataset/testing/test_support.h"

namespace {

// Checks the navigator against an in-memory dataset, with Enabled turning the ten enabled states
// into a string of 1s and 0s in enum order. The first test walks one dataset through closed,
// empty, browsing, editing and read-only states and compares the string at each stop. The second
// covers the delete question and a post that fails.
std::string Enabled(TDBNavigator& Nav) {
    std::string S;
    for (int B = nbFirst; B <= nbRefresh; ++B)
        S += Nav.Button(static_cast<TNavigateBtn>(B))->isEnabled() ? '1' : '0';
    return S;
}

TEST(DBNavigator, ButtonsFollowTheState) {
    TMemoryDataSet Ds;
    DefinePeople(Ds);
    TDataSource Source;
    Source.SetDataSet(&Ds);
    TDBNavigator Nav;
    Nav.SetDataSource(&Source);
    //                           F P N L I D E P C R
    EXPECT_EQ(Enabled(Nav), "0000000000");
    Ds.Open();
    EXPECT_EQ(Enabled(Nav), "0000100001");  // empty: only insert and refresh
    FillPeople(Ds, 3);
    Ds.First();
    EXPECT_EQ(Enabled(Nav), "0011111001");
    Nav.BtnClick(nbNext);
    EXPECT_EQ(Ds.RecNo(), 2);
    // Record 2 of 3 has neighbours on both sides, so all four moves are on.
    EXPECT_EQ(Enabled(Nav), "1111111001");
    Nav.BtnClick(nbLast);
    EXPECT_EQ(Enabled(Nav), "1100111001");
    Nav.BtnClick(nbEdit);
    EXPECT_EQ(Ds.State(), dsEdit);
    EXPECT_EQ(Enabled(Nav), "1100110111");
    Nav.BtnClick(nbCancel);
    EXPECT_EQ(Ds.State(), dsBrowse);
    Ds.ReadOnly = true;
    Nav.BtnClick(nbFirst);
    // ReadOnly takes away insert, delete and edit; moving and refreshing remain.
    EXPECT_EQ(Enabled(Nav), "0011000001");
}

TEST(DBNavigator, DeleteAsksAndErrorsDoNotEscape) {
    TMemoryDataSet Ds;
    DefinePeople(Ds);
    TDataSource Source;
    Source.SetDataSet(&Ds);
    TDBNavigator Nav;
    Nav.SetDataSource(&Source);
    Ds.Open();
    FillPeople(Ds, 2);
    bool Answer = false;
    Nav.OnConfirmDelete = [&] { return Answer; };
    Nav.BtnClick(nbDelete);
    EXPECT_EQ(Ds.RecordCount(), 2);
    Answer = true;
    // A real click this time, so the signal connection is tested along with BtnClick.
    Nav.Button(nbDelete)->click();
    EXPECT_EQ(Ds.RecordCount(), 1);

    int Errors = 0;
    SetApplicationExceptionHandler([&](std::exception_ptr) { ++Errors; });
    Nav.BtnClick(nbInsert);
    Nav.BtnClick(nbPost);  // ID is required
    // The handler refers to the local Errors, so it is removed before the test ends.
    SetApplicationExceptionHandler(nullptr);
    EXPECT_EQ(Errors, 1);
    EXPECT_EQ(Ds.State(), dsInsert);
    EXPECT_EQ(Nav.Button(nbFirst)->objectName(), "nbFirst");
}

}  // namespace
