// Customers are made by New, Duplicate and Import, each with its number.
// With no current row (an empty register, a search that finds nothing) the
// form's edits take no input, so a keystroke cannot store a customer of its
// own; a new row that reaches the post without a number is dropped with a
// word; a customer made the ordinary way opens the form again.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "app/base/testing/message_box_recorder.h"
#include "app/instrument/testing/main_database_copy.h"
#include "app/records/customers/customers_window.h"
#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/dataset/database_error.h"
#include "platform/dataset/field.h"
#include "platform/ui/testing/type_keys.h"

namespace {

class CustomersWithoutNumber : public ::testing::Test {
protected:
    void SetUp() override {
        std::string File;
        db_ = CopyMainDatabase(dir_, kCustomerDatabaseName, File);
        ASSERT_NE(db_, nullptr);
        context_.Hooks.Text = [](std::string_view) { return std::string(); };
        context_.Hooks.AskNumber = [](const std::string&, const std::string&, const std::string&,
                                      const std::string& Proposal, int) {
            return std::optional<std::string>(Proposal);
        };
        form_ = ShowCustomers(&area_, context_, "");
        for (int I = 0; I < 2; ++I) form_->Register().Timer1Timer();
    }
    void TearDown() override {
        area_.closeAllSubWindows();
        if (db_) db_->Close();
    }
    TVDBTable& Table() { return form_->Register().TableMain(); }
    void Search(const char* Text) {
        form_->EditSuch->setText(QString::fromLatin1(Text));
        emit form_->EditSuch->textEdited(form_->EditSuch->text());
        for (int I = 0; I < kCustomerSearchDelay; ++I) form_->Register().Timer1Timer();
    }
    // Types into every edit of the form, clicks the mark and writes a note;
    // how many edits took what was typed.
    int TypeEverywhere() {
        int Took = 0;
        for (QLineEdit* Edit : form_->findChildren<QLineEdit*>()) {
            if (Edit == form_->EditSuch || !Edit->objectName().startsWith(QLatin1String("Edit")))
                continue;
            const QString Before = Edit->text();
            TypeKeys(Edit, QStringLiteral(" ext 2"));
            emit Edit->editingFinished();
            if (Edit->text() != Before) ++Took;
        }
        form_->CbMark->click();
        TypeKeys(form_->MemoNotizen, QStringLiteral("(La Rioja)"));
        if (!form_->MemoNotizen->toPlainText().isEmpty()) ++Took;
        return Took;
    }
    int StoredRows() {
        TVDBTable Rows;
        Rows.SetDatabaseName(kCustomerDatabaseName);
        Rows.SetSessionName("Default");
        Rows.SetTableName("Anlagen");
        Rows.Open();
        return Rows.RecordCount();
    }

    QTemporaryDir dir_;
    std::unique_ptr<TVDBDatabase> db_;
    QMdiArea area_;
    TCustomerWindowContext context_;
    TMessageBoxRecorder boxes_;
    TFormKunden* form_ = nullptr;
};

TEST_F(CustomersWithoutNumber, AnEmptyRegisterStoresNothingTyped) {
    EXPECT_EQ(TypeEverywhere(), 0);
    form_->close();
    EXPECT_EQ(StoredRows(), 0);
    EXPECT_TRUE(boxes_.Boxes.empty());
}

TEST_F(CustomersWithoutNumber, ASearchThatFindsNothingStoresNothingTypedAndFindingOpensTheForm) {
    form_->Register().BtNeuClick();
    Search("zzz");
    ASSERT_TRUE(Table().IsEmpty());
    EXPECT_EQ(TypeEverywhere(), 0);
    Search("");
    ASSERT_FALSE(Table().IsEmpty());
    EXPECT_GT(TypeEverywhere(), 0);  // the customer found takes what is typed
    form_->close();
    EXPECT_EQ(StoredRows(), 1);
    EXPECT_TRUE(boxes_.Boxes.empty());
}

TEST_F(CustomersWithoutNumber, ANewRowWithoutANumberIsDroppedAtThePostWithAWord) {
    Table().Append();
    Table().FieldByName("KOrt")->SetAsString(" (La Rioja)");
    EXPECT_THROW(Table().Post(), EDatabaseError);
    EXPECT_EQ(Table().State(), dsBrowse);
    EXPECT_EQ(StoredRows(), 0);
    // The ordinary ways still store their customers.
    form_->Register().BtNeuClick();
    form_->Register().Kundeduplizieren1Click();
    EXPECT_EQ(StoredRows(), 2);
}

}  // namespace
