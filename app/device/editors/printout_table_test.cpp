/*
 * Runs the printout editor against a simulated instrument and checks the table on both sides of
 * the link. The fixture fills the instrument with a known pattern, and the tests then read, edit,
 * write, save and load through the form's public methods and compare Entries, the displayed lines,
 * the commands sent and the message boxes. Failure cases leave one command unanswered or damage a
 * file, and expect the table to stay as it was with a single message. The command texts are
 * checked separately, without a form or an instrument.
 */
#include "app/device/editors/printout_table.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QMdiArea>
#include <cstdlib>
#include <string>

#include "app/device/testing/editor_test_support.h"
#include "app/device/valuelines/value_names.h"

namespace {

class PrintoutTable : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        SelectValueNameTable(true);
        sim_.WithInstrument([](TQl730Instrument& Ql) {
            // Position N holds N % 46, so the codes start again at 0 from position 46 on. The
            // simulator keeps eight full pages, 64 places, of which the editor uses 62.
            for (int Page = 0; Page < 8; ++Page)
                for (int K = 0; K < 8; ++K) Ql.State().Printout[Page][K] = (Page * 8 + K) % 46;
        });
        form_ = std::make_unique<TFormPrinter>(context_);
    }
    void TearDown() override {
        // The form was built on the fixture's context, so it has to go before the base class takes
        // that down.
        form_.reset();
        EditorTest::TearDown();
    }
    void PressKey(int Key) {
        QKeyEvent Press(QEvent::KeyPress, Key, Qt::NoModifier);
        // The key is sent to the list, not to the form, so these tests also cover the key preview
        // that hands it to FormKeyDown.
        QCoreApplication::sendEvent(form_->ListBoxPrint, &Press);
    }
    std::string PrintLine(int Row) const {
        return QStringToCp1252(form_->ListBoxPrint->item(Row)->text());
    }
    std::unique_ptr<TFormPrinter> form_;
};

TEST(PrintoutCommands, PagesOfEightAndALastPageOfSix) {
    std::array<int32_t, PrintoutEntryCount> entries{};
    entries.fill(255);
    // Position 56 is the first of page 7, so its code shows up directly after the command, padded
    // to four columns.
    entries[56] = 1;
    EXPECT_EQ(PrintoutReadCommand(7), "R132 7");
    const std::string Last = PrintoutWriteCommand(7, entries);
    EXPECT_EQ(Last.size(), 30u);
    EXPECT_EQ(Last, "W132 7   1 255 255 255 255 255");
    EXPECT_EQ(PrintoutWriteCommand(0, entries).size(), 38u);
    EXPECT_EQ(PrintoutConfirmCommand(), "W13364017");
}

TEST_F(PrintoutTable, ReadShowsTheInstrumentsTable) {
    form_->ReadFromDevice();
    for (size_t I = 0; I < PrintoutEntryCount; ++I)
        EXPECT_EQ(form_->Entries[I], static_cast<int32_t>(I % 46)) << I;
    EXPECT_EQ(PrintLine(5), "005  NO          0 ppm");
    // 46 value lines, codes 0 to 45, and one more in row 46, which carries code 123.
    EXPECT_EQ(form_->ListBoxObjects->count(), 47);
    EXPECT_EQ(form_->ListBoxObjects->currentRow(), 0);
    EXPECT_EQ(Commands().back(), "R132 7");
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(form_->isEnabled());
}

TEST_F(PrintoutTable, ShortReplyOfTheLastPageReadsZeros) {
    sim_.WithInstrument(
        [](TQl730Instrument& Ql) { Ql.State().Printout[7] = {1, 2, 0, 0, 0, 0, 0, 0}; });
    form_->ReadFromDevice();
    EXPECT_EQ(form_->Entries[56], 1);
    EXPECT_EQ(form_->Entries[57], 2);
    EXPECT_EQ(form_->Entries[61], 0);
}

// A healthy instrument may answer a page with fewer than eight fields; the
// last page needs only six (positions 56-61). Every such page reads, the
// positions it leaves out as 0, and the write stays possible.
TEST_F(PrintoutTable, EveryShortPageTheInstrumentMaySendReads) {
    for (size_t Fields = 1; Fields <= 8; ++Fields) {
        SCOPED_TRACE(Fields);
        sim_.WithInstrument([Fields](TQl730Instrument& Ql) {
            Ql.State().Printout[7] = {255, 255, 255, 255, 255, 255, 0, 0};
            Ql.State().PrintoutReplyFields[7] = Fields;
            Ql.State().Printout[3] = {24, 25, 26, 27, 28, 29, 30, 31};
            Ql.State().PrintoutReplyFields[3] = Fields;
        });
        // 77 occurs in neither page, so a 0 found afterwards must come from the read and not from
        // what the table held before.
        form_->Entries.fill(77);
        form_->ReadFromDevice();
        EXPECT_TRUE(boxes_.empty());
        for (size_t K = 0; K < 8; ++K)
            EXPECT_EQ(form_->Entries[24 + K], K < Fields ? static_cast<int32_t>(24 + K) : 0) << K;
        // Only six positions of the last page exist. With Fields at 7 or 8 the surplus fields are
        // dropped, and with 2 the positions 58 to 61 become 0.
        for (size_t K = 0; K < 6; ++K)
            EXPECT_EQ(form_->Entries[56 + K], K < Fields ? 255 : 0) << K;
        EXPECT_TRUE(form_->BtSend->isEnabled());
    }
}

