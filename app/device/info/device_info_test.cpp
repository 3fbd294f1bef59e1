// The device information report and window: the report from the simulated
// QL730's values, the edge cases of its settings and sensor lines from fixed
// replies, the print lines, and the transfer frame around the exchange.
#include "app/device/info/device_info.h"

#include <QPlainTextEdit>

#include "app/device/info/device_info_report.h"
#include "app/device/testing/pumping_test_support.h"
#include "app/reports/print/print_producer.h"
#include "platform/datetime/datetime.h"

namespace {

// A question function over fixed replies, by default those of a healthy
// instrument with no sensor fitted; a command given no reply gets none.
struct TFixedReplies {
    std::map<std::string, std::optional<std::string>> Replies = {
        {"R001", "QL730"},
        {"R005", "Standard"},
        {"R004", "00012345"},
        {"R002", "V1.40"},
        {"R007", "Vostral"},
        {"R148", "261212083000"},
        {"R125", "100110211  301001010"},
        {"R158", "    21.5"},
        {"R152", std::string(64 - 5, ' ').append("101.0")},
        {"R166", "000000000"},
    };
    // Records every command, also those that get no reply, so a test can tell where the questions
    // stopped.
    std::vector<std::string> Asked;
    TDeviceInfoInputs Inputs() {
        TDeviceInfoInputs In;
        // The function captures this object, which therefore has to outlive the inputs returned.
        // ClockText is left unset, so the clock line shows the bare stamp.
        In.Ask = [this](const std::string& command) -> std::optional<std::string> {
            Asked.push_back(command);
            auto It = Replies.find(command);
            return It == Replies.end() ? std::nullopt : It->second;
        };
        In.TakenAt = "01.02.2027 10:00:00";
        return In;
    }
};

bool HasLine(const std::vector<std::string>& lines, const std::string& Line) {
    // Compares whole lines, trailing blanks included, so a bare label matches only if no value
    // follows it.
    return std::find(lines.begin(), lines.end(), Line) != lines.end();
}

TEST(DeviceInfoReportTest, SettingsLinesFollowTheirColumns) {
    TFixedReplies Fixed;
    // Read by columns: 1-3 "055" is 55 %, 4 is "Ja", 6 is "KVT", 7 holds 3 and is clamped to
    // "Hoch", 10-13 " -10" is negative and gives "Aus Brennstoff", 14-16 "255" is 2,55, 17 holds 3
    // for "mg/kWh", 19 is "Nein" and 20 is "Ja".
    Fixed.Replies["R125"] = "055191311 -102553101";
    const std::vector<std::string> lines = BuildDeviceInfoReport(Fixed.Inputs()).Lines;
    for (const char* Line :
         {"Backlight            55 %", "Tastenton           Ja", "Drucker             KVT",
          "P-D\xE4mpfung          Hoch", "Eingabe             Ja",
          "Bezug O2            Aus Brennstoff", "NOx-Faktor          2,55",
          "mg-Anzeige          mg/kWh", "Zugmessung          Nein", "Brennwertber.       Ja"})
        EXPECT_TRUE(HasLine(lines, Line)) << Line;
}

TEST(DeviceInfoReportTest, OnlyFittedSensorsAreAskedAndErrorsWin) {
    TFixedReplies Fixed;
    Fixed.Replies["R152"] = "   101.0   202.0" + std::string(48, '0');
    // The ones stand at indexes 6 and 8, P and NO2, so only "R161 6" and "R161 8" may be asked. P
    // takes voltage field 2, which is all zeros, and NO2 field 0, which holds 101.0.
    Fixed.Replies["R166"] = "000000101";
    // No current error, and a start error of 259 whose low byte is 3, hence "Startfehler 3" below.
    Fixed.Replies["R161 6"] = "   12.34   0 259";
    // Both errors are set here; the line must name the current one, 3, and leave out the 5.
    Fixed.Replies["R161 8"] = "      17   3   5";
    const TDeviceInfoReport Report = BuildDeviceInfoReport(Fixed.Inputs());
    const std::vector<std::string>& lines = Report.Lines;
    EXPECT_TRUE(Report.Complete);
    EXPECT_EQ(std::count_if(Fixed.Asked.begin(), Fixed.Asked.end(),
                            [](const std::string& c) { return c.rfind("R161", 0) == 0; }),
              2);
    // A complete report ends with its sensor lines, so the two fitted sensors are the last two
    // lines.
    EXPECT_EQ(lines[lines.size() - 2], "P            0,0 mV   12,34 mbar  Startfehler 3");
    EXPECT_EQ(lines.back(), "NO2        101,0 mV      17 ppm   Fehler 3");
}

// A mask shorter than the nine sensors leaves the rest unfitted, and a bare
// temperature is the temperature.
TEST(DeviceInfoReportTest, AShortSensorMaskAndABareTemperatureRead) {
    TFixedReplies Fixed;
    Fixed.Replies["R158"] = "21.5";
    Fixed.Replies["R152"] = "   101.0   202.0" + std::string(48, '0');
    // Only index 2, O2, is fitted; the six places left out must lead to no question, which the
    // count of one "R161" below proves.
    Fixed.Replies["R166"] = "001";
    Fixed.Replies["R161 2"] = "    20.9   0   0";
    const TDeviceInfoReport Report = BuildDeviceInfoReport(Fixed.Inputs());
    EXPECT_TRUE(Report.Complete);
    EXPECT_EQ(std::count_if(Fixed.Asked.begin(), Fixed.Asked.end(),
                            [](const std::string& c) { return c.rfind("R161", 0) == 0; }),
              1);
    const std::vector<std::string>& lines = Report.Lines;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "TK          21,5 \xB0" "C"), lines.end());
    EXPECT_EQ(lines.back().substr(0, 10), "O2        ");
}

