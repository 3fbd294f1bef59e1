// Field bindings: widgets show the current record and hand the user's values
// back to the fields, through edit and post.
#include "platform/ui/field_bindings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <memory>
#include <vector>

#include "platform/dataset/testing/test_support.h"
#include "platform/datetime/datetime.h"
#include "platform/ui/testing/type_keys.h"

namespace {

// People with a field for each kind of widget, open and empty.
void OpenPeopleOfEveryKind(TMemoryDataSet& Ds) {
    // The fields added here follow those of DefinePeople, and the tests give AppendRecord its
    // values by position: the fourth is Active, the fifth Born, the sixth Notes. Another order
    // here would put those values in the wrong fields.
    DefinePeople(Ds);
    Ds.FieldDefs().Add("Active", ftBoolean);
    Ds.FieldDefs().Add("Born", ftDate);
    Ds.FieldDefs().Add("Notes", ftMemo);
    Ds.Open();
}

// Two records to bind widgets to, the first one current. The order of declaration matters: ds
// comes before source, so the source is destroyed while its data set still exists, and a binding
// local to a test is gone before both.
class BindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        OpenPeopleOfEveryKind(ds);
        ds.AppendRecord({1, "Anna", 1.5, true, *TryEncodeDate(1980, 5, 17)});
        // Bert gets no Born, and neither record gets Notes. The date and memo tests need these
        // missing values to see how an empty field is shown.
        ds.AppendRecord({2, "Bert", 3.0, false});
        ds.First();
        source.SetDataSet(&ds);
    }
    TMemoryDataSet ds;
    TDataSource source;
};

// A text set with setText emits no textEdited, so the line edit tests emit it by hand in place of
// a keystroke, and editingFinished in place of leaving the edit. The first puts the data set into
// edit state, the second writes the text to the field.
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
    // Leaving the record and coming back loads the widget from the stored record; without the move
    // the check could pass on the text left over from typing.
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
    // The cancel brings back the record as last posted, so the edit shows 2,25 and neither the
    // dropped 9 nor the 1.5 from SetUp.
    ds.Cancel();
    EXPECT_EQ(edit.text(), "2,25");
    EXPECT_FALSE(Binding.Modified());
}

TEST_F(BindingTest, APostWithControlsDisabledStillTakesTheTypedValue) {
    QLineEdit edit;
    TLineEditBinding Binding(&edit, &source, "Name");
    edit.setText("typed");
    emit edit.textEdited(edit.text());
    // The post has to reach the binding for its pending text even while controls are disabled;
    // otherwise the record would keep "Anna".
    ds.DisableControls();
    ds.Post();
    ds.EnableControls();
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "typed");
}

TEST_F(BindingTest, AValueTheFieldRefusesStaysPending) {
    std::vector<std::string> Errors;
    // The error of a refused value comes up inside a signal handler, where no caller could catch
    // it, so it arrives at this application-wide handler. The direct call of Post below throws to
    // its caller instead.
    SetApplicationExceptionHandler([&](std::exception_ptr E) {
        try {
            std::rethrow_exception(E);
        } catch (const std::exception& X) {
            Errors.push_back(X.what());
        }
    });
    QLineEdit edit;
    TLineEditBinding Binding(&edit, &source, "ID");
    // setText also puts in a text that a validator would refuse from the keyboard, which is how
    // "x1" gets into an edit bound to a number.
    edit.setText("x1");
    emit edit.textEdited(edit.text());
    emit edit.editingFinished();
    // The handler holds a reference to the local Errors, so it must be removed before the test
    // ends.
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
    // AutoEdit goes off before ReadOnly is lifted, so that after the Reset the missing AutoEdit
    // alone keeps the edit shut.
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
    // Here the data set itself could be edited; the binding alone refuses, and puts "Anna" back
    // over the typed text.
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
    // click() toggles the box and emits its signals as a user's click does. The field has the new
    // value at once, with no editingFinished or post in between.
    Box.click();
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_FALSE(ds.FieldByName("Active")->AsBoolean());
    ds.Post();
    ds.Next();
    EXPECT_FALSE(Box.isChecked());
}

TEST_F(BindingTest, DateEditShowsNullAsBlankAndKeepsDates) {
    QDateEdit edit;
    // A QDateEdit always holds some date, so the minimum date stands for null and is displayed as
    // a single blank. The minimum is set before the binding is made, and Bert's missing Born then
    // shows as 1900-01-01 underneath.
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
    // QPlainTextEdit also signals a text set by the program, so nothing is emitted by hand here.
    // The line break is one character in the widget and two in the field, and is turned back when
    // the record is shown again.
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
    // QComboBox emits activated for a choice made by the user, not for setCurrentIndex, so the
    // test emits it itself.
    emit Combo.activated(2);
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "Clara");
    ds.Post();
    ds.Next();
    EXPECT_EQ(Combo.currentText(), "Bert");
}

TEST_F(BindingTest, ClosingTheDataSetClearsTheWidgetAndAWidgetMayGoFirst) {
    // The edit is on the heap because it is deleted while its binding still lives, as happens when
    // a window destroys its widgets first.
    auto* edit = new QLineEdit;
    TLineEditBinding Binding(edit, &source, "Name");
    ds.Close();
    EXPECT_EQ(edit->text(), "");
    EXPECT_TRUE(edit->isReadOnly());
    delete edit;
    ds.Open();  // the binding hears it but has no widget any more
}

