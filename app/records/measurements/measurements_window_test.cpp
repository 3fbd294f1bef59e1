// The measurement window over a copy of the built main database and the
// simulated instrument: one instance in the frame, the view's caption and
// buttons, the filter edit, the user level and script box, the system
// clipboard, and no closing while a transfer runs.
#include "app/records/measurements/measurements_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <memory>

#include "app/base/testing/message_box_recorder.h"
#include "app/lang/lang_texts.h"
#include "app/instrument/testing/measurement_bed.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/dataset/field.h"
#include "platform/ui/dataset_model.h"

namespace {

class MeasurementsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(b_.Start(), "");
        context_.Hooks.Link = b_.Link.get();
        context_.Hooks.DefinitionFolder = TMeasurementBed::DefinitionFolder();
        context_.Hooks.Text = [](std::string_view Id) { return std::string(Id); };
        context_.UserLevel = [this] { return level_; };
        context_.ScriptsEnabled = [this] { return scripts_; };
    }
    void TearDown() override { area_.reset(); }
    TFormMData* Show(const std::string& Filter) {
        TFormMData* Form = ShowMeasurements(area_.get(), context_, Filter);
        Form->Register().Timer1Timer();
        return Form;
    }
    void Ticks(TFormMData* Form, int N) {
        for (int I = 0; I < N; ++I) Form->Register().Timer1Timer();
    }

    TMeasurementBed b_;
    std::unique_ptr<QMdiArea> area_ = std::make_unique<QMdiArea>();
    TMeasurementWindowContext context_;
    TMessageBoxRecorder boxes_;
    int level_ = 1;
    bool scripts_ = false;
};

TEST_F(MeasurementsWindow, OneInstanceWhoseCaptionAndButtonsFollowTheView) {
    TFormMData* Form = Show("");
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Messdaten : Aktuell"));
    Form->BtRefresh->click();
    EXPECT_TRUE(boxes_.Boxes.empty());
    EXPECT_EQ(Form->MeasurementModel().rowCount(), 12);
    // The last row is current: its values fill the lower grid.
    EXPECT_EQ(Form->EditKndNr->text(), QString());
    EXPECT_EQ(Form->ValueModel().rowCount(), static_cast<int>(b_.Values(12).size()));
    EXPECT_EQ(Form->MeasurementModel().data(Form->MeasurementModel().index(0, 1)).toString(),
              QStringLiteral("12.12.2026 08:30"));

    // From the customer window: the customer's archive.
    EXPECT_EQ(Show("4711; Muster Anlage 1"), Form);
    EXPECT_EQ(area_->subWindowList().size(), 1);
    EXPECT_EQ(Form->EditKundennr->text(), QStringLiteral("4711; Muster Anlage 1"));
    EXPECT_TRUE(Form->BtArchiv->isChecked());
    EXPECT_FALSE(Form->BtAktuell->isChecked());
    EXPECT_FALSE(Form->BtRefresh->isEnabled());
    EXPECT_FALSE(Form->BtClear->isEnabled());
    EXPECT_FALSE(Form->PanelArchiv->isEnabled());
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Messdaten : Archiv"));
    EXPECT_EQ(Form->MeasurementModel().rowCount(), 0);

    Form->BtAktuell->click();
    Ticks(Form, kCurrentViewDelay);
    EXPECT_TRUE(Form->BtRefresh->isEnabled());
    EXPECT_EQ(Form->MeasurementModel().rowCount(), 4);  // the filter stays
    // A double click on the filter clears it.
    QMouseEvent Click(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form->EditKundennr, &Click);
    EXPECT_EQ(Form->EditKundennr->text(), QString());
    Ticks(Form, kFilterClearedDelay);
    EXPECT_EQ(Form->MeasurementModel().rowCount(), 12);
}

TEST_F(MeasurementsWindow, UserLevelAndScriptBoxFollowTheMainWindow) {
    TFormMData* Form = Show("");
    EXPECT_TRUE(Form->ValueModel().ReadOnly);
    EXPECT_TRUE(Form->cbScript->isHidden());
    level_ = 4;
    scripts_ = true;
    Show("");
    EXPECT_FALSE(Form->ValueModel().ReadOnly);
    EXPECT_FALSE(Form->cbScript->isHidden());
}

// The Script box takes its room where the row can give it: at the window's
// own size every button of the tool row still shows its whole caption.
TEST_F(MeasurementsWindow, TheScriptBoxLeavesEveryToolButtonWhole) {
    area_->resize(1400, 1000);
    area_->show();
    level_ = 4;
    scripts_ = true;
    TFormMData* Form = Show("");
    ASSERT_FALSE(Form->cbScript->isHidden());
    Form->layout()->activate();
    for (QPushButton* Button : {Form->BtAktuell, Form->BtArchiv, Form->BtRefresh, Form->BtClear,
                                Form->BtDelete, Form->BtSetKundennr, Form->BtKunden,
                                Form->BtClipboard, Form->BtDrucken}) {
        EXPECT_GE(Button->width(), Button->sizeHint().width())
            << Button->objectName().toStdString();
    }
}

// At its default size in the frame of the main window's default size, both
// grids show every column whole, with room for a vertical scroll bar: a
// column behind the horizontal scroll bar is one the user does not see.
TEST_F(MeasurementsWindow, BothGridsShowEveryColumnAtTheDefaultSize) {
    area_->resize(577, 737);
    area_->show();
    TFormMData* Form = Show("");
    Form->layout()->activate();
    QApplication::processEvents();
    for (QTableView* Grid : {Form->dbGridMessung, Form->dbGridMesswert}) {
        int Total = 0;
        for (int Column = 0; Column < Grid->model()->columnCount(); ++Column)
            Total += Grid->columnWidth(Column);
        const QScrollBar* Bar = Grid->verticalScrollBar();
        const int Room = Grid->viewport()->width() - (Bar->isVisible() ? 0 : Bar->sizeHint().width());
        EXPECT_LE(Total, Room) << Grid->objectName().toStdString();
    }
}

