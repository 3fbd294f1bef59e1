// Field bindings: widgets show the current record and hand the user's values
// back to the fields, through edit and post.
#include "platform/ui/field_bindings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/dataset/testing/test_support.h"
#include "platform/datetime/datetime.h"

namespace {

class BindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        DefinePeople(ds);
        ds.FieldDefs().Add("Active", ftBoolean);
        ds.FieldDefs().Add("Born", ftDate);
        ds.FieldDefs().Add("Notes", ftMemo);
        ds.Open();
        ds.AppendRecord({1, "Anna", 1.5, true, *TryEncodeDate(1980, 5, 17)});
        ds.AppendRecord({2, "Bert", 3.0, false});
        ds.First();
        source.SetDataSet(&ds);
    }
    TMemoryDataSet ds;
    TDataSource source;
};

TEST_F(BindingTest, LineEditFollowsTheRecordAndWritesBack) {
    QLineEdit edit;
    TLineEditBinding Binding(&edit, &source, "Name");
    EXPECT_EQ(edit.text(), "Anna");
    EXPECT_EQ(edit.maxLength(), 20);
    ds.Next();
    EXPECT_EQ(edit.text(), "Bert");
    edit.setText("Bertha");
    emit edit.textEdited(edit.text());
    EXPECT_EQ(ds.State(), dsEdit);  // the data source started the edit
    EXPECT_TRUE(Binding.Modified());
    EXPECT_EQ(edit.text(), "Bertha");  // starting the edit did not reload the widget
    emit edit.editingFinished();
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "Bertha");
    EXPECT_TRUE(Binding.Modified());  // still changed by the user, though written
    ds.Post();
    EXPECT_FALSE(Binding.Modified());  // the widget shows the posted record afresh
    ds.First();
    ds.Last();
    EXPECT_EQ(edit.text(), "Bertha");
}

TEST_F(BindingTest, PostTakesAPendingValueAndCancelDropsIt) {
    QLineEdit edit;
    TLineEditBinding Binding(&edit, &source, "Amount");
    edit.setText("2,25");
    emit edit.textEdited(edit.text());
    ds.Post();  // no editingFinished: the post asks the control
    EXPECT_DOUBLE_EQ(ds.FieldByName("Amount")->AsFloat(), 2.25);
    edit.setText("9");
    emit edit.textEdited(edit.text());
    ds.Cancel();
    EXPECT_EQ(edit.text(), "2,25");
    EXPECT_FALSE(Binding.Modified());
}

TEST_F(BindingTest, APostWithControlsDisabledStillTakesTheTypedValue) {
    QLineEdit edit;
    TLineEditBinding Binding(&edit, &source, "Name");
    edit.setText("typed");
    emit edit.textEdited(edit.text());
    ds.DisableControls();
    ds.Post();
    ds.EnableControls();
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "typed");
}

TEST_F(BindingTest, AValueTheFieldRefusesStaysPending) {
    std::vector<std::string> Errors;
    SetApplicationExceptionHandler([&](std::exception_ptr E) {
        try {
            std::rethrow_exception(E);
        } catch (const std::exception& X) {
            Errors.push_back(X.what());
        }
    });
    QLineEdit edit;
    TLineEditBinding Binding(&edit, &source, "ID");
    edit.setText("x1");
    emit edit.textEdited(edit.text());
    emit edit.editingFinished();
    SetApplicationExceptionHandler(nullptr);
    EXPECT_EQ(Errors, (std::vector<std::string>{"'x1' is not a valid value for field 'ID'"}));
    EXPECT_TRUE(Binding.Modified());
    EXPECT_THROW(ds.Post(), EDatabaseError);
    ds.Cancel();
}

TEST_F(BindingTest, AReadOnlyDataSetMakesTheWidgetReadOnlyAndRevertsTyping) {
    ds.ReadOnly = true;
    QLineEdit edit;
    TLineEditBinding Binding(&edit, &source, "Name");
    EXPECT_TRUE(edit.isReadOnly());
    edit.setText("typed anyway");
    emit edit.textEdited(edit.text());
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(edit.text(), "Anna");
    source.AutoEdit = false;
    ds.ReadOnly = false;
    Binding.Reset();
    EXPECT_TRUE(edit.isReadOnly());  // no AutoEdit: only an edit started elsewhere opens it
    ds.Edit();
    EXPECT_FALSE(edit.isReadOnly());
    ds.Cancel();
}

TEST_F(BindingTest, AReadOnlyBindingNeverEdits) {
    // The fuel dialog shows the standard list this way.
    QLineEdit edit;
    TLineEditBinding Binding(&edit, &source, "Name");
    Binding.SetReadOnly(true);
    EXPECT_TRUE(edit.isReadOnly());
    edit.setText("x");
    emit edit.textEdited(edit.text());
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(edit.text(), "Anna");
}

TEST_F(BindingTest, CheckBoxWritesOnClick) {
    QCheckBox Box;
    TCheckBoxBinding Binding(&Box, &source, "Active");
    EXPECT_TRUE(Box.isChecked());
    Box.click();
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_FALSE(ds.FieldByName("Active")->AsBoolean());
    ds.Post();
    ds.Next();
    EXPECT_FALSE(Box.isChecked());
}

TEST_F(BindingTest, DateEditShowsNullAsBlankAndKeepsDates) {
    QDateEdit edit;
    edit.setMinimumDate(QDate(1900, 1, 1));
    TDateEditBinding Binding(&edit, &source, "Born");
    EXPECT_EQ(edit.date(), QDate(1980, 5, 17));
    ds.Next();
    EXPECT_EQ(edit.date(), edit.minimumDate());
    EXPECT_EQ(edit.text(), " ");
    edit.setDate(QDate(2001, 2, 3));
    emit edit.editingFinished();
    EXPECT_EQ(ds.FieldByName("Born")->AsDateTime(), *TryEncodeDate(2001, 2, 3));
    ds.Cancel();
}

TEST_F(BindingTest, MemoKeepsCrLfInTheField) {
    QPlainTextEdit Memo;
    TMemoBinding Binding(&Memo, &source, "Notes");
    Memo.setPlainText("one\ntwo");
    ds.Post();
    EXPECT_EQ(ds.FieldByName("Notes")->AsString(), "one\r\ntwo");
    ds.Next();
    EXPECT_EQ(Memo.toPlainText(), "");
    ds.Prior();
    EXPECT_EQ(Memo.toPlainText(), "one\ntwo");
}

TEST_F(BindingTest, ComboBoxHoldsTheItemText) {
    QComboBox Combo;
    Combo.addItems({"Anna", "Bert", "Clara"});
    TComboBoxBinding Binding(&Combo, &source, "Name");
    EXPECT_EQ(Combo.currentText(), "Anna");
    Combo.setCurrentIndex(2);
    emit Combo.activated(2);
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "Clara");
    ds.Post();
    ds.Next();
    EXPECT_EQ(Combo.currentText(), "Bert");
}

TEST_F(BindingTest, ClosingTheDataSetClearsTheWidgetAndAWidgetMayGoFirst) {
    auto* edit = new QLineEdit;
    TLineEditBinding Binding(edit, &source, "Name");
    ds.Close();
    EXPECT_EQ(edit->text(), "");
    EXPECT_TRUE(edit->isReadOnly());
    delete edit;
    ds.Open();  // the binding hears it but has no widget any more
}

}  // namespace
