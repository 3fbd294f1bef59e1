// The customer window over a copy of the built main database: one instance
// in the frame, the grid over the register's table, the search edit and the
// import's error box.
#include "app/records/customers/customers_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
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
        std::string File;
        db_ = CopyMainDatabase(dir_, kCustomerDatabaseName, File);
        ASSERT_NE(db_, nullptr);
        context_.Hooks.Text = [](std::string_view Id) { return std::string(Id); };
        context_.ChooseFile = [this](const QString&, const QStringList& Filters) {
            filters_ = Filters;
            return chosen_;
        };
    }
    void TearDown() override {
        area_.reset();
        if (db_) db_->Close();
    }
    TFormKunden* Show(const std::string& Customer) {
        TFormKunden* Form = ShowCustomers(area_.get(), context_, Customer);
        for (int I = 0; I < 2; ++I) Form->Register().Timer1Timer();
        return Form;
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
    TFormKunden* Form = Show("");
    Form->MnImportClick();
    EXPECT_EQ(filters_, (QStringList{QStringLiteral("Kunden Import (*.csv)"),
                                     QStringLiteral("Alle Dateien (*.*)")}));
    // One message says what came in.
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Kind, TMessageBoxKind::Info);
    // (The fixture's texts are their keys: a count, then three short lines.)
    EXPECT_EQ(boxes_.Boxes[0].Message,
              "@ImportAnzahl\r@ImportWenigeFelder\r@ImportWenigeFelder\r@ImportWenigeFelder");
    EXPECT_EQ(Form->GridModel().rowCount(), 3);
    EXPECT_EQ(Show("20"), Form);
    EXPECT_EQ(area_->subWindowList().size(), 1);
    EXPECT_EQ(Form->Register().TableMain().FieldByName("KndNr")->AsString(), "20");
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Kundenverwaltung"));
}

TEST_F(CustomersWindow, TheGridShowsAMarkAsX) {
    TFormKunden* Form = Show("");
    TVDBTable& Table = Form->Register().TableMain();
    Table.AppendRecord({TVariant("1")});
    Form->Register().BtMarkClick();
    Table.AppendRecord({TVariant("2")});
    const int Mark = Form->GridModel().columnCount() - 1;
    EXPECT_EQ(Form->GridModel().data(Form->GridModel().index(0, Mark)).toString(), "X");
    EXPECT_EQ(Form->GridModel().data(Form->GridModel().index(1, Mark)).toString().trimmed(), "");
}

TEST_F(CustomersWindow, TypingSearchesSevenTicksLater) {
    TFormKunden* Form = Show("");
    Form->Register().TableMain().AppendRecord({TVariant("1"), TVariant("Kessel")});
    Form->Register().TableMain().AppendRecord({TVariant("2"), TVariant("Ofen")});
    Form->EditSuch->setText(QStringLiteral("ofen"));
    emit Form->EditSuch->textEdited(Form->EditSuch->text());
    for (int I = 0; I < kCustomerSearchDelay; ++I) Form->Register().Timer1Timer();
    EXPECT_EQ(Form->GridModel().rowCount(), 1);
}

TEST_F(CustomersWindow, AGarbledImportIsReportedInABox) {
    chosen_ = dir_.path().toStdString() + "/k.csv";
    std::ofstream(chosen_, std::ios::binary) << "10;A\n20;\x02\n";
    TFormKunden* Form = Show("");
    Form->MnImportClick();
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Message, "Zeile 2: ung\xFCltiges Zeichen");
    EXPECT_EQ(Form->GridModel().rowCount(), 0);
}

// At the main window's default size its frame is some 575 pixels wide: the
// window opens whole inside it, with room for its search and its edits.
TEST_F(CustomersWindow, OpensFullyVisibleInTheDefaultFrame) {
    area_->resize(575, 700);
    area_->show();
    TFormKunden* Form = Show("");
    auto* Frame = qobject_cast<QMdiSubWindow*>(Form->parentWidget());
    ASSERT_NE(Frame, nullptr);
    EXPECT_TRUE(area_->viewport()->rect().contains(Frame->geometry()))
        << Frame->geometry().x() << "," << Frame->geometry().y() << " "
        << Frame->geometry().width() << "x" << Frame->geometry().height();
    EXPECT_GE(Form->EditSuch->width(), 160);
    EXPECT_GE(Form->findChild<QLineEdit*>("EditKStrasse")->width(), 120);
    // Left outside by a stored placement, it comes back in when shown again.
    Frame->move(-400, 900);
    Show("");
    EXPECT_TRUE(area_->viewport()->rect().contains(Frame->geometry()));
}

// The longest captions of the four languages' texts for the window still
// leave it whole in the frame of the main window's default size.
TEST_F(CustomersWindow, OpensFullyVisibleInEveryLanguage) {
    struct Case {
        const char* Lang;
        const char* Email;  // LabelKEmail
        const char* Kind;   // LabelAnlagenArt
        const char* Same;   // BtGleich
    };
    const Case Cases[] = {
        {"DE", "E-Mail", "Anlagenart", "Gleiche Adresse wie Kunde"},
        {"EN", "E-mail", "Kind of plant", "Same address as customer"},
        {"IT", "E-mail", "Tipo di impianto", "Stesso indirizzo del cliente"},
        {"SP", "Correo electr\xF3nico", "Tipo de instalaci\xF3n", "Misma direcci\xF3n que el cliente"},
    };
    area_->resize(575, 700);
    area_->show();
    TFormKunden* Form = Show("");
    auto* Frame = qobject_cast<QMdiSubWindow*>(Form->parentWidget());
    ASSERT_NE(Frame, nullptr);
    for (const Case& C : Cases) {
        Form->findChild<QLabel*>("LabelKEmail")->setText(Cp1252ToQString(C.Email));
        Form->findChild<QLabel*>("LabelAnlagenArt")->setText(Cp1252ToQString(C.Kind));
        Form->BtGleich->setText(Cp1252ToQString(C.Same));
        QCoreApplication::processEvents();
        Show("");
        QCoreApplication::processEvents();
        EXPECT_GE(Form->width(), Form->minimumSizeHint().width()) << C.Lang;
        EXPECT_TRUE(area_->viewport()->rect().contains(Frame->geometry()))
            << C.Lang << ": " << Frame->geometry().width() << "x" << Frame->geometry().height();
        EXPECT_GE(Form->BtGleich->width(), Form->BtGleich->sizeHint().width()) << C.Lang;
    }
}

