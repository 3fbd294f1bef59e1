/*
 * Drives the display editor against a simulated instrument and checks the commands sent, the code
 * table, the list texts and the recorded message boxes. The fixture puts sample screens into the
 * simulator and builds a fresh window for each of its tests; most tests then read, edit through
 * the list and keys, and write or save. Failure cases silence one command or hand in a bad file,
 * and expect the table to stay as it was. The expected numbers come from the sample screens, so a
 * change to those samples changes many checks here.
 */
#include "app/device/editors/display_config.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMdiArea>

#include "app/device/testing/editor_test_support.h"
#include "app/device/valuelines/value_names.h"

namespace {

class DisplayConfig : public EditorTest {
protected:
    // The base set-up comes first because it creates the link and the context. The name table is
    // selected before the window is built, since the constructor fills the pick list from it.
    void SetUp() override {
        EditorTest::SetUp();
        SelectValueNameTable(true);
        PutSampleScreens();
        form_ = std::make_unique<TFormdisplay>(context_);
    }
    void TearDown() override {
        // The window is destroyed before the base class closes the link that the window reaches
        // through its context.
        form_.reset();
        EditorTest::TearDown();
    }
    std::array<int32_t, 5> Screen(int S) const {
        std::array<int32_t, 5> Codes{};
        std::copy_n(form_->Lines.begin() + S * 5, 5, Codes.begin());
        return Codes;
    }
    void PressKey(int Key) {
        QKeyEvent Press(QEvent::KeyPress, Key, Qt::NoModifier);
        // Sent to the list, where the focus would be, so the key has to arrive at FormKeyDown
        // through the window's key preview. sendEvent delivers at once, so a test can check right
        // after it.
        QCoreApplication::sendEvent(form_->ListBoxScreen, &Press);
    }
    std::unique_ptr<TFormdisplay> form_;
};

TEST(DisplayCommands, TextsAsTheInstrumentReadsThem) {
    EXPECT_EQ(DisplayReadCommand(3), "R136 3");
    EXPECT_EQ(DisplayWriteCommand(0, {0, 2, 3, 255, 255}), "W136 0   0   2   3 255 255");
    EXPECT_EQ(DisplayConfirmCommand(), "W13748205");
    // Eight columns hold only two fields, so the other three codes read 0.
    EXPECT_EQ(DisplayScreenCodes("   0   2"), (std::array<int32_t, 5>{0, 2, 0, 0, 0}));
    // The fourth field holds no number and reads 0, while the negative one keeps its sign.
    EXPECT_EQ(DisplayScreenCodes(" 122 123 255  xx  -1"),
              (std::array<int32_t, 5>{122, 123, 255, 0, -1}));
}

TEST_F(DisplayConfig, ReadShowsTheInstrumentsScreensAfterServiceMode) {
    form_->ReadFromDevice();
    EXPECT_EQ(Screen(0), (std::array<int32_t, 5>{0, 2, 3, 255, 255}));
    EXPECT_EQ(Screen(3), (std::array<int32_t, 5>{122, 123, 255, 255, 255}));
    // Position 20 is the first one after the four screens of five lines. The read leaves it free.
    EXPECT_EQ(form_->Lines[20], 255);
    const auto commands = Commands();
    // One service command and four screen reads.
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[0], "KALIBRA591");
    EXPECT_EQ(commands[4], "R136 3");
    EXPECT_EQ(form_->ListBoxScreen->item(0)->text().toStdString(), "0  T-VL      0.0 \u00B0C ");
    EXPECT_EQ(form_->ListBoxScreen->item(3)->text(), QStringLiteral("."));
    EXPECT_TRUE(boxes_.empty());
    EXPECT_FALSE(link_->TransferActive());
    EXPECT_TRUE(form_->isEnabled());
}

// A screen answered with only its first fields reads, the lines it leaves
// out as 0, for every length the reply may have.
TEST_F(DisplayConfig, EveryShortScreenTheInstrumentMaySendReads) {
    for (size_t Fields = 1; Fields <= 5; ++Fields) {
        SCOPED_TRACE(Fields);
        // Shortens the reply of screen 1 only, which is why screen 0 is checked in full below.
        // With two fields the expected codes are 5, 6, 0, 0, 0.
        sim_.WithInstrument([Fields](TQl730Instrument& Ql) { Ql.State().ScreenReplyFields[1] = Fields; });
        form_->ReadFromDevice();
        EXPECT_TRUE(boxes_.empty());
        const std::array<int32_t, 5> Full{5, 6, 11, 13, 14};
        std::array<int32_t, 5> Expected{};
        std::copy_n(Full.begin(), Fields, Expected.begin());
        EXPECT_EQ(Screen(1), Expected);
        EXPECT_EQ(Screen(0), (std::array<int32_t, 5>{0, 2, 3, 255, 255}));
    }
}

