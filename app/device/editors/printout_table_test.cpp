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
        sim_.WithInstrument([](TQl730Instrument& ql) {
            for (int page = 0; page < 8; ++page)
                for (int k = 0; k < 8; ++k) ql.State().Printout[page][k] = (page * 8 + k) % 46;
        });
        form_ = std::make_unique<TFormPrinter>(context_);
    }
    void TearDown() override {
        form_.reset();
        EditorTest::TearDown();
    }
    void PressKey(int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(form_->ListBoxPrint, &press);
    }
    std::string PrintLine(int row) const {
        return QStringToCp1252(form_->ListBoxPrint->item(row)->text());
    }
    std::unique_ptr<TFormPrinter> form_;
};

TEST(PrintoutCommands, PagesOfEightAndALastPageOfSix) {
    std::array<int32_t, PrintoutEntryCount> entries{};
    entries.fill(255);
    entries[56] = 1;
    EXPECT_EQ(PrintoutReadCommand(7), "R132 7");
    const std::string last = PrintoutWriteCommand(7, entries);
    EXPECT_EQ(last.size(), 30u);
    EXPECT_EQ(last, "W132 7   1 255 255 255 255 255");
    EXPECT_EQ(PrintoutWriteCommand(0, entries).size(), 38u);
    EXPECT_EQ(PrintoutConfirmCommand(), "W13364017");
}

TEST_F(PrintoutTable, ReadShowsTheInstrumentsTable) {
    form_->ReadFromDevice();
    for (size_t i = 0; i < PrintoutEntryCount; ++i)
        EXPECT_EQ(form_->Entries[i], static_cast<int32_t>(i % 46)) << i;
    EXPECT_EQ(PrintLine(5), "005  NO          0 ppm");
    EXPECT_EQ(form_->ListBoxObjects->count(), 47);
    EXPECT_EQ(form_->ListBoxObjects->currentRow(), 0);
    EXPECT_EQ(Commands().back(), "R132 7");
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(form_->isEnabled());
}

TEST_F(PrintoutTable, ShortReplyOfTheLastPageReadsZeros) {
    sim_.WithInstrument(
        [](TQl730Instrument& ql) { ql.State().Printout[7] = {1, 2, 0, 0, 0, 0, 0, 0}; });
    form_->ReadFromDevice();
    EXPECT_EQ(form_->Entries[56], 1);
    EXPECT_EQ(form_->Entries[57], 2);
    EXPECT_EQ(form_->Entries[61], 0);
}

// A healthy instrument may answer a page with fewer than eight fields; the
// last page needs only six (positions 56-61). Every such page reads, the
// positions it leaves out as 0, and the write stays possible.
TEST_F(PrintoutTable, EveryShortPageTheInstrumentMaySendReads) {
    for (size_t fields = 1; fields <= 8; ++fields) {
        SCOPED_TRACE(fields);
        sim_.WithInstrument([fields](TQl730Instrument& ql) {
            ql.State().Printout[7] = {255, 255, 255, 255, 255, 255, 0, 0};
            ql.State().PrintoutReplyFields[7] = fields;
            ql.State().Printout[3] = {24, 25, 26, 27, 28, 29, 30, 31};
            ql.State().PrintoutReplyFields[3] = fields;
        });
        form_->Entries.fill(77);
        form_->ReadFromDevice();
        EXPECT_TRUE(boxes_.empty());
        for (size_t k = 0; k < 8; ++k)
            EXPECT_EQ(form_->Entries[24 + k], k < fields ? static_cast<int32_t>(24 + k) : 0) << k;
        for (size_t k = 0; k < 6; ++k)
            EXPECT_EQ(form_->Entries[56 + k], k < fields ? 255 : 0) << k;
        EXPECT_TRUE(form_->BtSend->isEnabled());
    }
}

