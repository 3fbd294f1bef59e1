// A garbled reply is a transfer error, never data: each editor's read with
// the simulator garbling one reply keeps the window's table and says so
// once, and a window that never held a table does not write.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/device/editors/device_messages.h"
#include "app/device/editors/device_settings.h"
#include "app/device/editors/display_config.h"
#include "app/device/editors/footer_texts.h"
#include "app/device/editors/printout_table.h"
#include "app/device/testing/editor_test_support.h"

namespace {

class GarbledReply : public EditorTest {
protected:
    void Garble(const std::string& command, uint64_t Seed) {
        TSimFaults Faults;
        Faults.GarbleReplyTo = command;
        Faults.GarbleSeed = Seed;
        sim_.SetFaults(Faults);
    }
};

// Each editor, a command of its read, and what the window shows of its table.
struct TEditorCase {
    const char* Name;
    const char* Command;
    std::function<std::unique_ptr<TDeviceEditor>(const TDeviceWindowContext&)> Make;
    std::function<std::string(TDeviceEditor&)> Table;
};

template <class TLines>
std::string Joined(const TLines& Lines) {
    std::string Text;
    for (const auto& Line : Lines) Text += std::to_string(Line) + ",";
    return Text;
}
template <>
std::string Joined(const std::vector<std::string>& Lines) {
    std::string Text;
    for (const std::string& Line : Lines) Text += Line + ",";
    return Text;
}

template <class TForm>
std::unique_ptr<TDeviceEditor> Make(const TDeviceWindowContext& Context) {
    return std::make_unique<TForm>(Context);
}

std::string SettingsTable(TDeviceEditor& Window) {
    return Joined(static_cast<TFormadjust&>(Window).GetAsList());
}

std::vector<TEditorCase> Editors() {
    return {
        {"display", "R136 2", Make<TFormdisplay>,
         [](TDeviceEditor& W) { return Joined(static_cast<TFormdisplay&>(W).Lines); }},
        {"printout", "R132 5", Make<TFormPrinter>,
         [](TDeviceEditor& W) { return Joined(static_cast<TFormPrinter&>(W).GetAsList()); }},
        {"footer", "R13403", Make<TFormPrintText>,
         [](TDeviceEditor& W) {
             const auto texts = static_cast<TFormPrintText&>(W).Texts();
             return Joined(std::vector<std::string>(texts.begin(), texts.end()));
         }},
        {"settings", "R125", Make<TFormadjust>, SettingsTable},
        {"settings clock", "R148", Make<TFormadjust>, SettingsTable},
    };
}

TEST_F(GarbledReply, KeepsTheTableAndSaysSoOnce) {
    sim_.WithInstrument([](TQl730Instrument& Ql) {
        for (auto& Page : Ql.State().Printout) Page.fill(7);
        for (size_t N = 0; N < Ql.State().Footer.size(); ++N)
            Ql.State().Footer[N] = "Zeile " + std::to_string(N);
    });
    for (const TEditorCase& C : Editors()) {
        for (uint64_t Seed = 1; Seed <= 5; ++Seed) {
            auto window = C.Make(context_);
            const std::string Before = C.Table(*window);
            boxes_.clear();
            Garble(C.Command, Seed);
            window->ReadFromDevice();
            EXPECT_EQ(C.Table(*window), Before) << C.Name << " seed " << Seed;
            EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', kTransferError}})) << C.Name;
            EXPECT_FALSE(window->HasTable()) << C.Name;
            EXPECT_FALSE(window->BtSend->isEnabled()) << C.Name;
            EXPECT_FALSE(link_->TransferActive());
            EXPECT_TRUE(window->isEnabled());

            // Nothing is written from a window that holds no table.
            const size_t Sent = Commands().size();
            boxes_.clear();
            window->WriteToDevice();
            EXPECT_EQ(Commands().size(), Sent) << C.Name;
            EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', kNoTableToWriteMessage.German}})) << C.Name;

            // The next clean read takes the table and lets the write go.
            sim_.SetFaults({});
            boxes_.clear();
            window->ReadFromDevice();
            EXPECT_TRUE(window->HasTable()) << C.Name;
            EXPECT_TRUE(window->BtSend->isEnabled()) << C.Name;
            EXPECT_TRUE(boxes_.empty()) << C.Name;
        }
    }
}

// The messages a device window adds reach the user in the interface
// language: a garbled reply and the refused writes of the settings window.
// The printout table's transfer error is its own German text in every
// language.
TEST_F(GarbledReply, TheWindowsSayTheirMessagesInTheInterfaceLanguage) {
    context_.Message = [](const TLangMessage& Message) {
        return std::string("[EN] ") + Message.Key;
    };
    struct Case {
        const char* Name;
        const char* Command;
        std::function<std::unique_ptr<TDeviceEditor>(const TDeviceWindowContext&)> Make;
        std::string Said;
    } Cases[] = {{"settings", "R125", Make<TFormadjust>, "[EN] @Uebertragungsfehler"},
                 {"display", "R136 2", Make<TFormdisplay>, "[EN] @Uebertragungsfehler"},
                 {"footer", "R13403", Make<TFormPrintText>, "[EN] @Uebertragungsfehler"},
                 {"printout", "R132 5", Make<TFormPrinter>, kTransferError}};
    for (const Case& C : Cases) {
        auto Window = C.Make(context_);
        boxes_.clear();
        Garble(C.Command, 1);
        Window->ReadFromDevice();
        EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', C.Said}})) << C.Name;
        boxes_.clear();
        Window->WriteToDevice();
        EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', "[EN] @KeineTabelle"}})) << C.Name;
    }

    sim_.SetFaults({});
    TFormadjust Settings(context_);
    Settings.ReadFromDevice();
    ASSERT_TRUE(Settings.HasTable());
    const size_t Sent = Commands().size();
    boxes_.clear();
    Settings.EditNoxFaktor->setText(QStringLiteral("3"));
    Settings.WriteToDevice();
    Settings.EditNoxFaktor->setText(QStringLiteral("1,00"));
    Settings.EditbezugO2->setCurrentText(QStringLiteral("31"));
    Settings.WriteToDevice();
    Settings.EditbezugO2->setCurrentText(QStringLiteral("3"));
    context_.Now = [] { return *TryEncodeDateTime({2100, 1, 1}, {0, 0, 0, 0}); };
    TFormadjust Later(context_);
    Later.SetSettings(Settings.Settings());
    Later.TableTaken();
    Later.WriteToDevice();
    EXPECT_EQ(boxes_,
              (std::vector<TBox>{
                  {'E', "[EN] @NoxFaktor"}, {'E', "[EN] @O2Bezug"}, {'E', "[EN] @PCDatum"}}));
    EXPECT_EQ(Commands().size(), Sent);
}

// A printout table opened while another transfer runs reads nothing, and
// its 62 zeros are never sent.
TEST_F(GarbledReply, APrintoutTableOpenedDuringAnotherTransferDoesNotWriteZeros) {
    TFormPrinter Form(context_);
    ASSERT_TRUE(link_->BeginTransfer("Other", 0));
    Form.ReadFromDevice();
    link_->EndTransfer();
    Form.WriteToDevice();
    EXPECT_TRUE(Commands().empty());
    EXPECT_FALSE(SimState().PrintoutCommitted);
    EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', kNoTableToWriteMessage.German}}));
}

}  // namespace
