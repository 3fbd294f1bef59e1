// Every device window that writes a table to the instrument (display,
// printout table, footer texts, settings, fuels) writes only a table it
// holds whole. A window shown again (the display's resets every line to
// free) or refreshed whose read then fails holds no table to write: "QL730"
// is disabled and the write sends nothing. A table file that fails to load
// (a customer list, a binary, an empty or an oversized file) changes nothing
// in the window and says so once.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

#include "app/device/editors/device_messages.h"
#include "app/device/editors/device_settings.h"
#include "app/device/editors/display_config.h"
#include "app/device/editors/footer_texts.h"
#include "app/device/editors/printout_table.h"
#include "app/device/editors/table_file.h"
#include "app/device/fuel/fuel_dataset.h"
#include "app/device/fuel/fuel_table.h"
#include "app/device/testing/editor_test_support.h"
#include "app/device/valuelines/value_names.h"

namespace {

template <class TItems>
std::string Joined(const TItems& Items) {
    std::string Text;
    for (const auto& Item : Items) {
        if constexpr (std::is_convertible_v<decltype(Item), std::string>)
            Text += Item;
        else
            Text += std::to_string(Item);
        Text += ",";
    }
    return Text;
}

// A window, a command of its read, how the main window shows it, what it
// shows of its table, and what its load says of a file it refuses.
struct TWindow {
    const char* Name;
    const char* ReadCommand;
    std::function<TDeviceEditor*(const TDeviceWindowContext&, bool ReadNow)> Show;
    std::function<std::string(TDeviceEditor&)> Table;
    std::function<std::vector<TBox>(const std::string& File)> LoadRefused;
};

// Shows a window as the main window does, outside an MDI area.
template <auto ShowEditor>
TDeviceEditor* ShowAlone(const TDeviceWindowContext& Context, bool ReadNow) {
    return ShowEditor(nullptr, Context, ReadNow);
}

std::function<std::vector<TBox>(const std::string&)> Says(const char* Error) {
    return [Error](const std::string&) { return std::vector<TBox>{{'E', Error}}; };
}

std::vector<TWindow> Windows() {
    return {
        {"display", "R136 2", ShowAlone<ShowDisplayConfig>,
         [](TDeviceEditor& W) { return Joined(static_cast<TFormdisplay&>(W).Lines); },
         Says("Fehler")},
        {"printout table", "R132 5", ShowAlone<ShowPrintoutTable>,
         [](TDeviceEditor& W) { return Joined(static_cast<TFormPrinter&>(W).GetAsList()); },
         Says("Fehler")},
        {"footer texts", "R13403", ShowAlone<ShowFooterTexts>,
         [](TDeviceEditor& W) { return Joined(static_cast<TFormPrintText&>(W).Texts()); },
         Says("Datei Lesefehler")},
        {"settings", "R125", ShowAlone<ShowDeviceSettings>,
         [](TDeviceEditor& W) { return Joined(static_cast<TFormadjust&>(W).GetAsList()); },
         Says("Fehler Datei lesen")},
        {"fuels", "R40102",
         [](const TDeviceWindowContext& C, bool ReadNow) -> TDeviceEditor* {
             return ShowFuelTable(nullptr, C, ReadNow, "DE");
         },
         [](TDeviceEditor& W) {
             std::vector<std::string> Lines;
             for (const TFuelRecord& Fuel : FuelsOf(static_cast<TFormBrennstoffe&>(W).TableFuel))
                 Lines.push_back(FuelLine(Fuel));
             return Joined(Lines);
         },
         // The fuel window names the file first, then says what failed.
         [](const std::string& File) {
             return std::vector<TBox>{{'I', File}, {'E', "Read error"}};
         }},
    };
}

class TableInDoubt : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        SelectValueNameTable(true);
        PutSampleScreens();
        sim_.WithInstrument([](TQl730Instrument& Ql) {
            for (auto& Page : Ql.State().Printout) Page.fill(7);
            for (size_t N = 0; N < Ql.State().Footer.size(); ++N)
                Ql.State().Footer[N] = "Zeile " + std::to_string(N);
            Ql.State().Fuels = {"1;1;Heizoel EL;15,4;0,68;0,007;3,0;10,50;11,20;11,86;1",
                                "2;2;Erdgas H;11,9;0,65;0,009;3,0;8,60;9,60;10,35;0",
                                "3;3;Fluessiggas;13,8;0,63;0,008;3,0;21,80;23,80;25,89;0"};
        });
    }

    // The window as the main window opens it, with the instrument's table
    // read whole.
    TDeviceEditor* OpenRead(const TWindow& W) {
        AnswerAll();
        TDeviceEditor* Window = W.Show(context_, true);
        EXPECT_TRUE(Window->HasTable()) << W.Name;
        boxes_.clear();  // the fuel window's standard list is not delivered here
        return Window;
    }

    // The write sends nothing and leaves the instrument's tables alone.
    void ExpectWriteRefused(TDeviceEditor& Window, const std::string& Where) {
        EXPECT_FALSE(Window.HasTable()) << Where;
        EXPECT_FALSE(Window.BtSend->isEnabled()) << Where;
        const size_t Sent = Commands().size();
        const TQl730State Before = SimState();
        Window.WriteToDevice();
        EXPECT_EQ(Commands().size(), Sent) << Where;
        const TQl730State After = SimState();
        EXPECT_EQ(After.Screens, Before.Screens) << Where;
        EXPECT_FALSE(After.DisplayCommitted || After.PrintoutCommitted || After.FooterCommitted ||
                     After.SettingsCommitted || After.FuelsCommitted)
            << Where;
    }

    // Files no window keeps, each with the path the load is given.
    std::vector<std::string> RefusedFiles() {
        std::string Customers = "KndNr;Name\r\n";
        for (int N = 100; N < 112; ++N)
            Customers += std::to_string(N) +
                         ";M\xFCller;Weg 1;39100;Bozen;0471;0472;m@x.it;333;Gas;Kessel;Hof 2\r\n";
        const std::vector<std::pair<const char*, std::string>> Files = {
            {"kunden.csv", Customers},
            {"binary.dat", std::string("\x01\x00\x02\r\n3\x00", 7)},
            {"empty.tab", ""},
            {"large.tab", std::string(MaxTableFileBytes + 1, '1')},
        };
        std::vector<std::string> Paths;
        for (const auto& [Name, Bytes] : Files) {
            WriteFile(Path(Name), Bytes);
            Paths.push_back(Path(Name));
        }
        Paths.push_back(Path("missing.tab"));
        return Paths;
    }
};

