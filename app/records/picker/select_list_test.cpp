// The record picker against a copy of the built main database: its texts,
// the window width, the filter and its delay, the index choice and the row
// a confirm leaves in LookupResult.
#include "app/records/picker/select_list.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/instrument/testing/main_database_copy.h"
#include "app/records/picker/lookup_result.h"
#include "app/records/picker/select_list_window.h"
#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/dataset/field.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_grid.h"

namespace {

const std::vector<std::string> kFields = {"KndNr", "KName", "AName", "AStrasse"};
const std::vector<std::string> kTitles = {"Nummer", "Kunde", "Anlage", "Strasse"};
const std::vector<int32_t> kWidths = {100, 200, 200, 200};

TEST(SelectListText, GermanForDeEnglishForEveryOtherLanguage) {
    struct Case {
        const char* Lang;
        const char* Key;
        const char* Text;
    };
    const Case Cases[] = {{"DE", "@AlleFelder", "Alle Felder"}, {"EN", "@AlleFelder", "All fields"},
                          {"IT", "@AlleFelder", "All fields"},  {"SP", "@AlleFelder", "All fields"},
                          {"DE", "Caption", "Auswahl"},         {"EN", "BtNein", "Cancel"},
                          {"DE", "@Unbekannt", "@Unbekannt"}};
    for (const Case& C : Cases) EXPECT_EQ(SelectListText(C.Lang, C.Key), C.Text) << C.Lang << C.Key;
}

class SelectListTest : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = CopyMainDatabase(dir_, "QLVDB", file_);
        ASSERT_NE(db_, nullptr);
        picker_ = std::make_unique<TSelectList>();
        // Rows to pick from, written before the picker opens its table.
        TVDBTable table;
        table.SetDatabaseName("QLVDB");
        table.SetSessionName("Default");
        table.SetTableName("Anlagen");
        table.Open();
        const char* Rows[][3] = {{"00000001", "M\xFCller GmbH", "Kessel 1"},
                                 {"00000002", "Mueller-Bau", "Therme"},
                                 {"00000003", "Schulz", "Kessel 2,5"}};
        for (auto& row : Rows) {
            table.Append();
            table.FieldByName("KndNr")->SetAsString(row[0]);
            table.FieldByName("KName")->SetAsString(row[1]);
            table.FieldByName("AName")->SetAsString(row[2]);
            table.Post();
        }
        table.Close();
    }
    void TearDown() override {
        picker_.reset();
        if (db_) db_->Close();
    }
    bool Open(const std::vector<std::string>& Fields = kFields) {
        return picker_->Prepare("QLVDB", "Anlagen", "KndNr", kTitles, kWidths, Fields, "Kunde");
    }
    void Tick(int N) {
        for (int I = 0; I < N; ++I) picker_->Timer1Timer();
    }
    std::vector<std::string> Numbers() {
        std::vector<std::string> numbers;
        TVDBTable& T = picker_->Table();
        T.First();
        while (!T.Eof()) {
            numbers.push_back(T.FieldByName("KndNr")->AsString());
            T.Next();
        }
        return numbers;
    }

    QTemporaryDir dir_;
    std::string file_;
    std::unique_ptr<TVDBDatabase> db_;
    std::unique_ptr<TSelectList> picker_;
};

TEST_F(SelectListTest, WidthIsTheColumnsPlusMarginAtLeastTheMinimum) {
    struct Case {
        std::vector<int32_t> Widths;
        int32_t Expected;
    };
    const Case Cases[] = {{{100, 200, 200, 200}, 770}, {{100}, 418}, {{300, 49}, 419}, {{300, 48}, 418}};
    for (const Case& C : Cases) {
        std::vector<std::string> Fields(kFields.begin(), kFields.begin() + C.Widths.size());
        ASSERT_TRUE(picker_->Prepare("QLVDB", "Anlagen", "KndNr", kTitles, C.Widths, Fields, "x"));
        EXPECT_EQ(picker_->Width(), C.Expected);
        picker_->Finish();
    }
}

TEST_F(SelectListTest, ChoicesColumnsAndIndex) {
    picker_->LangCode = "EN";
    ASSERT_TRUE(Open({"KndNr", "Fehlt", "AName"})) << picker_->Error();
    // The missing field gets a column but no filter choice.
    EXPECT_EQ(picker_->FieldChoice(), (std::vector<std::string>{"All fields", "Nummer", "Anlage"}));
    EXPECT_EQ(picker_->ShownFields(), (std::vector<std::string>{"KndNr", "AName"}));
    ASSERT_EQ(picker_->Columns().size(), 3u);
    EXPECT_EQ(picker_->Columns()[1].FieldName, "Fehlt");
    EXPECT_EQ(picker_->Caption(), "Kunde");
    EXPECT_TRUE(picker_->TimerEnabled());
    ASSERT_GE(picker_->IndexIndex(), 0);
    EXPECT_EQ(picker_->IndexChoice()[static_cast<size_t>(picker_->IndexIndex())].rfind("KndNr", 0), 0u);
    EXPECT_FALSE(picker_->Finish());
    EXPECT_FALSE(picker_->TimerEnabled());
    EXPECT_FALSE(picker_->Table().Active());
}