// A reply that is missing or not in its command's shape ends the questions;
// what came before is shown, everything after stays empty (no "Nein", no
// "0 %" that would read as the instrument's value), and the report and its
// printout say it is incomplete.
TEST(DeviceInfoReportTest, AMissingOrGarbledReplyLeavesTheRestEmptyAndSaysSo) {
    // The replies fail in different ways: none at all, ten digits instead of twelve, a letter
    // inside a number, a line feed in place of the last digit, and one voltage field instead of
    // eight. The one with the line feed has the full 20 characters, so a check of the length alone
    // would let it through.
    struct TCase {
        const char* Command;
        std::optional<std::string> Reply;
    } Cases[] = {{"R148", std::nullopt},
                 {"R148", "2612120830"},
                 {"R125", "1x0110211  301001010"},
                 {"R125", std::string("100110211  30100101\n")},
                 {"R152", "   101.0"}};
    for (const TCase& C : Cases) {
        TFixedReplies Fixed;
        Fixed.Replies[C.Command] = C.Reply;
        const TDeviceInfoReport Report = BuildDeviceInfoReport(Fixed.Inputs());
        const std::vector<std::string>& lines = Report.Lines;
        EXPECT_FALSE(Report.Complete) << C.Command;
        // The failing command is the last one recorded, so nothing was asked after it.
        EXPECT_EQ(Fixed.Asked.back(), C.Command);
        EXPECT_EQ(lines.back(), DeviceInfoIncompleteText);
        EXPECT_TRUE(HasLine(lines, "Seriennummer        00012345"));
        // "R152" comes after the settings and the temperature, so in that case those lines rightly
        // carry values and are not expected to be bare labels.
        if (std::string(C.Command) != "R152") {
            EXPECT_TRUE(HasLine(lines, "Tastenton           ")) << C.Command;
            EXPECT_TRUE(HasLine(lines, "Backlight           ")) << C.Command;
            EXPECT_TRUE(HasLine(lines, "TK        ")) << C.Command;
        }
        EXPECT_FALSE(HasLine(lines, "Tastenton           Nein")) << C.Command;
        const std::vector<std::string> Print = DeviceInfoPrintLines(lines, Report.Complete);
        // The note follows the title and the font line, ahead of the first report line.
        EXPECT_EQ(Print[2], std::string("T+") + DeviceInfoIncompleteText);
    }
}

TEST(DeviceInfoReportTest, PrintLinesWrapEveryMemoLine) {
    std::vector<std::string> memo;
    for (int I = 0; I < 30; ++I) memo.push_back("Zeile " + std::to_string(I));
    const std::vector<std::string> Print = DeviceInfoPrintLines(memo);
    // Title and font, then two commands for each of the 30 lines: 62 in all, the last at index 61.
    // The default for Complete is true, so no note is counted.
    ASSERT_EQ(Print.size(), 2u + 30u * 2u);
    EXPECT_EQ(Print[0], "TIQL730 Ger\xE4teinfo");
    EXPECT_EQ(Print[1], "ZE010   Courier New");
    EXPECT_EQ(Print[2], "T+Zeile 0");
    EXPECT_EQ(Print[3], "NL");
    EXPECT_EQ(Print[61], "NL");
}

class DeviceInfoTest : public PumpingWindowTest {
protected:
    void SetUp() override {
        PumpingWindowTest::SetUp();
        // The PC's clock is fixed at 08:31:05 while the instrument's reads 08:30:00, so a report
        // that mixed up the two times would not match.
        context_.Now = [] { return *TryEncodeDateTime({2026, 12, 12}, {8, 31, 5, 0}); };
        form_ = std::make_unique<TFormInfo>(context_);
        // The window keeps only a pointer; printer_ is declared before form_ and so is destroyed
        // after it.
        form_->Printer = &printer_;
    }
    void TearDown() override {
        // The window goes first, while the fixture that holds its context still stands.
        form_.reset();
        PumpingWindowTest::TearDown();
    }
    TRecordingPrintProducer printer_;
    std::unique_ptr<TFormInfo> form_;
};