// Read, then shown again by the main window or refreshed, with the read
// failing by a time-out or a garbled reply: the window holds no table to
// write, says why once, and a clean read lets the write go again.
TEST_F(TableInDoubt, AFailedReadAfterAGoodOneRefusesTheWrite) {
    enum class EFault { TimeOut, Garbled };
    for (const TWindow& W : Windows()) {
        for (const bool ShowAgain : {true, false}) {
            for (const EFault Fault : {EFault::TimeOut, EFault::Garbled}) {
                const std::string Where = std::string(W.Name) +
                                          (ShowAgain ? ", shown again" : ", refreshed") +
                                          (Fault == EFault::TimeOut ? ", time-out" : ", garbled");
                TDeviceEditor* Window = OpenRead(W);
                ASSERT_TRUE(Window->BtSend->isEnabled()) << Where;
                if (Fault == EFault::TimeOut) {
                    LeaveUnanswered(W.ReadCommand);
                } else {
                    TSimFaults Faults;
                    Faults.GarbleReplyTo = W.ReadCommand;
                    sim_.SetFaults(Faults);
                }
                if (ShowAgain)
                    W.Show(context_, true);
                else
                    Window->BtRefresh->click();
                EXPECT_EQ(boxes_.size(), 1u) << Where;
                ExpectWriteRefused(*Window, Where);

                // Nor does a file that fails to load give it a table.
                boxes_.clear();
                Window->LoadFromFile(Path("missing.tab"));
                ExpectWriteRefused(*Window, Where + ", failed load");

                AnswerAll();
                Window->BtRefresh->click();
                EXPECT_TRUE(Window->HasTable()) << Where;
                EXPECT_TRUE(Window->BtSend->isEnabled()) << Where;
                delete Window;
            }
        }
    }
}

// The path as the user met it: "Display-Konfig" again resets every line to
// free, and the read fails. The window shows free lines and does not write
// them over the instrument's four screens.
TEST_F(TableInDoubt, DisplayShownAgainWithAFailedReadDoesNotEmptyTheScreens) {
    TFormdisplay* Form = ShowDisplayConfig(nullptr, context_, true);
    ASSERT_TRUE(Form->HasTable());
    LeaveUnanswered("R136 0");
    ShowDisplayConfig(nullptr, context_, true);
    for (int Line = 0; Line < DisplayScreenLines; ++Line)
        EXPECT_EQ(Form->ListBoxScreen->item(Line)->text(), QStringLiteral("."));
    EXPECT_FALSE(Form->BtSend->isEnabled());
    Form->WriteToDevice();
    EXPECT_FALSE(WasSent("W136 0 255 255 255 255 255"));
    EXPECT_FALSE(SimState().DisplayCommitted);
    EXPECT_EQ(SimState().Screens[0], (std::array<int, 5>{0, 2, 3, 255, 255}));
    EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', "Timeout"}, {'I', kNoTableToWriteMessage.German}}));
    delete Form;
}

// A file that fails to load changes nothing in a window that holds a table
// (it stays writable) nor in one that holds none (it stays unwritable), and
// says so once.
TEST_F(TableInDoubt, AFailedLoadChangesNothingAndSaysSoOnce) {
    const std::vector<std::string> Files = RefusedFiles();
    for (const TWindow& W : Windows()) {
        for (const bool Read : {true, false}) {
            TDeviceEditor* Window = Read ? OpenRead(W) : W.Show(context_, false);
            boxes_.clear();
            const std::string Before = W.Table(*Window);
            for (const std::string& File : Files) {
                const std::string Where = std::string(W.Name) + (Read ? ", read" : ", new") + ", " +
                                          File.substr(File.rfind('/') + 1);
                boxes_.clear();
                Window->LoadFromFile(File);
                EXPECT_EQ(W.Table(*Window), Before) << Where;
                EXPECT_EQ(boxes_, W.LoadRefused(File)) << Where;
                EXPECT_EQ(Window->HasTable(), Read) << Where;
                EXPECT_EQ(Window->BtSend->isEnabled(), Read) << Where;
            }
            delete Window;
        }
    }
}

}  // namespace