TEST_F(SelectListTest, FilterAppliesFiveTicksAfterTheLastChange) {
    ASSERT_TRUE(Open()) << picker_->Error();
    EXPECT_EQ(Numbers().size(), 3u);
    picker_->EditFilterChange("schu");
    Tick(4);
    EXPECT_EQ(Numbers().size(), 3u);
    Tick(1);
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"00000003"}));
    // A double click empties the filter; the next tick shows every row.
    picker_->EditFilterDblClick();
    EXPECT_EQ(picker_->FilterText(), "");
    Tick(1);
    EXPECT_EQ(Numbers().size(), 3u);
}

TEST_F(SelectListTest, FilterIgnoresCaseBlanksHyphensAndPoints) {
    ASSERT_TRUE(Open()) << picker_->Error();
    struct Case {
        const char* Filter;
        int32_t Field;  // 0: all fields
        std::vector<std::string> Expected;
    };
    const Case Cases[] = {
        {"MUELLER", 0, {"00000001", "00000002"}},  // the umlaut reads as UE
        {"muller", 0, {}},                         // a plain u does not find it
        {"mueller bau", 0, {"00000002"}},
        {"kessel2.5", 0, {"00000003"}},
        {"kessel", 2, {}},  // in field "Kunde" only
        {"kessel", 3, {"00000001", "00000003"}},
    };
    for (const Case& C : Cases) {
        picker_->EditFieldChange(C.Field);
        picker_->EditFilterChange(C.Filter);
        Tick(kSelectFilterDelay);
        EXPECT_EQ(Numbers(), C.Expected) << C.Filter;
    }
}

TEST_F(SelectListTest, ConfirmFillsLookupResultCancelLeavesItEmpty) {
    ASSERT_TRUE(Open()) << picker_->Error();
    picker_->EditFilterChange("Therme");
    Tick(kSelectFilterDelay);
    ASSERT_TRUE(picker_->BtOkClick());
    EXPECT_TRUE(picker_->Finish());
    EXPECT_EQ(LookupResult().GetValue("kndnr"), "00000002");
    EXPECT_EQ(LookupResult().GetValue("KName"), "Mueller-Bau");
    EXPECT_EQ(LookupResult().GetValue("astrasse"), "");  // empty text field
    EXPECT_EQ(LookupResult().GetValue("KeinFeld"), "");
    EXPECT_GT(LookupResult().Count(), 4);

    // The next call empties the result even when it is cancelled.
    ASSERT_TRUE(Open());
    picker_->Cancel();
    EXPECT_FALSE(picker_->Finish());
    EXPECT_EQ(LookupResult().GetValue("KndNr"), "");
}

TEST_F(SelectListTest, ConfirmWithNoRowShownIsRefused) {
    ASSERT_TRUE(Open()) << picker_->Error();
    picker_->EditFilterChange("gibt es nicht");
    Tick(kSelectFilterDelay);
    EXPECT_FALSE(picker_->BtOkClick());
    EXPECT_FALSE(picker_->Finish());
    EXPECT_EQ(LookupResult().GetValue("KndNr"), "");
}

TEST_F(SelectListTest, UnfitCallsFailWithTheTableClosed) {
    EXPECT_FALSE(picker_->Prepare("QLVDB", "GibtEsNicht", "KndNr", kTitles, kWidths, kFields, "x"));
    EXPECT_FALSE(picker_->Error().empty());
    EXPECT_FALSE(picker_->Table().Active());
    EXPECT_FALSE(picker_->Prepare("QLVDB", "Anlagen", "KndNr", kTitles, kWidths, {}, "x"));
    EXPECT_FALSE(picker_->Table().Active());
}

// The window over the same logic: sized by the rule, its texts in the
// language, and a digit typed on the grid starting the filter.
TEST_F(SelectListTest, WindowTypedDigitStartsTheFilter) {
    picker_->LangCode = "DE";
    TFormSelectList Form(*picker_);
    ASSERT_TRUE(Form.Prepare("QLVDB", "Anlagen", "KndNr", kTitles, kWidths, kFields, "Kunde"));
    EXPECT_EQ(Form.width(), 770);
    EXPECT_EQ(Form.windowTitle(), QString("Kunde"));
    EXPECT_EQ(Form.EditField->itemText(0), QString("Alle Felder"));
    EXPECT_EQ(Form.EditField->count(), 5);
    auto* model = static_cast<TDataSetModel*>(Form.DBGridSelect->model());
    EXPECT_EQ(model->rowCount(), 3);
    Form.DBGridSelect->setFocus();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, "3");
    QCoreApplication::sendEvent(&Form, &key);
    EXPECT_EQ(Form.EditFilter->text(), QString("3"));
    Tick(kSelectFilterDelay);
    EXPECT_EQ(model->rowCount(), 1);
    Form.BtOkClick();
    EXPECT_EQ(Form.result(), QDialog::Accepted);
    EXPECT_TRUE(Form.Finish());
    EXPECT_EQ(LookupResult().GetValue("KndNr"), "00000003");
}

