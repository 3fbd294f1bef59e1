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
        context_.Hooks.Text = [](std::string_view id) { return std::string(id); };
        context_.UserLevel = [this] { return level_; };
        context_.ScriptsEnabled = [this] { return scripts_; };
    }
    void TearDown() override { area_.reset(); }
    TFormMData* Show(const std::string& filter) {
        TFormMData* form = ShowMeasurements(area_.get(), context_, filter);
        form->Register().Timer1Timer();
        return form;
    }
    void Ticks(TFormMData* form, int n) {
        for (int i = 0; i < n; ++i) form->Register().Timer1Timer();
    }

    TMeasurementBed b_;
    std::unique_ptr<QMdiArea> area_ = std::make_unique<QMdiArea>();
    TMeasurementWindowContext context_;
    TMessageBoxRecorder boxes_;
    int level_ = 1;
    bool scripts_ = false;
};

TEST_F(MeasurementsWindow, OneInstanceWhoseCaptionAndButtonsFollowTheView) {
    TFormMData* form = Show("");
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Messdaten : Aktuell"));
    form->BtRefresh->click();
    EXPECT_TRUE(boxes_.Boxes.empty());
    EXPECT_EQ(form->MeasurementModel().rowCount(), 12);
    // The last row is current: its values fill the lower grid.
    EXPECT_EQ(form->EditKndNr->text(), QString());
    EXPECT_EQ(form->ValueModel().rowCount(), static_cast<int>(b_.Values(12).size()));
    EXPECT_EQ(form->MeasurementModel().data(form->MeasurementModel().index(0, 1)).toString(),
              QStringLiteral("12.12.2026 08:30"));

    // From the customer window: the customer's archive.
    EXPECT_EQ(Show("4711; Muster Anlage 1"), form);
    EXPECT_EQ(area_->subWindowList().size(), 1);
    EXPECT_EQ(form->EditKundennr->text(), QStringLiteral("4711; Muster Anlage 1"));
    EXPECT_TRUE(form->BtArchiv->isChecked());
    EXPECT_FALSE(form->BtAktuell->isChecked());
    EXPECT_FALSE(form->BtRefresh->isEnabled());
    EXPECT_FALSE(form->BtClear->isEnabled());
    EXPECT_FALSE(form->PanelArchiv->isEnabled());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Messdaten : Archiv"));
    EXPECT_EQ(form->MeasurementModel().rowCount(), 0);

    form->BtAktuell->click();
    Ticks(form, kCurrentViewDelay);
    EXPECT_TRUE(form->BtRefresh->isEnabled());
    EXPECT_EQ(form->MeasurementModel().rowCount(), 4);  // the filter stays
    // A double click on the filter clears it.
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->EditKundennr, &click);
    EXPECT_EQ(form->EditKundennr->text(), QString());
    Ticks(form, kFilterClearedDelay);
    EXPECT_EQ(form->MeasurementModel().rowCount(), 12);
}

TEST_F(MeasurementsWindow, UserLevelAndScriptBoxFollowTheMainWindow) {
    TFormMData* form = Show("");
    EXPECT_TRUE(form->ValueModel().ReadOnly);
    EXPECT_TRUE(form->cbScript->isHidden());
    level_ = 4;
    scripts_ = true;
    Show("");
    EXPECT_FALSE(form->ValueModel().ReadOnly);
    EXPECT_FALSE(form->cbScript->isHidden());
}

// The Script box takes its room where the row can give it: at the window's
// own size every button of the tool row still shows its whole caption.
TEST_F(MeasurementsWindow, TheScriptBoxLeavesEveryToolButtonWhole) {
    area_->resize(1400, 1000);
    area_->show();
    level_ = 4;
    scripts_ = true;
    TFormMData* form = Show("");
    ASSERT_FALSE(form->cbScript->isHidden());
    form->layout()->activate();
    for (QPushButton* button : {form->BtAktuell, form->BtArchiv, form->BtRefresh, form->BtClear,
                                form->BtDelete, form->BtSetKundennr, form->BtKunden,
                                form->BtClipboard, form->BtDrucken}) {
        EXPECT_GE(button->width(), button->sizeHint().width())
            << button->objectName().toStdString();
    }
}