TEST_F(DisplayConfig, EditThenWriteLeavesTheNewScreensInTheInstrument) {
    form_->ReadFromDevice();
    form_->ListBoxScreen->setCurrentRow(1);
    PressKey(Qt::Key_Insert);
    EXPECT_EQ(Screen(0), (std::array<int32_t, 5>{0, 254, 2, 3, 255}));
    EXPECT_EQ(form_->ListBoxScreen->item(1)->text(), QStringLiteral("1  Leer             "));
    // The object line of code 5 (position 4) replaces the new line.
    form_->ListBoxScreen->setCurrentRow(1);
    form_->ListBoxObjectsDblClick(4);
    EXPECT_EQ(Screen(0), (std::array<int32_t, 5>{0, 5, 2, 3, 255}));
    EXPECT_EQ(form_->ListBoxScreen->currentRow(), 2);

    form_->WriteToDevice();
    const TQl730State state = SimState();
    EXPECT_TRUE(state.DisplayCommitted);
    EXPECT_EQ(state.Screens[0], (std::array<int, 5>{0, 5, 2, 3, 255}));
    // Screen 1 was not edited, yet it is written as well and has to come back with its old codes.
    EXPECT_EQ(state.Screens[1], (std::array<int, 5>{5, 6, 11, 13, 14}));
    EXPECT_EQ(Commands().back(), "W13748205");
    EXPECT_TRUE(WasSent("W136 0   0   5   2   3 255"));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(DisplayConfig, KeysAndPicksFollowTheScreenRules) {
    form_->ReadFromDevice();
    // Changing the tab emits the signal that sets CurrentScreen, so the keys below act on
    // positions 5 to 9.
    form_->sPageControl1->setCurrentIndex(1);
    EXPECT_EQ(form_->CurrentScreen, 1);
    form_->ListBoxScreen->setCurrentRow(0);
    PressKey(Qt::Key_Insert);  // line 4 occupied: nothing moves
    EXPECT_EQ(Screen(1), (std::array<int32_t, 5>{5, 6, 11, 13, 14}));
    form_->ListBoxScreen->setCurrentRow(4);
    PressKey(Qt::Key_Delete);
    EXPECT_EQ(Screen(1), (std::array<int32_t, 5>{5, 6, 11, 13, 255}));
    form_->ListBoxScreen->setCurrentRow(0);
    PressKey(Qt::Key_Delete);
    EXPECT_EQ(Screen(1), (std::array<int32_t, 5>{6, 11, 13, 255, 255}));

    // Row -1 removes the mark, so the double click has no target line and must bring the error box
    // instead of a change.
    form_->ListBoxScreen->setCurrentRow(-1);
    form_->ListBoxObjectsDblClick(0);
    EXPECT_EQ(Screen(1), (std::array<int32_t, 5>{6, 11, 13, 255, 255}));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], (TBox{'E',
                               "Bitte markieren Sie in dem Displaybild die Zeile,\r"
                               "an die der neue Anzeigewert erscheinen soll"}));
}

TEST_F(DisplayConfig, TimeOutInTheMiddleOfTheReadKeepsTheTable) {
    // A uniform value that differs from the sample codes, so a single position taken from the
    // broken read would show.
    form_->Lines.fill(17);
    const auto Before = form_->Lines;
    // The third of four reads: two good screens have already arrived when the exchange breaks, and
    // neither may reach the table.
    LeaveUnanswered("R136 2");
    form_->ReadFromDevice();
    EXPECT_EQ(form_->Lines, Before);
    EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', "Timeout"}}));  // one message
    EXPECT_FALSE(link_->TransferActive());
    EXPECT_TRUE(form_->isEnabled());
    EXPECT_FALSE(WasSent("R136 3"));
}

TEST_F(DisplayConfig, TimeOutInTheMiddleOfTheWriteCommitsNothing) {
    form_->ReadFromDevice();
    // Changes screen 0, whose command goes out before the one left unanswered.
    form_->Lines[0] = 45;
    // The text has to equal the command the editor builds for screen 1 from the sample codes, or
    // the simulator would answer it.
    LeaveUnanswered(DisplayWriteCommand(1, {5, 6, 11, 13, 14}));
    form_->WriteToDevice();
    const TQl730State state = SimState();
    EXPECT_FALSE(WasSent("W13748205"));
    // The simulator still holds the old codes, because the confirmation never came. The edit stays
    // in the window, so the write can be tried again.
    EXPECT_EQ(state.Screens[0], (std::array<int, 5>{0, 2, 3, 255, 255}));
    EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', "Timeout"}}));  // one message
    EXPECT_EQ(form_->Lines[0], 45);
}

TEST_F(DisplayConfig, ReadAndWriteRefuseWhileAnotherTransferRuns) {
    ExpectRefusedWhileBusy(*form_);
    // Still the free code from the constructor's reset, so the refused read changed nothing.
    EXPECT_EQ(form_->Lines[0], 255);
}

