// The measurement window with no current measurement (nothing read yet, an
// archive view of a customer without measurements): its edits and memos
// take no input, so a keystroke cannot store a measurement of its own; once
// measurements are read they take what is typed.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/base/testing/message_box_recorder.h"
#include "app/instrument/testing/measurement_bed.h"
#include "app/records/measurements/measurements_window.h"
#include "platform/ui/testing/type_keys.h"

namespace {

class MeasurementsWithoutRecord : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(bed_.Start(), "");
        context_.Hooks.Link = bed_.Link.get();
        context_.Hooks.DefinitionFolder = TMeasurementBed::DefinitionFolder();
        context_.Hooks.Text = [](std::string_view Id) { return std::string(Id); };
        context_.UserLevel = [] { return 1; };
        context_.ScriptsEnabled = [] { return false; };
    }
    // Types into every edit and memo of Form; how many took it.
    static int TypeEverywhere(TFormMData* Form) {
        int Took = 0;
        for (QLineEdit* Edit : {Form->EditName, Form->EditStrasse, Form->EditPlzOrt,
                                Form->EditPruefer}) {
            const QString Before = Edit->text();
            TypeKeys(Edit, QStringLiteral(" ext 2"));
            if (Edit->text() != Before) ++Took;
        }
        for (QPlainTextEdit* Memo : {Form->MemoAufgabe, Form->MemoKommentar}) {
            const QString Before = Memo->toPlainText();
            TypeKeys(Memo, QStringLiteral("(La Rioja)"));
            if (Memo->toPlainText() != Before) ++Took;
        }
        return Took;
    }
    void Close(TFormMData* Form) {
        auto* Frame = qobject_cast<QMdiSubWindow*>(Form->parentWidget());
        ASSERT_NE(Frame, nullptr);
        EXPECT_TRUE(Frame->close());
    }

    TMeasurementBed bed_;
    QMdiArea area_;
    TMeasurementWindowContext context_;
    TMessageBoxRecorder boxes_;
};

TEST_F(MeasurementsWithoutRecord, NothingReadYetTakesNoInputAndStoresNothing) {
    TFormMData* Form = ShowMeasurements(&area_, context_, "");
    Form->Register().Timer1Timer();
    ASSERT_TRUE(bed_.Rows("messung", nullptr, {"ID"}).empty());
    EXPECT_EQ(TypeEverywhere(Form), 0);
    Close(Form);
    EXPECT_TRUE(bed_.Rows("messung", nullptr, {"ID"}).empty());
    EXPECT_TRUE(boxes_.Boxes.empty());
}

TEST_F(MeasurementsWithoutRecord, ReadMeasurementsTakeWhatIsTyped) {
    TFormMData* Form = ShowMeasurements(&area_, context_, "");
    Form->Register().Timer1Timer();
    Form->BtRefresh->click();
    const size_t Read = bed_.Rows("messung", nullptr, {"ID"}).size();
    ASSERT_GT(Read, 0u);
    EXPECT_EQ(TypeEverywhere(Form), 6);
    Close(Form);
    EXPECT_EQ(bed_.Rows("messung", nullptr, {"ID"}).size(), Read);
    EXPECT_TRUE(boxes_.Boxes.empty());
}

}  // namespace