// The row the user picks in the window's grid is the row confirmed, by OK
// or by a double click on it, never the first.
TEST_F(SelectListTest, WindowConfirmsTheRowPickedInTheGrid) {
    picker_->LangCode = "DE";
    TFormSelectList Form(*picker_);
    auto Mouse = [&](QEvent::Type type, int row) {
        const QPoint At =
            Form.DBGridSelect->visualRect(Form.DBGridSelect->Model().index(row, 0)).center();
        QMouseEvent Event(type, QPointF(At), QPointF(Form.DBGridSelect->viewport()->mapToGlobal(At)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Form.DBGridSelect->viewport(), &Event);
    };
    struct Case {
        int Row;
        bool DoubleClick;
        bool KeyDown;  // picked by a click on the row above and the Down key
        const char* Expected;
    };
    const Case Cases[] = {{1, false, false, "00000002"}, {2, true, false, "00000003"},
                          {0, false, false, "00000001"}, {2, false, true, "00000003"},
                          {1, true, false, "00000002"}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Row);
        ASSERT_TRUE(Form.Prepare("QLVDB", "Anlagen", "KndNr", kTitles, kWidths, kFields, "Kunde"));
        Form.setResult(QDialog::Rejected);
        Form.show();
        QCoreApplication::processEvents();
        ASSERT_EQ(Form.DBGridSelect->Model().rowCount(), 3);
        const int Clicked = C.KeyDown ? C.Row - 1 : C.Row;
        Mouse(QEvent::MouseButtonPress, Clicked);
        Mouse(QEvent::MouseButtonRelease, Clicked);
        if (C.KeyDown) {
            QKeyEvent Down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(Form.DBGridSelect, &Down);
        }
        if (C.DoubleClick) {
            Mouse(QEvent::MouseButtonDblClick, C.Row);
            Mouse(QEvent::MouseButtonRelease, C.Row);
        } else {
            Form.BtOk->click();
        }
        EXPECT_EQ(Form.result(), QDialog::Accepted);
        Form.hide();
        EXPECT_TRUE(Form.Finish());
        EXPECT_EQ(LookupResult().GetValue("KndNr"), C.Expected);
    }
}

// The columns take the caller's widths, for field names in any case, and
// keep them when the rows are laid anew (a filter applied, the order
// changed, a second opening), and every
// opening starts with the focus in the filter text, also when the window
// closed with the focus on the grid or a button.
TEST_F(SelectListTest, WindowKeepsColumnWidthsAndFocusesTheFilterOnEveryOpening) {
    picker_->LangCode = "DE";
    TFormSelectList form(*picker_);
    auto widths = [&] {
        std::vector<int> result;
        for (int column = 0; column < form.DBGridSelect->Model().columnCount(); ++column)
            result.push_back(form.DBGridSelect->columnWidth(column));
        return result;
    };
    const std::vector<int> expected(kWidths.begin(), kWidths.end());
    // Field names as the measurement window writes them: the table finds
    // them whatever their case, and so must the columns' widths.
    const std::vector<std::string> fields = {"Kndnr", "kname", "aName", "AStrasse"};
    struct Step {
        const char* What;
        std::function<void()> Act;
        QWidget* FocusBeforeClosing;
    };
    const Step steps[] = {
        {"first opening", [] {}, form.DBGridSelect},
        {"filter applied",
         [&] {
             form.EditFilter->setText("0000000");
             picker_->EditFilterChange("0000000");
             Tick(kSelectFilterDelay);
         },
         form.BtNein},
        {"order chosen again",
         [&] {
             picker_->EditIndexChange(picker_->IndexIndex());
             Tick(kSelectIndexDelay);
         },
         form.BtOk},
        {"filter cleared",
         [&] {
             picker_->EditFilterDblClick();
             Tick(kSelectClearDelay);
         },
         form.EditIndex},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.What);
        ASSERT_TRUE(form.Prepare("QLVDB", "Anlagen", "KndNr", kTitles, kWidths, fields, "Kunde"));
        form.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(form.focusWidget(), form.EditFilter);
        step.Act();
        QCoreApplication::processEvents();
        EXPECT_EQ(form.DBGridSelect->Model().rowCount(), 3);
        EXPECT_EQ(widths(), expected);
        step.FocusBeforeClosing->setFocus();
        EXPECT_EQ(form.focusWidget(), step.FocusBeforeClosing);
        form.reject();
        form.Finish();
    }
}

}  // namespace