TEST_F(DisplayConfig, FileRoundTripKeepsAll64Positions) {
    const std::string path = Path("screens.dtb");
    form_->SaveToFile(path);
    // Saving needs no read before it: a fresh window writes 64 lines of 255.
    EXPECT_EQ(ReadFile(path), CrLfLines(std::vector<std::string>(64, "255")));
    // Each position holds its own index, so a lost or swapped line would be noticed.
    for (size_t I = 0; I < form_->Lines.size(); ++I) form_->Lines[I] = static_cast<int32_t>(I);
    form_->SaveToFile(path);
    const auto Saved = form_->Lines;
    TFormdisplay Other(context_);
    Other.LoadFromFile(path);
    EXPECT_EQ(Other.Lines, Saved);
    EXPECT_EQ(Other.ListBoxScreen->item(2)->text().toStdString(), "2  O2        0.0 V% ");
    EXPECT_TRUE(boxes_.empty());
}

// Whatever the instrument holds, including codes outside the value-line
// table and free marks other than 255, is saved and loads back as it was.
TEST_F(DisplayConfig, CodesReadFromTheInstrumentSurviveTheFileRoundTrip) {
    sim_.WithInstrument([](TQl730Instrument& Ql) {
        // Mixes a negative code, codes above 255 and 9999, the largest that fits four columns.
        Ql.State().Screens[2] = {999, -1, 300, 254, 9999};
    });
    form_->ReadFromDevice();
    ASSERT_EQ(Screen(2), (std::array<int32_t, 5>{999, -1, 300, 254, 9999}));
    // The last position belongs to no screen, so it is set by hand to cover the carried part with
    // the lowest value of four columns.
    form_->Lines[63] = -999;
    const std::string path = Path("instrument.dtb");
    form_->SaveToFile(path);
    TFormdisplay Other(context_);
    Other.LoadFromFile(path);
    EXPECT_EQ(Other.Lines, form_->Lines);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(DisplayConfig, GarbledFileChangesNothing) {
    std::vector<std::string> lines(64, "3");
    std::vector<std::string> Garbled = lines;
    Garbled[7] = "abc";
    std::vector<std::string> OutOfRange = lines;
    // A readable number, but too large; it has to be refused just like text. It stands at position
    // 20, outside the screens, so the carried lines are checked too.
    OutOfRange[20] = "100000";
    WriteFile(Path("garbled.dtb"), CrLfLines(Garbled));
    WriteFile(Path("range.dtb"), CrLfLines(OutOfRange));
    const auto Before = form_->Lines;
    // The third file is never written, so it covers a failed open.
    for (const char* Name : {"garbled.dtb", "range.dtb", "missing.dtb"}) {
        boxes_.clear();
        form_->LoadFromFile(Path(Name));
        EXPECT_EQ(form_->Lines, Before) << Name;
        EXPECT_EQ(boxes_, (std::vector<TBox>{{'E', "Fehler"}})) << Name;
    }
}

// A file with fewer lines loads its values and 0 into the rest.
TEST_F(DisplayConfig, ShortFileLoadsItsValuesAndZeroAfterThem) {
    // Six lines end inside the second screen, ten exactly at the end of it.
    for (size_t Count : {size_t{6}, size_t{10}}) {
        WriteFile(Path("short.dtb"), CrLfLines(std::vector<std::string>(Count, "3")));
        boxes_.clear();
        form_->LoadFromFile(Path("short.dtb"));
        for (size_t I = 0; I < DisplayLineCount; ++I)
            EXPECT_EQ(form_->Lines[I], I < Count ? 3 : 0) << Count << " lines, position " << I;
        EXPECT_TRUE(boxes_.empty()) << Count;
    }
}

TEST_F(DisplayConfig, OneInstanceInTheMdiAreaThatTheFileMenuFinds) {
    QMdiArea Area;
    TFormdisplay* First = ShowDisplayConfig(&Area, context_, false);
    // Marks the table so that the second call shows whether it reset the window it found.
    First->Lines[0] = 7;
    TFormdisplay* Second = ShowDisplayConfig(&Area, context_, true);
    EXPECT_EQ(First, Second);
    EXPECT_EQ(Area.subWindowList().size(), 1);
    EXPECT_EQ(Second->Lines[0], 0);  // reset, then read
    QWidget* Child = Area.currentSubWindow()->widget();
    EXPECT_STREQ(Child->metaObject()->className(), "TFormdisplay");
    EXPECT_NE(dynamic_cast<TTableFileWindow*>(Child), nullptr);
    EXPECT_EQ(Child->windowTitle(), QStringLiteral("Displaykonfiguration"));
    Second->CloseWindow();
    // A deferred delete normally waits for the event loop, which does not run here, so it is
    // delivered by hand before the area is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Area.subWindowList().isEmpty());
}

}  // namespace