TEST_F(MeasurementsWindow, TheSaveButtonFollowsAPendingEdit) {
    TFormMData* form = Show("");
    form->BtRefresh->click();
    EXPECT_FALSE(form->BtSave->isEnabled());
    form->EditPruefer->setText(QStringLiteral("Meier"));
    emit form->EditPruefer->textEdited(form->EditPruefer->text());
    EXPECT_TRUE(form->BtSave->isEnabled());
    form->BtSave->click();
    EXPECT_FALSE(form->BtSave->isEnabled());
    EXPECT_EQ(b_.Rows("messung", nullptr, {"Pruefer"}).back(), "Meier");
}

TEST_F(MeasurementsWindow, TheClipboardButtonFillsTheSystemClipboard) {
    TFormMData* form = Show("");
    form->BtRefresh->click();
    QGuiApplication::clipboard()->setText(QStringLiteral("Vostral 99 other"));
    form->BtClipboard->click();
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Vostral 16 Druckverlauf\r\nZeit\t"))) << text.toStdString();
    form->ClipboardLeeren1->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

TEST_F(MeasurementsWindow, ClosingIsRefusedWhileATransferRuns) {
    TFormMData* form = Show("");
    ASSERT_TRUE(b_.Link->BeginTransfer("Other", 1));
    auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    ASSERT_NE(frame, nullptr);
    frame->close();
    EXPECT_EQ(area_->subWindowList().size(), 1);
    b_.Link->EndTransfer();
}

// The interface language applied to the open window: the caption keeps the
// view it shows, in the new language.
TEST_F(MeasurementsWindow, TheCaptionKeepsItsViewWhenTheLanguageChanges) {
    TFormMData* form = Show("");
    ASSERT_EQ(form->windowTitle(), QStringLiteral("Messdaten : Aktuell"));
    auto texts = std::make_shared<TLangTable>();
    texts->Add({"FormMData", "FormMData\\CAPTION", "Messdaten", "Measurements", "Misure", "Mediciones"});
    texts->Add({"FormMData", "BtAktuell\\CAPTION", "Aktuell", "Current", "Attuali", "Actuales"});
    TLanguageTexts language;
    language.SetStore(texts);
    std::string code = "EN";
    language.LangCode = [&code] { return code; };
    language.ApplyLanguage(form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Measurements : Current"));
    code = "SP";
    language.ApplyLanguage(form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Mediciones : Actuales"));
}

// What the user types into a measurement is stored when the window closes
// and before the view loads another table; a store the engine refuses keeps
// the window open with the engine's message.
TEST_F(MeasurementsWindow, TypedDataIsStoredWhenTheWindowClosesOrTheViewSwitches) {
    TFormMData* form = Show("");
    form->BtRefresh->click();
    auto type = [&](QLineEdit* edit, const QString& text) {
        edit->setText(text);
        emit edit->textEdited(text);  // typed, the edit not yet left
    };
    type(form->EditPruefer, QStringLiteral("Meier"));
    form->BtArchiv->click();
    Ticks(form, kArchiveViewDelay);
    EXPECT_EQ(b_.Rows("messung", nullptr, {"Pruefer"}).back(), "Meier");

    form->BtAktuell->click();
    Ticks(form, kCurrentViewDelay);
    type(form->EditName, QStringLiteral("Heizhaus"));
    auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(boxes_.Boxes.empty());
    EXPECT_EQ(b_.Rows("messung", nullptr, {"Name"}).back(), "Heizhaus");
}

TEST_F(MeasurementsWindow, ARefusedStoreKeepsTheWindowOpenWithTheEnginesMessage) {
    TFormMData* form = Show("");
    form->BtRefresh->click();
    form->EditPruefer->setText(QStringLiteral("Meier"));
    emit form->EditPruefer->textEdited(form->EditPruefer->text());
    const int32_t id = form->Register().TableMessung().FieldByName("ID")->AsInteger();
    {
        // Another user deletes the measurement meanwhile.
        TVDBTable other;
        other.SetDatabaseName(kMeasurementDatabaseName);
        other.SetSessionName("Default");
        other.SetTableName("messung");
        other.Open();
        ASSERT_TRUE(other.Locate("ID", TVariant(id), {}));
        other.Delete();
        other.Close();
    }
    auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->close());
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Kind, TMessageBoxKind::Error);
    EXPECT_EQ(area_->subWindowList().size(), 1);
    // The row is gone: the window shows the table as it is, and the next
    // close goes through.
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(boxes_.Boxes.size(), 1u);
}

}  // namespace