TEST_F(MeasurementsWindow, TheSaveButtonFollowsAPendingEdit) {
    TFormMData* Form = Show("");
    Form->BtRefresh->click();
    EXPECT_FALSE(Form->BtSave->isEnabled());
    Form->EditPruefer->setText(QStringLiteral("Meier"));
    emit Form->EditPruefer->textEdited(Form->EditPruefer->text());
    EXPECT_TRUE(Form->BtSave->isEnabled());
    Form->BtSave->click();
    EXPECT_FALSE(Form->BtSave->isEnabled());
    EXPECT_EQ(b_.Rows("messung", nullptr, {"Pruefer"}).back(), "Meier");
}

TEST_F(MeasurementsWindow, TheClipboardButtonFillsTheSystemClipboard) {
    TFormMData* Form = Show("");
    Form->BtRefresh->click();
    QGuiApplication::clipboard()->setText(QStringLiteral("Vostral 99 other"));
    Form->BtClipboard->click();
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Vostral 16 Druckverlauf\r\nZeit\t"))) << text.toStdString();
    Form->ClipboardLeeren1->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

TEST_F(MeasurementsWindow, ClosingIsRefusedWhileATransferRuns) {
    TFormMData* Form = Show("");
    ASSERT_TRUE(b_.Link->BeginTransfer("Other", 1));
    auto* Frame = qobject_cast<QMdiSubWindow*>(Form->parentWidget());
    ASSERT_NE(Frame, nullptr);
    Frame->close();
    EXPECT_EQ(area_->subWindowList().size(), 1);
    b_.Link->EndTransfer();
}

// The interface language applied to the open window: the caption keeps the
// view it shows, in the new language.
TEST_F(MeasurementsWindow, TheCaptionKeepsItsViewWhenTheLanguageChanges) {
    TFormMData* Form = Show("");
    ASSERT_EQ(Form->windowTitle(), QStringLiteral("Messdaten : Aktuell"));
    auto Texts = std::make_shared<TLangTable>();
    Texts->Add({"FormMData", "FormMData\\CAPTION", "Messdaten", "Measurements", "Misure", "Mediciones"});
    Texts->Add({"FormMData", "BtAktuell\\CAPTION", "Aktuell", "Current", "Attuali", "Actuales"});
    TLanguageTexts Language;
    Language.SetStore(Texts);
    std::string Code = "EN";
    Language.LangCode = [&Code] { return Code; };
    Language.ApplyLanguage(Form);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Measurements : Current"));
    Code = "SP";
    Language.ApplyLanguage(Form);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Mediciones : Actuales"));
}

// What the user types into a measurement is stored when the window closes
// and before the view loads another table; a store the engine refuses keeps
// the window open with the engine's message.
TEST_F(MeasurementsWindow, TypedDataIsStoredWhenTheWindowClosesOrTheViewSwitches) {
    TFormMData* Form = Show("");
    Form->BtRefresh->click();
    auto Type = [&](QLineEdit* Edit, const QString& text) {
        Edit->setText(text);
        emit Edit->textEdited(text);  // typed, the edit not yet left
    };
    Type(Form->EditPruefer, QStringLiteral("Meier"));
    Form->BtArchiv->click();
    Ticks(Form, kArchiveViewDelay);
    EXPECT_EQ(b_.Rows("messung", nullptr, {"Pruefer"}).back(), "Meier");

    Form->BtAktuell->click();
    Ticks(Form, kCurrentViewDelay);
    Type(Form->EditName, QStringLiteral("Heizhaus"));
    auto* Frame = qobject_cast<QMdiSubWindow*>(Form->parentWidget());
    ASSERT_NE(Frame, nullptr);
    EXPECT_TRUE(Frame->close());
    EXPECT_TRUE(boxes_.Boxes.empty());
    EXPECT_EQ(b_.Rows("messung", nullptr, {"Name"}).back(), "Heizhaus");
}

TEST_F(MeasurementsWindow, ARefusedStoreKeepsTheWindowOpenWithTheEnginesMessage) {
    TFormMData* Form = Show("");
    Form->BtRefresh->click();
    Form->EditPruefer->setText(QStringLiteral("Meier"));
    emit Form->EditPruefer->textEdited(Form->EditPruefer->text());
    const int32_t Id = Form->Register().TableMessung().FieldByName("ID")->AsInteger();
    {
        // Another user deletes the measurement meanwhile.
        TVDBTable Other;
        Other.SetDatabaseName(kMeasurementDatabaseName);
        Other.SetSessionName("Default");
        Other.SetTableName("messung");
        Other.Open();
        ASSERT_TRUE(Other.Locate("ID", TVariant(Id), {}));
        Other.Delete();
        Other.Close();
    }
    auto* Frame = qobject_cast<QMdiSubWindow*>(Form->parentWidget());
    ASSERT_NE(Frame, nullptr);
    EXPECT_FALSE(Frame->close());
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Kind, TMessageBoxKind::Error);
    EXPECT_EQ(area_->subWindowList().size(), 1);
    // The row is gone: the window shows the table as it is, and the next
    // close goes through.
    EXPECT_TRUE(Frame->close());
    EXPECT_EQ(boxes_.Boxes.size(), 1u);
}

}  // namespace
