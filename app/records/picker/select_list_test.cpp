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
    const Case cases[] = {{"DE", "@AlleFelder", "Alle Felder"}, {"EN", "@AlleFelder", "All fields"},
                          {"IT", "@AlleFelder", "All fields"},  {"SP", "@AlleFelder", "All fields"},
                          {"DE", "Caption", "Auswahl"},         {"EN", "BtNein", "Cancel"},
                          {"DE", "@Unbekannt", "@Unbekannt"}};
    for (const Case& c : cases) EXPECT_EQ(SelectListText(c.Lang, c.Key), c.Text) << c.Lang << c.Key;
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
        const char* rows[][3] = {{"00000001", "M\xFCller GmbH", "Kessel 1"},
                                 {"00000002", "Mueller-Bau", "Therme"},
                                 {"00000003", "Schulz", "Kessel 2,5"}};
        for (auto& row : rows) {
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
    bool Open(const std::vector<std::string>& fields = kFields) {
        return picker_->Prepare("QLVDB", "Anlagen", "KndNr", kTitles, kWidths, fields, "Kunde");
    }
    void Tick(int n) {
        for (int i = 0; i < n; ++i) picker_->Timer1Timer();
    }
    std::vector<std::string> Numbers() {
        std::vector<std::string> numbers;
        TVDBTable& t = picker_->Table();
        t.First();
        while (!t.Eof()) {
            numbers.push_back(t.FieldByName("KndNr")->AsString());
            t.Next();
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
    const Case cases[] = {{{100, 200, 200, 200}, 770}, {{100}, 418}, {{300, 49}, 419}, {{300, 48}, 418}};
    for (const Case& c : cases) {
        std::vector<std::string> fields(kFields.begin(), kFields.begin() + c.Widths.size());
        ASSERT_TRUE(picker_->Prepare("QLVDB", "Anlagen", "KndNr", kTitles, c.Widths, fields, "x"));
        EXPECT_EQ(picker_->Width(), c.Expected);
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
    const Case cases[] = {
        {"MUELLER", 0, {"00000001", "00000002"}},  // the umlaut reads as UE
        {"muller", 0, {}},                         // a plain u does not find it
        {"mueller bau", 0, {"00000002"}},
        {"kessel2.5", 0, {"00000003"}},
        {"kessel", 2, {}},  // in field "Kunde" only
        {"kessel", 3, {"00000001", "00000003"}},
    };
    for (const Case& c : cases) {
        picker_->EditFieldChange(c.Field);
        picker_->EditFilterChange(c.Filter);
        Tick(kSelectFilterDelay);
        EXPECT_EQ(Numbers(), c.Expected) << c.Filter;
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
    TFormSelectList form(*picker_);
    ASSERT_TRUE(form.Prepare("QLVDB", "Anlagen", "KndNr", kTitles, kWidths, kFields, "Kunde"));
    EXPECT_EQ(form.width(), 770);
    EXPECT_EQ(form.windowTitle(), QString("Kunde"));
    EXPECT_EQ(form.EditField->itemText(0), QString("Alle Felder"));
    EXPECT_EQ(form.EditField->count(), 5);
    auto* model = static_cast<TDataSetModel*>(form.DBGridSelect->model());
    EXPECT_EQ(model->rowCount(), 3);
    form.DBGridSelect->setFocus();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, "3");
    QCoreApplication::sendEvent(&form, &key);
    EXPECT_EQ(form.EditFilter->text(), QString("3"));
    Tick(kSelectFilterDelay);
    EXPECT_EQ(model->rowCount(), 1);
    form.BtOkClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(form.Finish());
    EXPECT_EQ(LookupResult().GetValue("KndNr"), "00000003");
}

// The row the user picks in the window's grid is the row confirmed, by OK
// or by a double click on it, never the first.
TEST_F(SelectListTest, WindowConfirmsTheRowPickedInTheGrid) {
    picker_->LangCode = "DE";
    TFormSelectList form(*picker_);
    auto mouse = [&](QEvent::Type type, int row) {
        const QPoint at =
            form.DBGridSelect->visualRect(form.DBGridSelect->Model().index(row, 0)).center();
        QMouseEvent event(type, QPointF(at), QPointF(form.DBGridSelect->viewport()->mapToGlobal(at)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.DBGridSelect->viewport(), &event);
    };
    struct Case {
        int Row;
        bool DoubleClick;
        bool KeyDown;  // picked by a click on the row above and the Down key
        const char* Expected;
    };
    const Case cases[] = {{1, false, false, "00000002"}, {2, true, false, "00000003"},
                          {0, false, false, "00000001"}, {2, false, true, "00000003"},
                          {1, true, false, "00000002"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Row);
        ASSERT_TRUE(form.Prepare("QLVDB", "Anlagen", "KndNr", kTitles, kWidths, kFields, "Kunde"));
        form.setResult(QDialog::Rejected);
        form.show();
        QCoreApplication::processEvents();
        ASSERT_EQ(form.DBGridSelect->Model().rowCount(), 3);
        const int clicked = c.KeyDown ? c.Row - 1 : c.Row;
        mouse(QEvent::MouseButtonPress, clicked);
        mouse(QEvent::MouseButtonRelease, clicked);
        if (c.KeyDown) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(form.DBGridSelect, &down);
        }
        if (c.DoubleClick) {
            mouse(QEvent::MouseButtonDblClick, c.Row);
            mouse(QEvent::MouseButtonRelease, c.Row);
        } else {
            form.BtOk->click();
        }
        EXPECT_EQ(form.result(), QDialog::Accepted);
        form.hide();
        EXPECT_TRUE(form.Finish());
        EXPECT_EQ(LookupResult().GetValue("KndNr"), c.Expected);
    }
}

}  // namespace
