// The navigator's buttons follow the dataset's state and drive it.
#include "platform/ui/db_navigator.h"

#include <gtest/gtest.h>

#include <QToolButton>

#include "platform/dataset/testing/test_support.h"

namespace {

std::string Enabled(TDBNavigator& nav) {
    std::string s;
    for (int b = nbFirst; b <= nbRefresh; ++b)
        s += nav.Button(static_cast<TNavigateBtn>(b))->isEnabled() ? '1' : '0';
    return s;
}

TEST(DBNavigator, ButtonsFollowTheState) {
    TMemoryDataSet ds;
    DefinePeople(ds);
    TDataSource source;
    source.SetDataSet(&ds);
    TDBNavigator nav;
    nav.SetDataSource(&source);
    //                           F P N L I D E P C R
    EXPECT_EQ(Enabled(nav), "0000000000");
    ds.Open();
    EXPECT_EQ(Enabled(nav), "0000100001");  // empty: only insert and refresh
    FillPeople(ds, 3);
    ds.First();
    EXPECT_EQ(Enabled(nav), "0011111001");
    nav.BtnClick(nbNext);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(Enabled(nav), "1111111001");
    nav.BtnClick(nbLast);
    EXPECT_EQ(Enabled(nav), "1100111001");
    nav.BtnClick(nbEdit);
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(Enabled(nav), "1100110111");
    nav.BtnClick(nbCancel);
    EXPECT_EQ(ds.State(), dsBrowse);
    ds.ReadOnly = true;
    nav.BtnClick(nbFirst);
    EXPECT_EQ(Enabled(nav), "0011000001");
}

TEST(DBNavigator, DeleteAsksAndErrorsDoNotEscape) {
    TMemoryDataSet ds;
    DefinePeople(ds);
    TDataSource source;
    source.SetDataSet(&ds);
    TDBNavigator nav;
    nav.SetDataSource(&source);
    ds.Open();
    FillPeople(ds, 2);
    bool answer = false;
    nav.OnConfirmDelete = [&] { return answer; };
    nav.BtnClick(nbDelete);
    EXPECT_EQ(ds.RecordCount(), 2);
    answer = true;
    nav.Button(nbDelete)->click();
    EXPECT_EQ(ds.RecordCount(), 1);

    int errors = 0;
    SetApplicationExceptionHandler([&](std::exception_ptr) { ++errors; });
    nav.BtnClick(nbInsert);
    nav.BtnClick(nbPost);  // ID is required
    SetApplicationExceptionHandler(nullptr);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(ds.State(), dsInsert);
    EXPECT_EQ(nav.Button(nbFirst)->objectName(), "nbFirst");
}

}  // namespace
