// The customer window over a copy of the built main database: one instance
// in the frame, the grid over the register's table, the search edit and the
// import's error box.
#include "app/records/customers/customers_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/base/testing/message_box_recorder.h"
#include "app/instrument/testing/main_database_copy.h"
#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/dataset/field.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/qt_text.h"

namespace {

class CustomersWindow : public ::testing::Test {
protected:
    void SetUp() override {
        std::string file;
        db_ = CopyMainDatabase(dir_, kCustomerDatabaseName, file);
        ASSERT_NE(db_, nullptr);
        context_.Hooks.Text = [](std::string_view id) { return std::string(id); };
        context_.ChooseFile = [this](const QString&, const QStringList& filters) {
            filters_ = filters;
            return chosen_;
        };
    }
    void TearDown() override {
        area_.reset();
        if (db_) db_->Close();
    }
    TFormKunden* Show(const std::string& customer) {
        TFormKunden* form = ShowCustomers(area_.get(), context_, customer);
        for (int i = 0; i < 2; ++i) form->Register().Timer1Timer();
        return form;
    }

    QTemporaryDir dir_;
    std::unique_ptr<TVDBDatabase> db_;
    std::unique_ptr<QMdiArea> area_ = std::make_unique<QMdiArea>();
    TCustomerWindowContext context_;
    std::string chosen_;
    QStringList filters_;
    TMessageBoxRecorder boxes_;
};

TEST_F(CustomersWindow, OneInstanceInTheFramePositionedOnTheCustomer) {
    chosen_ = dir_.path().toStdString() + "/k.csv";
    std::ofstream(chosen_, std::ios::binary) << "10;A\n20;B\n30;C\n";
    TFormKunden* form = Show("");
    form->MnImportClick();
    EXPECT_EQ(filters_, (QStringList{QStringLiteral("Kunden Import (*.csv)"),
                                     QStringLiteral("Alle Dateien (*.*)")}));
    // One message says what came in.
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Kind, TMessageBoxKind::Info);
    // (The fixture's texts are their keys: a count, then three short lines.)
    EXPECT_EQ(boxes_.Boxes[0].Message,
              "@ImportAnzahl\r@ImportWenigeFelder\r@ImportWenigeFelder\r@ImportWenigeFelder");
    EXPECT_EQ(form->GridModel().rowCount(), 3);
    EXPECT_EQ(Show("20"), form);
    EXPECT_EQ(area_->subWindowList().size(), 1);
    EXPECT_EQ(form->Register().TableMain().FieldByName("KndNr")->AsString(), "20");
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Kundenverwaltung"));
}

TEST_F(CustomersWindow, TheGridShowsAMarkAsX) {
    TFormKunden* form = Show("");
    TVDBTable& table = form->Register().TableMain();
    table.AppendRecord({TVariant("1")});
    form->Register().BtMarkClick();
    table.AppendRecord({TVariant("2")});
    const int mark = form->GridModel().columnCount() - 1;
    EXPECT_EQ(form->GridModel().data(form->GridModel().index(0, mark)).toString(), "X");
    EXPECT_EQ(form->GridModel().data(form->GridModel().index(1, mark)).toString().trimmed(), "");
}

TEST_F(CustomersWindow, TypingSearchesSevenTicksLater) {
    TFormKunden* form = Show("");
    form->Register().TableMain().AppendRecord({TVariant("1"), TVariant("Kessel")});
    form->Register().TableMain().AppendRecord({TVariant("2"), TVariant("Ofen")});
    form->EditSuch->setText(QStringLiteral("ofen"));
    emit form->EditSuch->textEdited(form->EditSuch->text());
    for (int i = 0; i < kCustomerSearchDelay; ++i) form->Register().Timer1Timer();
    EXPECT_EQ(form->GridModel().rowCount(), 1);
}

TEST_F(CustomersWindow, AGarbledImportIsReportedInABox) {
    chosen_ = dir_.path().toStdString() + "/k.csv";
    std::ofstream(chosen_, std::ios::binary) << "10;A\n20;\x02\n";
    TFormKunden* form = Show("");
    form->MnImportClick();
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Message, "Zeile 2: ung\xFCltiges Zeichen");
    EXPECT_EQ(form->GridModel().rowCount(), 0);
}

// At the main window's default size its frame is some 575 pixels wide: the
// window opens whole inside it, with room for its search and its edits.
TEST_F(CustomersWindow, OpensFullyVisibleInTheDefaultFrame) {
    area_->resize(575, 700);
    area_->show();
    TFormKunden* form = Show("");
    auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(area_->viewport()->rect().contains(frame->geometry()))
        << frame->geometry().x() << "," << frame->geometry().y() << " "
        << frame->geometry().width() << "x" << frame->geometry().height();
    EXPECT_GE(form->EditSuch->width(), 160);
    EXPECT_GE(form->findChild<QLineEdit*>("EditKStrasse")->width(), 120);
    // Left outside by a stored placement, it comes back in when shown again.
    frame->move(-400, 900);
    Show("");
    EXPECT_TRUE(area_->viewport()->rect().contains(frame->geometry()));
}