TEST_F(PrintoutTable, TheShortRepliesFixtureReadsWhole) {
    const char* Root = std::getenv("VOSTRAL_SOURCE_DIR");
    // The test depends on this environment variable and stops here without it, before a null
    // pointer would go into std::string.
    ASSERT_NE(Root, nullptr);
    const std::string Fixture = std::string(Root) + "/tests/sim/fixtures/short_replies.txt";
    sim_.WithInstrument([&Fixture](TQl730Instrument& Ql) {
        EXPECT_EQ(Ql.LoadFixtureFile(Fixture), std::nullopt);
    });
    form_->ReadFromDevice();
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(form_->Entries[24], 24);
    EXPECT_EQ(form_->Entries[26], 0);
    for (size_t I = 56; I < PrintoutEntryCount; ++I) EXPECT_EQ(form_->Entries[I], 255) << I;
    EXPECT_EQ(PrintLine(61), ".");
}

TEST_F(PrintoutTable, EditThenWriteLeavesTheNewTableInTheInstrument) {
    form_->ReadFromDevice();
    form_->ListBoxPrint->setCurrentRow(0);
    PressKey(Qt::Key_Insert);
    EXPECT_EQ(form_->Entries[0], 123);
    EXPECT_EQ(form_->Entries[1], 0);
    // Position 60 held 60 % 46 = 14 and moved to 61, while the 15 that stood there fell out.
    EXPECT_EQ(form_->Entries[61], 14);  // old 60; old 61 dropped
    EXPECT_EQ(PrintLine(0), "123  Leer             ");
    // Delete on the last row has nothing to move up, so this covers the edge where only the free
    // code is set.
    form_->ListBoxPrint->setCurrentRow(61);
    PressKey(Qt::Key_Delete);
    EXPECT_EQ(form_->Entries[61], 255);
    EXPECT_EQ(PrintLine(61), ".");
    form_->ListBoxPrint->setCurrentRow(2);
    form_->ListBoxObjectsDblClick(46);  // code 123
    EXPECT_EQ(form_->Entries[2], 123);
    // The double click went to row 2 and moved the selection on, ready for the next one.
    EXPECT_EQ(form_->ListBoxPrint->currentRow(), 3);

    form_->WriteToDevice();
    const TQl730State state = SimState();
    EXPECT_TRUE(state.PrintoutCommitted);
    EXPECT_EQ(Commands().back(), "W13364017");
    for (size_t I = 0; I < PrintoutEntryCount; ++I)
        EXPECT_EQ(state.Printout[I / 8][I % 8], form_->Entries[I]) << I;
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(PrintoutTable, TimeOutInTheMiddleOfTheReadKeepsTheTable) {
    // 9 differs from what the simulator would send for nearly every position, so pages 0 to 3,
    // which do arrive, would show if they were taken over.
    form_->Entries.fill(9);
    LeaveUnanswered("R132 4");
    form_->ReadFromDevice();
    for (int32_t Code : form_->Entries) EXPECT_EQ(Code, 9);
    EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', "Timeout"}}));  // one message
    EXPECT_FALSE(WasSent("R132 5"));
    EXPECT_FALSE(link_->TransferActive());
}

TEST_F(PrintoutTable, TimeOutInTheMiddleOfTheWriteCommitsNothing) {
    form_->Entries.fill(3);
    // No read has taken place in this test, so the table is marked as taken by hand before the
    // write.
    form_->TableTaken();
    LeaveUnanswered(PrintoutWriteCommand(2, form_->Entries));
    form_->WriteToDevice();
    EXPECT_FALSE(WasSent("W13364017"));
    EXPECT_FALSE(SimState().PrintoutCommitted);
    // Pages 0 and 1 were answered, yet the instrument still has 1 from SetUp here and not the 3
    // that was sent, since the confirmation did not follow.
    EXPECT_EQ(SimState().Printout[0][1], 1);
    EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', "Timeout"}}));  // one message
}

TEST_F(PrintoutTable, ReadAndWriteRefuseWhileAnotherTransferRuns) {
    ExpectRefusedWhileBusy(*form_);
}

TEST_F(PrintoutTable, FileRoundTripAndRefusedFiles) {
    for (size_t I = 0; I < PrintoutEntryCount; ++I)
        form_->Entries[I] = static_cast<int32_t>(255 - I);
    const std::string path = Path("table.ptb");
    form_->SaveToFile(path);
    const std::string Bytes = ReadFile(path);
    EXPECT_EQ(Bytes.substr(0, 10), "255\r\n254\r\n");
    EXPECT_EQ(std::count(Bytes.begin(), Bytes.end(), '\n'), 62);
    const auto Saved = form_->Entries;
    TFormPrinter Other(context_);
    Other.LoadFromFile(path);
    EXPECT_EQ(Other.Entries, Saved);

    std::vector<std::string> Lines(62, "7");
    std::vector<std::string> Garbled = Lines;
    // This is a proper number, but too large for a code, so the whole file is refused although the
    // other 61 lines are good.
    Garbled[3] = "100000";
    WriteFile(Path("garbled.ptb"), CrLfLines(Garbled));
    // The explicit length keeps the zero byte in the string. Built from the literal alone, it
    // would end after "1".
    WriteFile(Path("binary.ptb"), std::string("1\0\r\n", 4));
    // A line that is no number: a damaged or foreign file, not a free 0.
    WriteFile(Path("letters.ptb"), CrLfLines({"1", "2", "abc", "4", "5"}));
    for (const char* Name : {"garbled.ptb", "binary.ptb", "letters.ptb", "missing.ptb"}) {
        boxes_.clear();
        Other.LoadFromFile(Path(Name));
        EXPECT_EQ(Other.Entries, Saved) << Name;
        EXPECT_EQ(boxes_, (std::vector<TBox>{{'E', "Fehler"}})) << Name;
    }
}

// Missing entries, and blank lines, become 0.
TEST_F(PrintoutTable, ShortFileLoadsZeroForTheRest) {
    WriteFile(Path("short.ptb"), CrLfLines({"1", "2", "", "4", "5"}));
    form_->LoadFromFile(Path("short.ptb"));
    std::array<int32_t, PrintoutEntryCount> Expected{};
    Expected[0] = 1;
    Expected[1] = 2;
    Expected[3] = 4;
    Expected[4] = 5;
    EXPECT_EQ(form_->Entries, Expected);
    EXPECT_TRUE(boxes_.empty());
}

// Free positions may come as any value above 254; a table read from the
// instrument is saved and loads back as it was.
TEST_F(PrintoutTable, CodesReadFromTheInstrumentSurviveTheFileRoundTrip) {
    sim_.WithInstrument([](TQl730Instrument& Ql) {
        // The last two values lie beyond position 61 and are not read. The other six must come
        // back unchanged: neither 9999 nor -1 may be turned into 255 on the way.
        Ql.State().Printout[7] = {999, 9999, -1, 300, 255, 254, 0, 0};
    });
    form_->ReadFromDevice();
    ASSERT_EQ(form_->Entries[56], 999);
    ASSERT_EQ(form_->Entries[58], -1);
    const std::string path = Path("instrument.ptb");
    form_->SaveToFile(path);
    TFormPrinter Other(context_);
    Other.LoadFromFile(path);
    EXPECT_EQ(Other.Entries, form_->Entries);
    EXPECT_EQ(QStringToCp1252(Other.ListBoxPrint->item(56)->text()), ".");
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(PrintoutTable, OneInstanceThatTheFileMenuFinds) {
    QMdiArea Area;
    TFormPrinter* First = ShowPrintoutTable(&Area, context_, true);
    // The second call passes false and must return the same window without reading again.
    EXPECT_EQ(ShowPrintoutTable(&Area, context_, false), First);
    EXPECT_EQ(First->Entries[5], 5);
    QWidget* Child = Area.currentSubWindow()->widget();
    EXPECT_STREQ(Child->metaObject()->className(), "TFormPrinter");
    EXPECT_NE(dynamic_cast<TTableFileWindow*>(Child), nullptr);
    delete First;
}

TEST_F(PrintoutTable, PreviewAndObjectListShareTheWidth) {
    // Qt holds back resize events of a hidden widget until it is shown, so without this call the
    // panel would not follow the new size.
    form_->show();
    form_->resize(600, 400);
    EXPECT_EQ(form_->sPanel1->width(), 300);
    // An odd width is halved with integer division, 501 / 2 = 250, and the spare pixel goes to the
    // object list.
    form_->resize(501, 400);
    EXPECT_EQ(form_->sPanel1->width(), 250);
}

}  // namespace
