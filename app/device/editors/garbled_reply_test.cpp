// A garbled reply is a transfer error, never data: each editor's read with
// the simulator garbling one reply keeps the window's table and says so
// once, and a window that never held a table does not write.
#include <gtest/gtest.h>

#include <QPushButton>

#include "app/device/editors/device_settings.h"
#include "app/device/editors/display_config.h"
#include "app/device/editors/footer_texts.h"
#include "app/device/editors/printout_table.h"
#include "app/device/testing/editor_test_support.h"

namespace {

class GarbledReply : public EditorTest {
protected:
    void Garble(const std::string& command, uint64_t seed) {
        TSimFaults faults;
        faults.GarbleReplyTo = command;
        faults.GarbleSeed = seed;
        sim_.SetFaults(faults);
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
    std::string text;
    for (const auto& line : Lines) text += std::to_string(line) + ",";
    return text;
}
template <>
std::string Joined(const std::vector<std::string>& Lines) {
    std::string text;
    for (const std::string& line : Lines) text += line + ",";
    return text;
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
         [](TDeviceEditor& w) { return Joined(static_cast<TFormdisplay&>(w).Lines); }},
        {"printout", "R132 5", Make<TFormPrinter>,
         [](TDeviceEditor& w) { return Joined(static_cast<TFormPrinter&>(w).GetAsList()); }},
        {"footer", "R13403", Make<TFormPrintText>,
         [](TDeviceEditor& w) {
             const auto texts = static_cast<TFormPrintText&>(w).Texts();
             return Joined(std::vector<std::string>(texts.begin(), texts.end()));
         }},
        {"settings", "R125", Make<TFormadjust>, SettingsTable},
        {"settings clock", "R148", Make<TFormadjust>, SettingsTable},
    };
}

TEST_F(GarbledReply, KeepsTheTableAndSaysSoOnce) {
    sim_.WithInstrument([](TQl730Instrument& ql) {
        for (auto& page : ql.State().Printout) page.fill(7);
        for (size_t n = 0; n < ql.State().Footer.size(); ++n)
            ql.State().Footer[n] = "Zeile " + std::to_string(n);
    });
    for (const TEditorCase& c : Editors()) {
        for (uint64_t seed = 1; seed <= 5; ++seed) {
            auto window = c.Make(context_);
            const std::string before = c.Table(*window);
            boxes_.clear();
            Garble(c.Command, seed);
            window->ReadFromDevice();
            EXPECT_EQ(c.Table(*window), before) << c.Name << " seed " << seed;
            EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', kTransferError}})) << c.Name;
            EXPECT_FALSE(window->HasTable()) << c.Name;
            EXPECT_FALSE(window->BtSend->isEnabled()) << c.Name;
            EXPECT_FALSE(link_->TransferActive());
            EXPECT_TRUE(window->isEnabled());

            // Nothing is written from a window that holds no table.
            const size_t sent = Commands().size();
            boxes_.clear();
            window->WriteToDevice();
            EXPECT_EQ(Commands().size(), sent) << c.Name;
            EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', NoTableToWriteText}})) << c.Name;

            // The next clean read takes the table and lets the write go.
            sim_.SetFaults({});
            boxes_.clear();
            window->ReadFromDevice();
            EXPECT_TRUE(window->HasTable()) << c.Name;
            EXPECT_TRUE(window->BtSend->isEnabled()) << c.Name;
            EXPECT_TRUE(boxes_.empty()) << c.Name;
        }
    }
}

// A printout table opened while another transfer runs reads nothing, and
// its 62 zeros are never sent.
TEST_F(GarbledReply, APrintoutTableOpenedDuringAnotherTransferDoesNotWriteZeros) {
    TFormPrinter form(context_);
    ASSERT_TRUE(link_->BeginTransfer("Other", 0));
    form.ReadFromDevice();
    link_->EndTransfer();
    form.WriteToDevice();
    EXPECT_TRUE(Commands().empty());
    EXPECT_FALSE(SimState().PrintoutCommitted);
    EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', NoTableToWriteText}}));
}

}  // namespace