// What the user types into a customer is stored when the window closes (its
// close box, or the program's end closing it), and a store the engine refuses
// keeps the window open with the engine's message and the typing in place.
class CustomersWindowClose : public CustomersWindow {
protected:
    static void Type(TFormKunden* form, const char* edit, const char* text) {
        auto* line = form->findChild<QLineEdit*>(QString::fromLatin1(edit));
        ASSERT_NE(line, nullptr) << edit;
        line->setText(Cp1252ToQString(text));
        emit line->textEdited(line->text());  // typed, the edit not yet left
    }
    // The frame's close box; true when the window went.
    bool CloseBox(TFormKunden* form) {
        auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget());
        EXPECT_NE(frame, nullptr);
        if (frame == nullptr) return false;
        const bool closed = frame->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return closed;
    }
    // The customer as the file holds it, read past the window.
    std::vector<std::string> Stored(const std::string& number) {
        TVDBTable table;
        table.SetDatabaseName(kCustomerDatabaseName);
        table.SetSessionName("Default");
        table.SetTableName("Anlagen");
        table.SetIndexFieldNames("KndNr");
        table.Open();
        std::vector<std::string> fields;
        if (table.FindKey({TVariant(number)}))
            for (const char* name : {"KName", "KStrasse", "KPLZ", "KOrt", "AName", "AOrt"})
                fields.push_back(table.FieldByName(name)->AsString());
        table.Close();
        return fields;
    }
};

TEST_F(CustomersWindowClose, TypedCustomerIsStoredWhenTheWindowCloses) {
    TFormKunden* form = Show("");
    form->Register().TableMain().AppendRecord({TVariant("K-4711")});
    Type(form, "EditKName", "M\xFCller");
    Type(form, "EditKStrasse", "Hauptstr. 1");
    Type(form, "EditKPLZ", "10115");
    Type(form, "EditKOrt", "Berlin");
    Type(form, "EditAName", "Kessel");
    Type(form, "EditAOrt", "Potsdam");
    EXPECT_EQ(form->Register().TableMain().State(), dsEdit);
    ASSERT_TRUE(CloseBox(form));
    EXPECT_TRUE(boxes_.Boxes.empty());
    EXPECT_EQ(Stored("K-4711"), (std::vector<std::string>{"M\xFCller", "Hauptstr. 1", "10115",
                                                          "Berlin", "Kessel", "Potsdam"}));
    // Opened again, the row shows what was typed.
    form = Show("K-4711");
    EXPECT_EQ(form->Register().TableMain().FieldByName("KOrt")->AsString(), "Berlin");
}

TEST_F(CustomersWindowClose, TypedCustomerIsStoredBeforeTheSearchFiltersTheTable) {
    TFormKunden* form = Show("");
    form->Register().TableMain().AppendRecord({TVariant("K-4711")});
    Type(form, "EditKName", "Kessel Schulz");
    form->EditSuch->setText(QStringLiteral("nichts"));
    emit form->EditSuch->textEdited(form->EditSuch->text());
    for (int i = 0; i < kCustomerSearchDelay; ++i) form->Register().Timer1Timer();
    EXPECT_EQ(form->GridModel().rowCount(), 0);
    EXPECT_EQ(Stored("K-4711").at(0), "Kessel Schulz");
}

TEST_F(CustomersWindowClose, ARefusedStoreKeepsTheWindowOpenWithTheEnginesMessage) {
    TFormKunden* form = Show("");
    form->Register().TableMain().AppendRecord({TVariant("K-4711")});
    Type(form, "EditKName", "M\xFCller");
    {
        // Another user removes the customer meanwhile.
        TVDBTable other;
        other.SetDatabaseName(kCustomerDatabaseName);
        other.SetSessionName("Default");
        other.SetTableName("Anlagen");
        other.SetIndexFieldNames("KndNr");
        other.Open();
        ASSERT_TRUE(other.FindKey({TVariant("K-4711")}));
        other.Delete();
        other.Close();
    }
    EXPECT_FALSE(CloseBox(form));
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Kind, TMessageBoxKind::Error);
    EXPECT_FALSE(boxes_.Boxes[0].Message.empty());
    EXPECT_EQ(area_->subWindowList().size(), 1);
    // The row is gone: what was typed on it cannot be stored, the window
    // shows the table as it is, and the next close goes through.
    EXPECT_EQ(form->Register().TableMain().State(), dsBrowse);
    EXPECT_TRUE(CloseBox(form));
    EXPECT_EQ(boxes_.Boxes.size(), 1u);
}

}  // namespace