TEST_F(DeviceInfoTest, ReportShowsTheInstrumentsValues) {
    form_->BtRefreshClick();
    const std::vector<std::string> Expected = {
        "Ger\xE4teinformationen QL730, aufgenommen 12.12.2026 08:31:05",
        "",
        "Ger\xE4t               QL730 / Standard",
        "Seriennummer        00012345",
        "Software Version    V1.40",
        "Hersteller          Vostral Messtechnik",
        "",
        "Ger\xE4teuhr           12.12.2026 08:30:00",
        "",
        "Ger\xE4teeinstellungen ",
        "Backlight           100 %",
        "Tastenton           Ja",
        "Drucker             HP",
        "P-D\xE4mpfung          Hoch",
        "Eingabe             Ja",
        "Zugmessung          Ja",
        "Brennwertber.       Nein",
        "Bezug O2            3,0%",
        "NOx-Faktor          1,00",
        "mg-Anzeige          mg/Nm3",
        "",
        "Sensorenbericht :",
        "TK          21,5 \xB0"
        "C",
        "TVL        730,0 mV     0,0 \xB0"
        "C     OK",
        "TG         840,0 mV    10,0 \xB0"
        "C     OK",
        "O2         620,0 mV    20,0 V%     OK",
        "CO         210,0 mV      30 ppm    OK",
        "COb       1510,0 mV      40 -      OK",
        "NO         440,0 mV      50 ppm    OK",
        "P          330,0 mV   60,00 mbar   OK",
        "SO2       1234,5 mV      70 ppm    OK",
        "NO2       1234,5 mV      80 ppm    OK",
    };
    EXPECT_EQ(form_->MemoLines(), Expected);
    // Ten fixed questions, "R001" to "R166", and one "R161" for each of the nine sensors.
    EXPECT_EQ(Commands().size(), 10u + 9u);
    EXPECT_FALSE(link_->TransferActive());
    EXPECT_TRUE(form_->isEnabled());
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(DeviceInfoTest, ALinkErrorLeftByAnEarlierTransferDoesNotBlankTheReport) {
    // The unanswered command leaves the link in error even after its transfer has ended, which the
    // assertion on LinkError confirms before the window reads.
    LeaveUnanswered("R999");
    ASSERT_TRUE(link_->BeginTransfer("Other", 0));
    ASSERT_TRUE(link_->SendCommand("R999"));
    link_->EndTransfer();
    ASSERT_TRUE(link_->LinkError());
    // From here the instrument answers again, so only the leftover error could still keep the
    // serial number out of the report.
    AnswerAll();
    form_->BtRefreshClick();
    EXPECT_EQ(form_->MemoLines()[3], "Seriennummer        00012345");
}

TEST_F(DeviceInfoTest, RefusedWhileAnotherTransferRunsAndNotClosedDuringItsOwn) {
    ASSERT_TRUE(link_->BeginTransfer("Fuel", 0));
    form_->BtRefreshClick();
    link_->EndTransfer();
    // The refused press must not have sent a single command into the other transfer.
    EXPECT_TRUE(Commands().empty());

    int Attempts = 0;
    bool closed = true;
    DuringWait = [&] {
        // Acts once, and only when the window's own transfer is running. The count goes up before
        // the close and the second press, so a wait inside either of them cannot enter this part
        // again.
        if (Attempts > 0 || !link_->TransferActive()) return;
        ++Attempts;
        closed = form_->close();
        form_->BtRefreshClick();  // a second press meanwhile: refused
    };
    form_->show();
    form_->BtRefreshClick();
    DuringWait = nullptr;
    EXPECT_EQ(Attempts, 1);
    EXPECT_FALSE(closed);
    // Exactly one report's worth, 10 + 9; a second press that got through would have added to it.
    EXPECT_EQ(Commands().size(), 19u);
    // With the exchange over the same window closes, so the refusal above came from the running
    // read.
    EXPECT_TRUE(form_->close());
}

TEST_F(DeviceInfoTest, PrintingHandsTheEditedMemoToTheReportOutput) {
    // No read has taken place, so Complete_ still has its initial true and the expected lines hold
    // no note. The umlaut checks the way back from the memo's Unicode to the single CP1252 byte
    // 0xC4.
    form_->Memo->setPlainText(QStringLiteral("Erste Zeile\n\u00C4nderung"));
    form_->BtDruckenClick();
    EXPECT_EQ(printer_.clear_count, 1);
    EXPECT_EQ(printer_.finish_count, 1);
    EXPECT_EQ(printer_.lines,
              (std::vector<std::string>{"TIQL730 Ger\xE4teinfo", "ZE010   Courier New",
                                        "T+Erste Zeile", "NL", "T+\xC4nderung", "NL"}));
}

}  // namespace