// What the user types into a customer is stored when the window closes (its
// close box, or the program's end closing it), and a store the engine refuses
// keeps the window open with the engine's message and the typing in place.
class CustomersWindowClose : public CustomersWindow {
protected:
    static void Type(TFormKunden* Form, const char* Edit, const char* text) {
        auto* Line = Form->findChild<QLineEdit*>(QString::fromLatin1(Edit));
        ASSERT_NE(Line, nullptr) << Edit;
        Line->setText(Cp1252ToQString(text));
        emit Line->textEdited(Line->text());  // typed, the edit not yet left
    }
    // The frame's close box; true when the window went.
    bool CloseBox(TFormKunden* Form) {
        auto* Frame = qobject_cast<QMdiSubWindow*>(Form->parentWidget());
        EXPECT_NE(Frame, nullptr);
        if (Frame == nullptr) return false;
        const bool Closed = Frame->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return Closed;
    }
    // The customer as the file holds it, read past the window.
    std::vector<std::string> Stored(const std::string& Number) {
        TVDBTable Table;
        Table.SetDatabaseName(kCustomerDatabaseName);
        Table.SetSessionName("Default");
        Table.SetTableName("Anlagen");
        Table.SetIndexFieldNames("KndNr");
        Table.Open();
        std::vector<std::string> Fields;
        if (Table.FindKey({TVariant(Number)}))
            for (const char* Name : {"KName", "KStrasse", "KPLZ", "KOrt", "AName", "AOrt"})
                Fields.push_back(Table.FieldByName(Name)->AsString());
        Table.Close();
        return Fields;
    }
};

TEST_F(CustomersWindowClose, TypedCustomerIsStoredWhenTheWindowCloses) {
    TFormKunden* Form = Show("");
    Form->Register().TableMain().AppendRecord({TVariant("K-4711")});
    Type(Form, "EditKName", "M\xFCller");
    Type(Form, "EditKStrasse", "Hauptstr. 1");
    Type(Form, "EditKPLZ", "10115");
    Type(Form, "EditKOrt", "Berlin");
    Type(Form, "EditAName", "Kessel");
    Type(Form, "EditAOrt", "Potsdam");
    EXPECT_EQ(Form->Register().TableMain().State(), dsEdit);
    ASSERT_TRUE(CloseBox(Form));
    EXPECT_TRUE(boxes_.Boxes.empty());
    EXPECT_EQ(Stored("K-4711"), (std::vector<std::string>{"M\xFCller", "Hauptstr. 1", "10115",
                                                          "Berlin", "Kessel", "Potsdam"}));
    // Opened again, the row shows what was typed.
    Form = Show("K-4711");
    EXPECT_EQ(Form->Register().TableMain().FieldByName("KOrt")->AsString(), "Berlin");
}

TEST_F(CustomersWindowClose, TypedCustomerIsStoredBeforeTheSearchFiltersTheTable) {
    TFormKunden* Form = Show("");
    Form->Register().TableMain().AppendRecord({TVariant("K-4711")});
    Type(Form, "EditKName", "Kessel Schulz");
    Form->EditSuch->setText(QStringLiteral("nichts"));
    emit Form->EditSuch->textEdited(Form->EditSuch->text());
    for (int I = 0; I < kCustomerSearchDelay; ++I) Form->Register().Timer1Timer();
    EXPECT_EQ(Form->GridModel().rowCount(), 0);
    EXPECT_EQ(Stored("K-4711").at(0), "Kessel Schulz");
}

TEST_F(CustomersWindowClose, ARefusedStoreKeepsTheWindowOpenWithTheEnginesMessage) {
    TFormKunden* Form = Show("");
    Form->Register().TableMain().AppendRecord({TVariant("K-4711")});
    Type(Form, "EditKName", "M\xFCller");
    {
        // Another user removes the customer meanwhile.
        TVDBTable Other;
        Other.SetDatabaseName(kCustomerDatabaseName);
        Other.SetSessionName("Default");
        Other.SetTableName("Anlagen");
        Other.SetIndexFieldNames("KndNr");
        Other.Open();
        ASSERT_TRUE(Other.FindKey({TVariant("K-4711")}));
        Other.Delete();
        Other.Close();
    }
    EXPECT_FALSE(CloseBox(Form));
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Kind, TMessageBoxKind::Error);
    EXPECT_FALSE(boxes_.Boxes[0].Message.empty());
    EXPECT_EQ(area_->subWindowList().size(), 1);
    // The row is gone: what was typed on it cannot be stored, the window
    // shows the table as it is, and the next close goes through.
    EXPECT_EQ(Form->Register().TableMain().State(), dsBrowse);
    EXPECT_TRUE(CloseBox(Form));
    EXPECT_EQ(boxes_.Boxes.size(), 1u);
}

}  // namespace