// Without a current record (an empty table, a filter that lets nothing
// through) no widget takes input, whatever its kind: AutoEdit would turn the
// first keystroke into a record of its own. A record the program inserts
// opens them; one that comes into view again opens them for editing.
class NoCurrentRecord : public ::testing::Test {
protected:
    void SetUp() override {
        OpenPeopleOfEveryKind(ds);
        source.SetDataSet(&ds);
        // An editable combo box has a line edit; without it Combo.lineEdit() would be null when
        // TryEveryWidget types into it.
        Combo.setEditable(true);
        DateEdit.setMinimumDate(QDate(1900, 1, 1));
        Bindings.push_back(std::make_unique<TLineEditBinding>(&Edit, &source, "Name"));
        Bindings.push_back(std::make_unique<TLineEditBinding>(&Number, &source, "Amount"));
        Bindings.push_back(std::make_unique<TMemoBinding>(&Memo, &source, "Notes"));
        Bindings.push_back(std::make_unique<TCheckBoxBinding>(&Box, &source, "Active"));
        Bindings.push_back(std::make_unique<TComboBoxBinding>(&Combo, &source, "Name"));
        Bindings.push_back(std::make_unique<TDateEditBinding>(&DateEdit, &source, "Born"));
    }
    // The bindings go while the widgets, the source and the data set all still exist.
    void TearDown() override { Bindings.clear(); }
    // Every way the user can change one of the widgets.
    void TryEveryWidget() {
        TypeKeys(&Edit, QStringLiteral(" (La Rioja)"));
        TypeKeys(&Number, QStringLiteral("12"));
        // The memo gets keys both through its viewport and directly, so that neither way in is
        // left open.
        TypeKeys(Memo.viewport(), QStringLiteral("ext 2"));
        TypeKeys(&Memo, QStringLiteral("ext 2"));
        Box.click();
        TypeKeys(Combo.lineEdit(), QStringLiteral("x"));
        emit Combo.activated(0);
        TypeKeys(&DateEdit, QStringLiteral("1"));
        emit DateEdit.editingFinished();
    }
    // Whether each widget takes input now.
    std::vector<bool> Open() const {
        // A check box has no read-only property and a combo box none either, so the focus policy
        // and the enabled state tell whether these two take input.
        return {!Edit.isReadOnly(),   !Number.isReadOnly(), !Memo.isReadOnly(),
                Box.focusPolicy() != Qt::NoFocus, Combo.isEnabled(), !DateEdit.isReadOnly()};
    }

    TMemoryDataSet ds;
    TDataSource source;
    QLineEdit Edit, Number;
    QPlainTextEdit Memo;
    QCheckBox Box;
    QComboBox Combo;
    QDateEdit DateEdit;
    std::vector<std::unique_ptr<TFieldBinding>> Bindings;
};

// The length must match the number of entries Open() returns, or the comparisons fail whatever the
// widgets do.
const std::vector<bool> kAllOpen(6, true);
const std::vector<bool> kAllShut(6, false);

TEST_F(NoCurrentRecord, AnEmptyTableTakesNoInputAndGetsNoRecord) {
    EXPECT_EQ(Open(), kAllShut);
    TryEveryWidget();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_EQ(Edit.text(), QString());
    EXPECT_EQ(Memo.toPlainText(), QString());
}

TEST_F(NoCurrentRecord, AnInsertOpensTheWidgetsAndItsPostKeepsThemOpen) {
    ds.Append();
    EXPECT_EQ(Open(), kAllOpen);
    // The program fills ID itself; the name is only typed, and the post has to fetch it from the
    // edit.
    ds.FieldByName("ID")->SetAsInteger(1);
    TypeKeys(&Edit, QStringLiteral("Anna"));
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "Anna");
    EXPECT_EQ(Open(), kAllOpen);  // a current record: AutoEdit edits it
}

TEST_F(NoCurrentRecord, AFilterThatHidesEveryRecordShutsTheWidgetsUntilItShowsOne) {
    ds.AppendRecord({1, "Anna"});
    ds.AppendRecord({2, "Bert"});
    EXPECT_EQ(Open(), kAllOpen);
    bool Nothing = true;
    // The filter reads Nothing by reference: while it is true, every record is rejected.
    ds.SetOnFilterRecord([&Nothing](TDataSet&, bool& Accept) { Accept = !Nothing; });
    ds.SetFiltered(true);
    EXPECT_EQ(Open(), kAllShut);
    TryEveryWidget();
    EXPECT_EQ(ds.State(), dsBrowse);
    Nothing = false;
    // The data set cannot notice that the captured flag changed; the refresh runs the filter
    // again.
    ds.Refresh();
    EXPECT_EQ(Open(), kAllOpen);
    // With the filter off both records count again, and a count of 2 shows that the typing into
    // shut widgets added none. It also ends the use of the local Nothing before the test returns.
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 2);
}

}  // namespace