TEST_F(PrintoutTable, TheShortRepliesFixtureReadsWhole) {
    const char* root = std::getenv("VOSTRAL_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    const std::string fixture = std::string(root) + "/tests/sim/fixtures/short_replies.txt";
    sim_.WithInstrument([&fixture](TQl730Instrument& ql) {
        EXPECT_EQ(ql.LoadFixtureFile(fixture), std::nullopt);
    });
    form_->ReadFromDevice();
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(form_->Entries[24], 24);
    EXPECT_EQ(form_->Entries[26], 0);
    for (size_t i = 56; i < PrintoutEntryCount; ++i) EXPECT_EQ(form_->Entries[i], 255) << i;
    EXPECT_EQ(PrintLine(61), ".");
}

TEST_F(PrintoutTable, EditThenWriteLeavesTheNewTableInTheInstrument) {
    form_->ReadFromDevice();
    form_->ListBoxPrint->setCurrentRow(0);
    PressKey(Qt::Key_Insert);
    EXPECT_EQ(form_->Entries[0], 123);
    EXPECT_EQ(form_->Entries[1], 0);
    EXPECT_EQ(form_->Entries[61], 14);  // old 60; old 61 dropped
    EXPECT_EQ(PrintLine(0), "123  Leer             ");
    form_->ListBoxPrint->setCurrentRow(61);
    PressKey(Qt::Key_Delete);
    EXPECT_EQ(form_->Entries[61], 255);
    EXPECT_EQ(PrintLine(61), ".");
    form_->ListBoxPrint->setCurrentRow(2);
    form_->ListBoxObjectsDblClick(46);  // code 123
    EXPECT_EQ(form_->Entries[2], 123);
    EXPECT_EQ(form_->ListBoxPrint->currentRow(), 3);

    form_->WriteToDevice();
    const TQl730State state = SimState();
    EXPECT_TRUE(state.PrintoutCommitted);
    EXPECT_EQ(Commands().back(), "W13364017");
    for (size_t i = 0; i < PrintoutEntryCount; ++i)
        EXPECT_EQ(state.Printout[i / 8][i % 8], form_->Entries[i]) << i;
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(PrintoutTable, TimeOutInTheMiddleOfTheReadKeepsTheTable) {
    form_->Entries.fill(9);
    LeaveUnanswered("R132 4");
    form_->ReadFromDevice();
    for (int32_t code : form_->Entries) EXPECT_EQ(code, 9);
    EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', "Timeout"}}));  // one message
    EXPECT_FALSE(WasSent("R132 5"));
    EXPECT_FALSE(link_->TransferActive());
}

TEST_F(PrintoutTable, TimeOutInTheMiddleOfTheWriteCommitsNothing) {
    form_->Entries.fill(3);
    form_->TableTaken();
    LeaveUnanswered(PrintoutWriteCommand(2, form_->Entries));
    form_->WriteToDevice();
    EXPECT_FALSE(WasSent("W13364017"));
    EXPECT_FALSE(SimState().PrintoutCommitted);
    EXPECT_EQ(SimState().Printout[0][1], 1);
    EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', "Timeout"}}));  // one message
}

TEST_F(PrintoutTable, ReadAndWriteRefuseWhileAnotherTransferRuns) {
    ExpectRefusedWhileBusy(*form_);
}

TEST_F(PrintoutTable, FileRoundTripAndRefusedFiles) {
    for (size_t i = 0; i < PrintoutEntryCount; ++i)
        form_->Entries[i] = static_cast<int32_t>(255 - i);
    const std::string path = Path("table.ptb");
    form_->SaveToFile(path);
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(bytes.substr(0, 10), "255\r\n254\r\n");
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 62);
    const auto saved = form_->Entries;
    TFormPrinter other(context_);
    other.LoadFromFile(path);
    EXPECT_EQ(other.Entries, saved);

    std::vector<std::string> lines(62, "7");
    std::vector<std::string> garbled = lines;
    garbled[3] = "100000";
    WriteFile(Path("garbled.ptb"), CrLfLines(garbled));
    WriteFile(Path("binary.ptb"), std::string("1\0\r\n", 4));
    for (const char* name : {"garbled.ptb", "binary.ptb", "missing.ptb"}) {
        boxes_.clear();
        other.LoadFromFile(Path(name));
        EXPECT_EQ(other.Entries, saved) << name;
        EXPECT_EQ(boxes_, (std::vector<TBox>{{'E', "Fehler"}})) << name;
    }
}

// Missing entries become 0, and a line that is no number ("abc") loads as 0.
TEST_F(PrintoutTable, ShortFileWithLettersLoadsZeroForTheRest) {
    WriteFile(Path("short.ptb"), CrLfLines({"1", "2", "abc", "4", "5"}));
    form_->LoadFromFile(Path("short.ptb"));
    std::array<int32_t, PrintoutEntryCount> expected{};
    expected[0] = 1;
    expected[1] = 2;
    expected[3] = 4;
    expected[4] = 5;
    EXPECT_EQ(form_->Entries, expected);
    EXPECT_TRUE(boxes_.empty());
}

// Free positions may come as any value above 254; a table read from the
// instrument is saved and loads back as it was.
TEST_F(PrintoutTable, CodesReadFromTheInstrumentSurviveTheFileRoundTrip) {
    sim_.WithInstrument([](TQl730Instrument& ql) {
        ql.State().Printout[7] = {999, 9999, -1, 300, 255, 254, 0, 0};
    });
    form_->ReadFromDevice();
    ASSERT_EQ(form_->Entries[56], 999);
    ASSERT_EQ(form_->Entries[58], -1);
    const std::string path = Path("instrument.ptb");
    form_->SaveToFile(path);
    TFormPrinter other(context_);
    other.LoadFromFile(path);
    EXPECT_EQ(other.Entries, form_->Entries);
    EXPECT_EQ(QStringToCp1252(other.ListBoxPrint->item(56)->text()), ".");
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(PrintoutTable, OneInstanceThatTheFileMenuFinds) {
    QMdiArea area;
    TFormPrinter* first = ShowPrintoutTable(&area, context_, true);
    EXPECT_EQ(ShowPrintoutTable(&area, context_, false), first);
    EXPECT_EQ(first->Entries[5], 5);
    QWidget* child = area.currentSubWindow()->widget();
    EXPECT_STREQ(child->metaObject()->className(), "TFormPrinter");
    EXPECT_NE(dynamic_cast<TTableFileWindow*>(child), nullptr);
    delete first;
}

TEST_F(PrintoutTable, PreviewAndObjectListShareTheWidth) {
    form_->show();
    form_->resize(600, 400);
    EXPECT_EQ(form_->sPanel1->width(), 300);
    form_->resize(501, 400);
    EXPECT_EQ(form_->sPanel1->width(), 250);
}

}  // namespace
