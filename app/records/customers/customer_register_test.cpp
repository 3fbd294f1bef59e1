// The customer register against a copy of the built main database and the
// simulated instrument: search, numbering, marking, sending, clearing and the
// CSV import.
#include "app/records/customers/customer_register.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/base/testing/message_box_recorder.h"
#include "app/instrument/testing/main_database_copy.h"
#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/dataset/field.h"
#include "tests/linkbed/link_bed.h"

namespace {

// Drives a customer register through its click handlers and timer, with its dialogs replaced by
// recording hooks and its instrument by a simulator behind a link. Number prompts are answered
// from answers_ and yes/no boxes from boxes_.Answers, so a test fills these before it clicks.
// Helpers then add rows, run a search to its end, and read back either the table or what the
// simulator has stored. The table has one current row that clicks act on and that reading helpers
// move, so the order of calls within a test matters. Some tests swap register_ for a differently
// worded register, or drop it and work on a second link.
class RegisterTest : public ::testing::Test {
protected:
    // A fatal assertion here ends SetUp early and the test body is skipped, but TearDown still
    // runs, which is why it checks db_ and link_ for null.
    void SetUp() override {
        db_ = CopyMainDatabase(dir_, kCustomerDatabaseName, file_);
        ASSERT_NE(db_, nullptr);
        std::string error;
        ASSERT_TRUE(bed_.Start(&error)) << error;
        link_ = std::make_unique<TDeviceLink>(bed_.Environment(ticks_));
        // The link's environment is built from ticks_, so ticks_ has to exist first and can learn
        // of the link only once that is made.
        ticks_.Link = link_.get();
        TCustomerRegisterHooks Hooks;
        // Keeps what the prompt would have shown as one string joined with "|", then hands out the
        // next queued answer. An empty queue gives nullopt, which stands for the user cancelling.
        Hooks.AskNumber = [this](const std::string& Caption, const std::string& Header,
                                 const std::string& Label, const std::string& proposal,
                                 int MaxLength) {
            asked_.push_back(Caption + "|" + Header + "|" + Label + "|" + proposal);
            max_lengths_.push_back(MaxLength);
            std::optional<std::string> Answer;
            if (!answers_.empty()) {
                Answer = answers_.front();
                answers_.pop_front();
            }
            return Answer;
        };
        Hooks.ShowMeasurements = [this](const std::string& C) { measurements_.push_back(C); };
        // The calls are kept in order, so {true, false} proves that the hourglass went up once and
        // came down again.
        Hooks.SetBusyCursor = [this](bool On) { cursor_.push_back(On); };
        Hooks.Link = link_.get();
        // Returning the id itself lets tests compare boxes with ids such as "@Kundennrexistiert",
        // whatever the wording in a language is.
        Hooks.Text = [](std::string_view Id) { return std::string(Id); };
        register_ = std::make_unique<TCustomerRegister>(Hooks);
    }
    // The register goes first because its hooks hold a raw pointer to the link and capture this
    // fixture. The port is closed before the bed it talks to stops.
    void TearDown() override {
        register_.reset();
        if (db_) db_->Close();
        if (link_) link_->ClosePort();
        bed_.Stop();
    }

    // Asks register_ anew at each call, so the helpers follow along when a test puts another
    // register in its place.
    TVDBTable& Table() { return register_->TableMain(); }
    // Goes straight to the table, so the register's number prompt and its check for taken numbers
    // play no part. The added row stays current after Post; several tests call Edit or a click
    // handler right after this.
    void Add(const std::string& Number, const std::string& KName = "",
             const std::string& AName = "", bool Mark = false) {
        register_->ApplySearch();  // opens the tables
        Table().Append();
        Table().FieldByName("KndNr")->SetAsString(Number);
        Table().FieldByName("KName")->SetAsString(KName);
        Table().FieldByName("AName")->SetAsString(AName);
        Table().FieldByName("Mark")->SetAsBoolean(Mark);
        Table().Post();
    }
    // The customer numbers the table shows, in order.
    std::vector<std::string> Numbers() {
        // Sees just the rows the present filter lets through, and leaves the table at its end. A
        // test that needs a certain current row afterwards must find it again.
        std::vector<std::string> numbers;
        Table().First();
        while (!Table().Eof()) {
            numbers.push_back(Table().FieldByName("KndNr")->AsString());
            Table().Next();
        }
        return numbers;
    }
    // Makes the found row the current one, which later Edit or Delete calls may rely on. A missing
    // number is a non-fatal failure, so the field is then still read from whatever row is current.
    std::string Value(const std::string& Number, const char* Field) {
        EXPECT_TRUE(Table().FindKey({TVariant(Number)})) << Number;
        return Table().FieldByName(Field)->AsString();
    }
    // Fires the timer by hand as often as the delay is long, so the search has been applied when
    // this returns and no real time passes.
    void Search(const std::string& text) {
        register_->EditSuchChange(text);
        for (int I = 0; I < kCustomerSearchDelay; ++I) register_->Timer1Timer();
    }
    std::vector<std::string> Customers() {
        // The list is copied inside the callback, so the test compares its own copy and not the
        // simulator's live state.
        std::vector<std::string> Stored;
        bed_.Sim().WithInstrument(
            [&](TQl730Instrument& Ql) { Stored = Ql.State().Customers; });
        return Stored;
    }
    void LoadInstrument(const std::string& Fixture) {
        // The assertion leaves the lambda only. A bad fixture marks the test as failed, but the
        // test itself runs on.
        bed_.Sim().WithInstrument([&](TQl730Instrument& Ql) {
            ASSERT_EQ(Ql.LoadFixture(Fixture), std::nullopt);
        });
    }
    std::string WriteFile(const std::string& name, const std::string& text) {
        // Binary mode keeps line ends and letter bytes exactly as the test spells them, which the
        // encoding and line-end cases depend on. The stream is a temporary, so the file is closed
        // and complete before the path is returned.
        const std::string Path = dir_.path().toStdString() + "/" + name;
        std::ofstream(Path, std::ios::binary) << text;
        return Path;
    }

    // Declared first and so destroyed last: the directory holding the database copy and the import
    // files outlives the database object.
    QTemporaryDir dir_;
    std::string file_;
    std::unique_ptr<TVDBDatabase> db_;
    TLinkBed bed_;
    // Declared before link_, whose environment refers to it, so it is still there while the link
    // is destroyed.
    TFakeTicks ticks_;
    std::unique_ptr<TDeviceLink> link_;
    TMessageBoxRecorder boxes_;
    std::deque<std::optional<std::string>> answers_;
    std::vector<std::string> asked_;
    std::vector<int> max_lengths_;
    std::vector<std::string> measurements_;
    std::vector<bool> cursor_;
    std::unique_ptr<TCustomerRegister> register_;
};

// "mei" gets one tick too few before "schu" replaces it, so customer 1 is never filtered for. If
// the second change did not restart the count, the first tick after it would already filter.
TEST_F(RegisterTest, TheSearchRunsSevenTicksAfterTheLastChange) {
    Add("1", "Meier", "");
    Add("2", "Schulz", "");
    register_->EditSuchChange("mei");
    for (int I = 0; I < kCustomerSearchDelay - 1; ++I) register_->Timer1Timer();
    EXPECT_FALSE(register_->Filtered());
    register_->EditSuchChange("schu");  // a new change starts the count again
    for (int I = 0; I < kCustomerSearchDelay - 1; ++I) register_->Timer1Timer();
    EXPECT_FALSE(register_->Filtered());
    register_->Timer1Timer();
    EXPECT_TRUE(register_->Filtered());
    EXPECT_EQ(Numbers(), std::vector<std::string>{"2"});
    register_->Timer1Timer();  // a delay that ran out stays out
    EXPECT_EQ(register_->SearchDelay, 0);
}

TEST_F(RegisterTest, TheSearchFindsCustomerOrPlantNamesWithUmlautsSpelledEitherWay) {
    // Texts are CP1252 bytes: \xFC is a small and \xDC a capital u umlaut, \xDF the sharp s. A
    // literal is split where the next letter would otherwise be read as part of the hex escape.
    Add("1", "M\xFCller", "");
    Add("2", "MUELLER GmbH", "");
    Add("3", "Schmidt", "Heizung mueller");
    Add("4", "Schmidt", "Muller");
    Add("5", "Gro\xDF", "");
    struct Case {
        std::string Text;
        std::vector<std::string> Numbers;
    };
    // An umlaut equals its two-letter spelling, not the bare vowel: "mueller" finds 1, 2 and 3,
    // while "muller" finds just 4. Row 3 matches by its plant name, and "gross" finds the sharp s.
    const Case Cases[] = {
        {"m\xFCller", {"1", "2", "3"}},
        {"M\xDCLLER", {"1", "2", "3"}},
        {"mueller", {"1", "2", "3"}},
        {"muller", {"4"}},
        {"gross", {"5"}},
        {"schmidt", {"3", "4"}},
        {"   ", {"1", "2", "3", "4", "5"}},
        {"", {"1", "2", "3", "4", "5"}},
        {"xyz", {}},
    };
    for (const Case& C : Cases) {
        Search(C.Text);
        EXPECT_EQ(Numbers(), C.Numbers) << C.Text;
        // Blanks alone count as no search, whereas "xyz" is a filter that happens to match
        // nothing. Filtered() has to tell these two empty-looking cases apart.
        EXPECT_EQ(register_->Filtered(), C.Text.find_first_not_of(' ') != std::string::npos);
    }
}

TEST_F(RegisterTest, ShowCustomerPositionsOnTheNumberAtOrAfterIt) {
    Add("10");
    Add("20");
    Add("30");
    // There is no customer 15, so the position falls on the next number in key order, 20. The jump
    // waits for the timer with a shorter delay of 2, and GotoCustomer is emptied once it has been
    // used.
    register_->ShowCustomer("15");
    EXPECT_EQ(register_->SearchDelay, 2);
    register_->Timer1Timer();
    register_->Timer1Timer();
    EXPECT_EQ(Table().FieldByName("KndNr")->AsString(), "20");
    EXPECT_EQ(register_->GotoCustomer, "");
}

TEST_F(RegisterTest, NewNumbersCountUpFromTheLast) {
    struct Case {
        std::vector<std::string> Existing;
        std::string Proposal;
    };
    // The highest number in key order counts, not the one added last: 41 gives 42 although 7 was
    // added after it. Digits count up within their width, so 00000099 becomes 00000100. Where the
    // width is used up, as in 99 or KD-9, or there are no digits, a 1 is appended instead.
    const Case Cases[] = {
        {{}, "00000001"},
        {{"00000041", "00000007"}, "00000042"},
        {{"00000099"}, "00000100"},
        {{"99"}, "991"},
        {{"KD-9"}, "KD-91"},
        {{"ABC"}, "ABC1"},
    };
    for (const Case& C : Cases) {
        // The table must be open before it can be emptied, and emptying it keeps one case's
        // numbers from deciding the next case's proposal.
        register_->ApplySearch();
        while (!Table().IsEmpty()) Table().Delete();
        for (const std::string& Number : C.Existing) Add(Number);
        EXPECT_EQ(register_->NextNumberProposal(), C.Proposal);
    }
}

TEST_F(RegisterTest, ANewCustomerTakesTheEnteredNumberInUpperCaseOnceItIsFree) {
    Add("AB1", "Meier");
    // A filter is set on purpose: the new customer has no name and would be hidden by "meier", so
    // the register has to drop the filter, as checked below.
    Search("meier");
    // "ab1" becomes "AB1", which is taken, so a box appears and the prompt comes again with the
    // rejected text as its proposal. The second answer is free and is stored with its umlaut in
    // upper case too.
    answers_ = {std::string("ab1"), std::string("kd\xE4" "7")};
    register_->BtNeuClick();
    EXPECT_EQ(asked_, (std::vector<std::string>{"@NeuerKunde|@Bittegebensie|@Kundennr|AB2",
                                                "@NeuerKunde|@Bittegebensie|@Kundennr|ab1"}));
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Message, "@Kundennrexistiert");
    // Typing stops at what the number column takes, not past it unseen.
    EXPECT_EQ(max_lengths_, (std::vector<int>{20, 20}));
    EXPECT_FALSE(register_->Filtered());
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"AB1", "KD\xC4" "7"}));
    EXPECT_EQ(Value("KD\xC4" "7", "KName"), "");
    EXPECT_EQ(Value("KD\xC4" "7", "Mark"), "False");
}

TEST_F(RegisterTest, CancellingTheNumberAddsNoCustomer) {
    // answers_ is empty here, so the hook returns nullopt and the prompt counts as cancelled.
    register_->BtNeuClick();
    register_->Kundeduplizieren1Click();
    EXPECT_EQ(asked_.size(), 1u);  // an empty register has nothing to duplicate
    EXPECT_EQ(Numbers(), std::vector<std::string>{});
}

TEST_F(RegisterTest, ANumberLongerThanTheColumnIsCheckedAsItIsStored) {
    Add("12345678901234567890");
    // The first answer has 22 characters; cut to the column's 20 it equals the existing number.
    // Comparing the uncut text would miss that clash, so the box must appear and the second
    // answer, "X", be taken.
    answers_ = {std::string("12345678901234567890XY"), std::string("X")};
    register_->BtNeuClick();
    EXPECT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"12345678901234567890", "X"}));
}

TEST_F(RegisterTest, ADuplicateCopiesTheAddressesButNotTheMarkOrDates) {
    Add("00000005", "Meier", "Heizung");
    // This second customer sets the two numbers apart: the copy is taken from the current row, 5,
    // but its proposed number follows the last one, 9, and so is 10.
    Add("00000009", "Other", "");
    ASSERT_TRUE(Table().FindKey({TVariant(std::string("00000005"))}));
    Table().Edit();
    Table().FieldByName("KOrt")->SetAsString("Bozen");
    Table().FieldByName("Notizen")->SetAsString("Kessel im Keller");
    Table().FieldByName("Mark")->SetAsBoolean(true);
    // The next measurement date belongs to the original customer, so it is given a value here to
    // show that the copy's stays empty.
    Table().FieldByName("NaechsteMessung")->SetAsString("01.02.2027");
    Table().Post();
    answers_ = {std::string("00000010")};
    register_->Kundeduplizieren1Click();
    EXPECT_EQ(asked_, std::vector<std::string>{
                          "@Kundeduplizieren|@Bittegebensie|@Kundennr|00000010"});
    EXPECT_EQ(Value("00000010", "KName"), "Meier");
    EXPECT_EQ(Value("00000010", "AName"), "Heizung");
    EXPECT_EQ(Value("00000010", "KOrt"), "Bozen");
    EXPECT_EQ(Value("00000010", "Notizen"), "Kessel im Keller");
    EXPECT_EQ(Value("00000010", "Mark"), "False");
    EXPECT_EQ(Value("00000010", "NaechsteMessung"), "");
}

TEST_F(RegisterTest, SameAddressCopiesTheCustomerIntoThePlant) {
    Add("1", "Meier", "alt");
    // Works on the row just added, which is still current. The plant name "alt" shows that
    // existing plant data is overwritten and not just filled in where empty.
    Table().Edit();
    Table().FieldByName("KStrasse")->SetAsString("Hauptstr. 1");
    Table().FieldByName("KTel")->SetAsString("0471 1");
    Table().Post();
    register_->BtGleichClick();
    EXPECT_EQ(Value("1", "AName"), "Meier");
    EXPECT_EQ(Value("1", "AStrasse"), "Hauptstr. 1");
    EXPECT_EQ(Value("1", "ATel"), "0471 1");
}

TEST_F(RegisterTest, DeletingAsksFirst) {
    Add("1");
    Add("2");
    ASSERT_TRUE(Table().FindKey({TVariant(std::string("1"))}));
    // The answers are used up in order, one per click: the first click is refused and the second
    // confirmed.
    boxes_.Answers = {false, true};
    register_->Kundeloeschen1Click();
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "2"}));
    // Numbers() has run the table to its end, so the row to delete must be made current again.
    ASSERT_TRUE(Table().FindKey({TVariant(std::string("1"))}));
    register_->Kundeloeschen1Click();
    EXPECT_EQ(Numbers(), std::vector<std::string>{"2"});
    EXPECT_EQ(boxes_.Boxes.back().Message, "@KundeLoeschen");
}

TEST_F(RegisterTest, MarkingInvertsAndMovesOnAndUnmarkingFollowsTheFilter) {
    Add("1", "Meier");
    Add("2", "Meier");
    Add("3", "Schulz");
    // Each click inverts the current row and steps to the next, so three clicks from the first row
    // mark all three customers. The third has no row to step to and must still be stored.
    Table().First();
    register_->BtMarkClick();
    EXPECT_EQ(Table().FieldByName("KndNr")->AsString(), "2");
    register_->BtMarkClick();
    register_->BtMarkClick();
    EXPECT_EQ(Value("1", "Mark"), "True");
    EXPECT_EQ(Value("2", "Mark"), "True");
    EXPECT_EQ(Value("3", "Mark"), "True");
    ASSERT_TRUE(Table().FindKey({TVariant(std::string("2"))}));
    // Inverting a mark that is set clears it, so customer 2 is already unmarked before the
    // filtered step.
    register_->BtMarkClick();
    EXPECT_EQ(Value("2", "Mark"), "False");
    Search("meier");
    // Acts on the rows the filter shows: customer 1 loses its mark, while 3, hidden by "meier",
    // keeps it. The search is cleared afterwards so that both can be looked up.
    register_->Alle1Click();
    Search("");
    EXPECT_EQ(Value("1", "Mark"), "False");
    EXPECT_EQ(Value("3", "Mark"), "True");
}

TEST_F(RegisterTest, AnEmptyMarkIsStoredFalseAtTheNextPost) {
    Add("1");
    Table().Edit();
    // Makes the field null, which is not the same as False. Another field is changed along with
    // it, so the post is an ordinary edit in which nobody sets the mark.
    Table().FieldByName("Mark")->Clear();
    Table().FieldByName("KName")->SetAsString("x");
    Table().Post();
    EXPECT_FALSE(Table().FieldByName("Mark")->IsNull());
    EXPECT_EQ(Value("1", "Mark"), "False");
}

TEST_F(RegisterTest, MeasurementsOpenForNumberAndPlantName) {
    Add("4711", "", "Kessel");
    // The hook receives a single string, the number and the plant name joined by "; ".
    register_->BtMessdatenClick();
    EXPECT_EQ(measurements_, std::vector<std::string>{"4711; Kessel"});
}

TEST_F(RegisterTest, TheSendCommandPadsAndCuts) {
    // The command has a fixed width: "W303", 16 characters of number, two blanks and 20 of plant
    // name, 42 in all. Short values are padded with blanks on the right and long ones lose their
    // end.
    EXPECT_EQ(CustomerSendCommand("12345678901234567890", "Abc"),
              "W303" "1234567890123456" "  " "Abc                 ");
    EXPECT_EQ(CustomerSendCommand("7", "Eine sehr lange Anlagenbezeichnung"),
              "W3037                 Eine sehr lange Anla");
    EXPECT_EQ(CustomerSendCommand("7", "x").size(), 42u);
}

TEST_F(RegisterTest, ClearingAsksThenSendsTheCode) {
    LoadInstrument("customer 1                 A\n");
    boxes_.Answers = {false};
    register_->BtLeerenClick();
    EXPECT_EQ(Customers().size(), 1u);
    boxes_.Answers = {true};
    register_->BtLeerenClick();
    EXPECT_EQ(Customers().size(), 0u);
    // The command list runs on across both clicks, so one entry shows that the refused click sent
    // nothing. The cursor list below likewise holds just the pair from the confirmed click.
    EXPECT_EQ(bed_.Sim().Commands(), std::vector<std::string>{"W301402316"});
    EXPECT_EQ(boxes_.Boxes.back().Message, "@Speicherleeren");
    EXPECT_FALSE(link_->TransferActive());
    EXPECT_FALSE(link_->PortOpen());
    EXPECT_EQ(cursor_, (std::vector<bool>{true, false}));
}

TEST_F(RegisterTest, SendingClearsWhenAskedAndSendsTheMarkedOfTheFilter) {
    LoadInstrument("customer old                A\n");
    Add("1", "Meier", "Kessel", true);
    Add("2", "Meier", "", false);
    Add("3", "Meier", "Ofen", true);
    Add("4", "Schulz", "", true);
    Search("meier");
    // The first answer is for clearing the instrument, the second for sending. Customer 2 is left
    // out as unmarked and 4 as outside the search, though it is marked.
    boxes_.Answers = {true, true};
    register_->BtSendenClick();
    // The simulator keeps a customer without the four characters of the command code, hence
    // substr(4).
    EXPECT_EQ(Customers(), (std::vector<std::string>{CustomerSendCommand("1", "Kessel").substr(4),
                                                     CustomerSendCommand("3", "Ofen").substr(4)}));
    EXPECT_EQ(bed_.Sim().Commands(),
              (std::vector<std::string>{"W301402316", "R002", CustomerSendCommand("1", "Kessel"),
                                        CustomerSendCommand("3", "Ofen")}));
    EXPECT_FALSE(link_->TransferActive());
    EXPECT_FALSE(link_->PortOpen());
}

TEST_F(RegisterTest, NoToTheClearingStillSendsNoToTheSendingSendsNothing) {
    LoadInstrument("customer old                A\n");
    Add("1", "", "A", true);
    boxes_.Answers = {false, true};
    register_->BtSendenClick();
    // The old customer is still there beside the new one, since the clearing was refused. The
    // second click below must leave the command count at the same two.
    EXPECT_EQ(Customers().size(), 2u);
    EXPECT_EQ(bed_.Sim().Commands(), (std::vector<std::string>{"R002", CustomerSendCommand("1", "A")}));
    boxes_.Answers = {false, false};
    register_->BtSendenClick();
    EXPECT_EQ(bed_.Sim().Commands().size(), 2u);
}

TEST_F(RegisterTest, ABackslashReplyStopsTheSending) {
    LoadInstrument("capacity 2\n");
    for (const char* Number : {"1", "2", "3", "4"}) Add(Number, "", "A", true);
    boxes_.Answers = {false, true};
    register_->BtSendenClick();
    // The third is refused with "\" and the fourth is never sent.
    EXPECT_EQ(bed_.Sim().Commands(),
              (std::vector<std::string>{"R002", CustomerSendCommand("1", "A"),
                                        CustomerSendCommand("2", "A"),
                                        CustomerSendCommand("3", "A")}));
    // The refused command does appear among those received, but it stored nothing: the capacity of
    // 2 was already used up.
    EXPECT_EQ(Customers().size(), 2u);
    EXPECT_FALSE(link_->TransferActive());
}

// A register on a link of its own whose messages the test keeps, as the
// program's link shows them in boxes.
struct TQuietLinkRegister {
    // Points the shared ticks at its own link for as long as it lives and puts the earlier link
    // back at the end. The message hook captures this, so the object must stay where it was built.
    TQuietLinkRegister(TLinkBed& Bed, TFakeTicks& Ticks) : Ticks_(Ticks) {
        TDeviceLinkEnvironment Env = Bed.Environment(Ticks);
        // Has to be set before the link is built from this environment, or the link's messages
        // would go elsewhere and the test could not count them.
        Env.ShowMessage = [this](ELinkMessageKind, const std::string& text) {
            LinkMessages.push_back(text);
        };
        Link = std::make_unique<TDeviceLink>(Env);
        Previous_ = Ticks.Link;
        Ticks.Link = Link.get();
        TCustomerRegisterHooks Hooks;
        Hooks.Link = Link.get();
        Hooks.Text = [](std::string_view Id) {
            // This text needs its two %d places so that a test can read the counts in the box.
            // Other ids come back unchanged.
            return Id == "@Kundengesendet" ? std::string("%d von %d gesendet") : std::string(Id);
        };
        Register = std::make_unique<TCustomerRegister>(Hooks);
    }
    // The register holds a raw pointer to the link, so it goes before the port is closed. The
    // ticks are turned back to the earlier link before this one is destroyed.
    ~TQuietLinkRegister() {
        Register.reset();
        Link->ClosePort();
        Ticks_.Link = Previous_;
    }
    TFakeTicks& Ticks_;
    TDeviceLink* Previous_ = nullptr;
    std::vector<std::string> LinkMessages;
    std::unique_ptr<TDeviceLink> Link;
    std::unique_ptr<TCustomerRegister> Register;
};

// Two of five marked customers reach the instrument, then the cable is cut:
// one box says how many were sent, and the link adds no "Timeout" of its own.
TEST_F(RegisterTest, ACutCableSaysOnceHowManyOfTheMarkedCustomersWereSent) {
    for (const char* Number : {"1", "2", "3", "4", "5"}) Add(Number, "", "A", true);
    Add("6", "", "B", false);
    // The fixture's register is given up first, so the one on the quiet link works on the tables
    // alone.
    register_.reset();
    TQuietLinkRegister Quiet(bed_, ticks_);
    // The third customer's command gets no answer, which stands in for the cut cable. It still
    // shows up in the simulator's list below, so a received command is not proof of a sent
    // customer.
    bed_.LeaveUnanswered(ticks_, CustomerSendCommand("3", "A"));
    boxes_.Answers = {false, true};
    Quiet.Register->BtSendenClick();
    EXPECT_EQ(bed_.Sim().Commands(),
              (std::vector<std::string>{"R002", CustomerSendCommand("1", "A"),
                                        CustomerSendCommand("2", "A"),
                                        CustomerSendCommand("3", "A")}));
    // Two questions and one result. The five in "2 von 5" are the marked customers; the unmarked
    // sixth does not count.
    ASSERT_EQ(boxes_.Boxes.size(), 3u);
    EXPECT_EQ(boxes_.Boxes[2].Kind, TMessageBoxKind::Error);
    EXPECT_EQ(boxes_.Boxes[2].Message, "2 von 5 gesendet");
    EXPECT_TRUE(Quiet.LinkMessages.empty());
    EXPECT_FALSE(Quiet.Link->TransferActive());
}

// A register whose texts are the German ones the program carries, as a
// program without its language texts shows them.
std::unique_ptr<TCustomerRegister> GermanRegister(TDeviceLink* Link) {
    TCustomerRegisterHooks Hooks;
    // The register keeps this pointer without owning it, so the link must outlive the register
    // returned.
    Hooks.Link = Link;
    Hooks.Text = [](std::string_view) { return std::string(); };
    return std::make_unique<TCustomerRegister>(Hooks);
}

// After a send one box says how many customers went; a count of one takes
// the singular, and a send cut short says what did not go.
TEST_F(RegisterTest, TheSendSaysHowManyCustomersWereSent) {
    struct TCase {
        int Marked;
        const char* Told;
    } Cases[] = {{3, "3 Kunden an das Ger\xE4t gesendet."},
                 {1, "1 Kunde an das Ger\xE4t gesendet."},
                 {0, "0 Kunden an das Ger\xE4t gesendet."}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Marked);
        register_ = GermanRegister(link_.get());
        register_->ApplySearch();
        while (!Table().IsEmpty()) Table().Delete();
        for (int I = 0; I < C.Marked; ++I) Add(std::to_string(I + 1), "", "A", true);
        // An unmarked customer that must not be counted. In the last case it also keeps the table
        // from being empty, so the zero comes from having nothing marked.
        Add("9", "", "B", false);
        // The boxes are cleared for each case because the check below expects exactly three: two
        // questions and the result.
        boxes_.Boxes.clear();
        boxes_.Answers = {false, true};
        register_->BtSendenClick();
        ASSERT_EQ(boxes_.Boxes.size(), 3u);
        EXPECT_EQ(boxes_.Boxes[2].Kind, TMessageBoxKind::Info);
        EXPECT_EQ(boxes_.Boxes[2].Message, C.Told);
    }
    // The arguments are the marked and the sent count. These wordings for a send cut short are
    // asked for directly, without breaking off a transfer for each.
    EXPECT_EQ(register_->CustomersSentText({5, 2}),
              "2 von 5 markierten Kunden wurden an das Ger\xE4t gesendet, die \xFC" "brigen nicht.");
    EXPECT_EQ(register_->CustomersSentText({1, 0}),
              "Der markierte Kunde wurde nicht an das Ger\xE4t gesendet.");
}

// With a search text the send takes only the marked customers it finds:
// both questions say so (a clearing answered yes takes the others off the
// instrument), with the search and the counts; without a search, neither does.
TEST_F(RegisterTest, BothQuestionsSayWhenTheSearchLeavesMarkedCustomersOut) {
    struct TRow {
        const char* Name;
        bool Mark;
    };
    // In the third case a search is set, but "e" finds both marked customers, so nobody is left
    // out and no note is due. In the last, the one marked customer lies outside "mei", which needs
    // the singular wording.
    struct TCase {
        std::vector<TRow> Rows;
        const char* Search;
        std::string Note;  // empty: no note in either question
    } Cases[] = {
        {{{"Meier", true}, {"Schulz", true}, {"Meier", true}, {"Schulz", false}},
         "mei",
         "Die Suche \"mei\" begrenzt das Senden: 2 von 3 markierten Kunden werden gesendet, die "
         "\xFC" "brigen nicht."},
        {{{"Meier", true}, {"Schulz", true}}, "", ""},
        {{{"Meier", true}, {"Schulze", true}}, "e", ""},
        {{{"Meier", false}, {"Schulz", true}},
         "mei",
         "Die Suche \"mei\" begrenzt das Senden: der markierte Kunde liegt au\xDF" "erhalb und "
         "wird nicht gesendet."},
    };
    register_ = GermanRegister(link_.get());
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Search + std::string(" ") + std::to_string(C.Rows.size()));
        // The search is cleared before the rows are deleted. With a filter still on, the hidden
        // rows would survive and spoil the next case's counts.
        Search("");
        while (!Table().IsEmpty()) Table().Delete();
        int Number = 0;
        for (const TRow& Row : C.Rows) Add(std::to_string(++Number), Row.Name, "", Row.Mark);
        Search(C.Search);
        boxes_.Boxes.clear();
        // Both questions are refused, since the test is about their wording; the final check
        // confirms that no command went out.
        boxes_.Answers = {false, false};
        register_->BtSendenClick();
        ASSERT_EQ(boxes_.Boxes.size(), 2u);
        for (const TRecordedMessageBox& Box : boxes_.Boxes) {
            if (C.Note.empty())
                EXPECT_EQ(Box.Message.find("Suche"), std::string::npos) << Box.Message;
            else
                EXPECT_NE(Box.Message.find(C.Note), std::string::npos) << Box.Message;
        }
    }
    EXPECT_TRUE(bed_.Sim().Commands().empty());
}

// The instrument keeps 16 characters of a number and 20 of a plant name:
// the send question says once which customers go cut, naming them, and
// they go cut.
TEST_F(RegisterTest, TheSendQuestionNamesTheCustomersTheInstrumentTakesCut) {
    register_ = GermanRegister(link_.get());
    const std::string LongNumber = "12345678901234567";      // 17
    const std::string LongPlant = "Heizungsanlage Nordfl\xFCgel";  // 25
    Add(LongNumber, "", "A", true);
    Add("2", "", LongPlant, true);
    // This text has 23 characters, but the three beyond the limit are blanks, so customer 3 must
    // not be named as cut.
    Add("3", "", std::string(20, 'p') + "   ", true);  // trailing blanks are not cut off text
    Add("4", "", LongPlant, false);
    boxes_.Answers = {false, true};
    register_->BtSendenClick();
    ASSERT_EQ(boxes_.Boxes.size(), 3u);
    // A customer is named by its full number whichever value is too long: the first for its
    // number, the second for its plant name. Customer 4 has the long name too but is not marked.
    const std::string Cut = "die Kunden " + LongNumber + ", 2 werden gek\xFCrzt.";
    EXPECT_EQ(boxes_.Boxes[0].Message.find("gek\xFCrzt"), std::string::npos) << "said once";
    EXPECT_NE(boxes_.Boxes[1].Message.find(Cut), std::string::npos) << boxes_.Boxes[1].Message;
    EXPECT_EQ(Customers()[0], CustomerSendCommand(LongNumber, "A").substr(4));
    EXPECT_EQ(Customers()[0].substr(0, 16), LongNumber.substr(0, 16));
    // The plant name starts at position 18 of a stored customer, after the 16 characters of the
    // number and two blanks.
    EXPECT_EQ(Customers()[1].substr(18), LongPlant.substr(0, 20));

    // One is named as one; past ten, the rest are counted.
    EXPECT_NE(register_->SendNotes({1, 1, {"7"}}, true).find("der Kunde 7 wird gek\xFCrzt."),
              std::string::npos);
    // The two counts are equal, so no note about a search mixes in. Of the twelve cut customers
    // ten are named and two counted; \x85 is the ellipsis in CP1252.
    TCustomerSendPlan Many{12, 12, {}};
    for (int I = 1; I <= 12; ++I) Many.Cut.push_back(std::to_string(I));
    EXPECT_NE(register_->SendNotes(Many, true).find("9, 10 \x85 und 2 weitere werden"),
              std::string::npos)
        << register_->SendNotes(Many, true);
    // With the second argument false the cut customers go unmentioned, which is how the first
    // question stays free of them.
    EXPECT_EQ(register_->SendNotes(Many, false), "");
}

// The import of a long file shows the hourglass while it works, and takes
// it down however the import ends.
TEST_F(RegisterTest, TheImportShowsTheHourglassWhileItWorks) {
    cursor_.clear();
    EXPECT_EQ(register_->Import(WriteFile("one.csv", "1;Meier\r\n")).Rows, 1);
    EXPECT_EQ(cursor_, (std::vector<bool>{true, false}));
    cursor_.clear();
    // The missing file takes the error path, on which the hourglass must come down just as after a
    // good import.
    EXPECT_NE(register_->Import(dir_.path().toStdString() + "/missing.csv").Error, "");
    EXPECT_EQ(cursor_, (std::vector<bool>{true, false}));
}

TEST_F(RegisterTest, AClearingTheInstrumentDoesNotAnswerIsToldOnce) {
    register_.reset();
    TQuietLinkRegister Quiet(bed_, ticks_);
    bed_.LeaveUnanswered(ticks_, kClearCustomersCommand);
    boxes_.Answers = {true};
    Quiet.Register->BtLeerenClick();
    // The question and one error, nothing more: the link's own message list must stay empty, or
    // the user would be told twice.
    ASSERT_EQ(boxes_.Boxes.size(), 2u);
    EXPECT_EQ(boxes_.Boxes[1].Kind, TMessageBoxKind::Error);
    EXPECT_EQ(boxes_.Boxes[1].Message, "@Nichtgeleert");
    EXPECT_TRUE(Quiet.LinkMessages.empty());
    EXPECT_FALSE(Quiet.Link->PortOpen());
}

TEST_F(RegisterTest, ImportingAFileAddsOneCustomerPerLine) {
    // A customer already there shows that the import adds to the table and does not replace it.
    Add("0");
    const std::string Path = WriteFile(
        "kunden.csv",
        "KndNr;Name\r\n"
        "100;M\xFCller;Weg 1;39100;Bozen;0471;0472;m@x.it;333;Gas;Kessel;Hof 2;39012;Meran;0473\r\n"
        "101;Kurz\r\n"
        "\r\n"
        "102;a;b;c;d;e;f;g;h;i;j;k;l;m;n;zuviel;mehr\r\n"
        "103;Wert;mit;Semikolon\r\n");
    const TCustomerImportResult Result = register_->Import(Path);
    EXPECT_EQ(Result.Error, "");
    EXPECT_EQ(Result.Rows, 6);
    // Neither the heading line nor the empty line is skipped: the first becomes customer "KndNr"
    // and the second one with an empty number. Together with "0" that makes seven rows, in key
    // order.
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"", "0", "100", "101", "102", "103", "KndNr"}));
    EXPECT_EQ(Value("KndNr", "KName"), "Name");
    EXPECT_EQ(Value("100", "KName"), "M\xFCller");
    EXPECT_EQ(Value("100", "KOrt"), "Bozen");
    EXPECT_EQ(Value("100", "AnlagenArt"), "Gas");
    EXPECT_EQ(Value("100", "AName"), "Kessel");
    EXPECT_EQ(Value("100", "ATel"), "0473");
    EXPECT_EQ(Value("101", "KName"), "Kurz");
    EXPECT_EQ(Value("101", "KStrasse"), "");
    // Customer 102 has 17 fields. The fifteenth, "n", lands in the last column and the two after
    // it are dropped without shifting the others.
    EXPECT_EQ(Value("102", "ATel"), "n");
    EXPECT_EQ(Value("103", "KStrasse"), "mit");
    EXPECT_EQ(Value("100", "Mark"), "False");
    // Once more: the same numbers again.
    EXPECT_EQ(register_->Import(Path).Rows, 6);
    // Numbers already present are neither refused nor merged: 7 rows and another 6 make 13.
    EXPECT_EQ(Numbers().size(), 13u);
}

TEST_F(RegisterTest, AUtf8FileComesInWithItsLettersAndCp1252StaysAsItIs) {
    struct Case {
        const char* Name;
        std::string Text;
        bool Converted;
    };
    // The encoding is decided for the whole file. In "mixed" the lone \xFC is not valid UTF-8, so
    // nothing is converted, and the pair \xC3\x9F further on stays two CP1252 characters.
    const Case Cases[] = {
        {"bom", "\xEF\xBB\xBF" "K1;M\xC3\xBCller;Stra\xC3\x9F" "e 1\r\n", true},
        {"plain", "K1;M\xC3\xBCller;Stra\xC3\x9F" "e 1\n", true},
        {"cp1252", "K1;M\xFCller;Stra\xDF" "e 1\r\n", false},
        // A CP1252 text that only looks like UTF-8 in part stays CP1252.
        {"mixed", "K1;M\xFCller;Stra\xC3\x9F" "e 1\n", false},
    };
    for (const Case& C : Cases) {
        const TCustomerImportResult Result = register_->Import(WriteFile(C.Name, C.Text));
        EXPECT_EQ(Result.Error, "") << C.Name;
        EXPECT_EQ(Result.ConvertedFromUtf8, C.Converted) << C.Name;
        EXPECT_EQ(Value("K1", "KName"), "M\xFCller") << C.Name;
        EXPECT_EQ(Value("K1", "KStrasse"), C.Converted || std::string(C.Name) == "cp1252"
                                               ? "Stra\xDF" "e 1"
                                               : "Stra\xC3\x9F" "e 1")
            << C.Name;
        // Value() has left the table on K1, so that row is removed and the next case finds its own
        // K1, not this one.
        register_->TableMain().Delete();
    }
}

TEST_F(RegisterTest, TheImportMessageCountsTheCustomersAndNamesEveryLineNotTakenWhole) {
    // With a number in front this gives exactly 15 fields, the count at which a line earns no
    // remark; adding ";zuviel" makes it 16.
    const std::string Full = ";b;c;d;e;f;g;h;i;j;k;l;m;n;o";
    const std::string Path = WriteFile(
        "notes.csv", "\xEF\xBB\xBF" "K1" + Full + "\r\n" +  // whole
                         "K101;J\xC3\xBCrgen \xC3\x96zt\xC3\xBCrk\r\n" +  // two fields
                         "\r\n" +                                           // empty
                         "K3" + Full + ";zuviel\r\n" +                      // sixteen
                         "K4;\xE2\x82\xAC \xE4\xB8\xAD\r\n");                   // euro, and a CJK letter
    const TCustomerImportResult Result = register_->Import(Path);
    ASSERT_EQ(Result.Error, "");
    EXPECT_EQ(Result.Rows, 5);
    EXPECT_EQ(Value("K101", "KName"), "J\xFCrgen \xD6zt\xFCrk");
    // CP1252 has the euro sign, at \x80, but not the CJK letter, which becomes "?" and is reported
    // as lost.
    EXPECT_EQ(Value("K4", "KName"), "\x80 ?");
    // Line numbers count from 1 and include the empty line. The fourth value is the column counted
    // from 0, so the 1 of the last note reads as "Feld 2" in the message. A line may have more
    // than one note.
    const std::vector<TCustomerImportNote> notes = {
        {2, TImportRemark::FewerFields, 2},  {3, TImportRemark::Empty, 1},
        {4, TImportRemark::MoreFields, 16},  {5, TImportRemark::FewerFields, 2},
        {5, TImportRemark::LostCharacter, 0, 1},
    };
    EXPECT_EQ(Result.Notes, notes);

    TCustomerRegisterHooks Hooks;
    // std::less<> lets find() take the string_view directly, without building a string for the
    // lookup.
    const std::map<std::string, std::string, std::less<>> Texts = {
        {"@ImportAnzahl", "%1 Kunden importiert."},
        {"@ImportUtf8", "UTF-8 umgewandelt."},
        {"@ImportLeer", "Zeile %1: leer"},
        {"@ImportWenigeFelder", "Zeile %1: %2 von %3 Feldern"},
        {"@ImportVieleFelder", "Zeile %1: %2 Felder, %3 genommen"},
        {"@ImportZeichen", "Zeile %1, Feld %2 (%3): ? statt Zeichen"},
        {"@ImportWeitere", "und %1 weitere"},
    };
    // The columns' titles are left to their German ones.
    Hooks.Text = [&Texts](std::string_view Id) {
        const auto Found = Texts.find(Id);
        // An id missing from the map gives an empty text, on which the register falls back to its
        // own German one. That is where "Kunde" in the expected message comes from.
        return Found == Texts.end() ? std::string() : Found->second;
    };
    TCustomerRegister Worded(Hooks);
    EXPECT_EQ(Worded.ImportMessage(Result),
              "5 Kunden importiert.\rUTF-8 umgewandelt.\rZeile 2: 2 von 15 Feldern\r"
              "Zeile 3: leer\rZeile 4: 16 Felder, 15 genommen\rZeile 5: 2 von 15 Feldern\r"
              "Zeile 5, Feld 2 (Kunde): ? statt Zeichen");
    // A long list names the first lines and counts the others.
    TCustomerImportResult Many;
    Many.Rows = 30;
    for (int32_t Line = 1; Line <= 30; ++Line)
        Many.Notes.push_back({Line, TImportRemark::Empty, 1});
    const std::string message = Worded.ImportMessage(Many);
    EXPECT_NE(message.find("Zeile 20: leer\rund 10 weitere"), std::string::npos) << message;
    EXPECT_EQ(message.find("Zeile 21"), std::string::npos);
    // An error is the message.
    EXPECT_EQ(Worded.ImportMessage({0, "Zeile 2: zu lang", {}, false}), "Zeile 2: zu lang");
}

TEST_F(RegisterTest, AValueLongerThanItsColumnIsCut) {
    // 30 digits are cut to the 20 of the number column and 50 letters to the 40 of the name. The
    // file has no line end, and its only line must still be taken.
    const std::string Path = WriteFile("lang.csv", std::string(30, '9').append(";").append(50, 'N'));
    EXPECT_EQ(register_->Import(Path).Error, "");
    EXPECT_EQ(Value(std::string(20, '9'), "KName"), std::string(40, 'N'));
}

TEST_F(RegisterTest, TheImportMessageNamesEveryValueCutOrWithACharacterLost) {
    // Fields 2 to 15 of a line, after its customer number.
    auto Line = [](const std::string& Number, std::vector<std::pair<int, std::string>> Values) {
        // Starts with a full set of fields holding "x", so a built line earns no remark about its
        // field count. Positions in Values count from 1, as in the message, hence the minus one.
        std::vector<std::string> Fields(kCustomerImportFields, "x");
        Fields[0] = Number;
        for (auto& [Field, Text] : Values) Fields[static_cast<size_t>(Field - 1)] = Text;
        std::string Out;
        // The separator depends on Out already holding something, so this needs a number that is
        // not empty; otherwise the line would come out one field short.
        for (const std::string& F : Fields) Out += (Out.empty() ? "" : ";") + F;
        return Out + "\r\n";
    };
    // 43 bytes but 41 characters, as each capital E with an accent takes two bytes in UTF-8. The
    // limit of 40 applies after the conversion, so just the final 7 is lost.
    const std::string Street = "Rue de l'\xC3\x89glise Saint-\xC3\x89tienne-du-Mont 147";
    const std::string Path = WriteFile(
        "werte.csv", Line("K1", {{2, "G\xC3\xBCzel, Ay\xC5\x9F" "e"}, {3, Street}}) +
                         Line(std::string(22, '7'), {{10, std::string(130, 'G')},
                                                     {14, "\xC5\x81\xC3\xB3" "d\xC5\xBA"}}) +
                         "K3;Nur \xC5\x9F;" + std::string(45, 'S') + "\r\n");
    const TCustomerImportResult Result = register_->Import(Path);
    ASSERT_EQ(Result.Error, "");
    EXPECT_EQ(Value("K1", "KName"), "G\xFCzel, Ay?e");
    EXPECT_EQ(Value("K1", "KStrasse"), "Rue de l'\xC9glise Saint-\xC9tienne-du-Mont 14");
    EXPECT_EQ(Value(std::string(20, '7'), "AnlagenArt"), std::string(120, 'G'));
    using R = TImportRemark;
    const std::vector<TCustomerImportNote> Notes = {
        {1, R::LostCharacter, 0, 1},     {1, R::Cut, 0, 2, 40},
        {2, R::Cut, 0, 0, 20},           {2, R::Cut, 0, 9, 120},
        {2, R::LostCharacter, 0, 13},    {3, R::FewerFields, 3},
        {3, R::LostCharacter, 0, 1},     {3, R::Cut, 0, 2, 40},
    };
    EXPECT_EQ(Result.Notes, Notes);

    // In the window's language; here the German texts the program carries.
    TCustomerRegisterHooks Hooks;
    Hooks.Text = [](std::string_view) { return std::string(); };
    const std::string Message = TCustomerRegister(Hooks).ImportMessage(Result);
    EXPECT_EQ(Message,
              "3 Kunden importiert.\r"
              "Die Datei war in UTF-8 geschrieben und wurde umgewandelt.\r"
              "Zeile 1, Feld 2 (Kunde): Zeichen ohne Entsprechung als ? \xFC" "bernommen\r"
              "Zeile 1, Feld 3 (Kunde Stra\xDF" "e): auf 40 Zeichen gek\xFCrzt\r"
              "Zeile 2, Feld 1 (Kundennr.): auf 20 Zeichen gek\xFCrzt\r"
              "Zeile 2, Feld 10 (Anlagenart): auf 120 Zeichen gek\xFCrzt\r"
              "Zeile 2, Feld 14 (Ort): Zeichen ohne Entsprechung als ? \xFC" "bernommen\r"
              "Zeile 3: nur 3 von 15 Feldern, die \xFC" "brigen bleiben leer\r"
              "Zeile 3, Feld 2 (Kunde): Zeichen ohne Entsprechung als ? \xFC" "bernommen\r"
              "Zeile 3, Feld 3 (Kunde Stra\xDF" "e): auf 40 Zeichen gek\xFCrzt");
}

TEST_F(RegisterTest, AGarbledLineImportsNothing) {
    Add("0");
    struct Case {
        std::string Text;
        std::string Error;
    };
    // The first line of each text is good, so an import that stored lines as it read them would
    // leave customer 1 behind. The text with the zero byte is given its length of 10, because it
    // would otherwise end at that byte.
    const Case Cases[] = {
        {"1;a\n2;b\x01" "c\n3;c\n", "Zeile 2: ung\xFCltiges Zeichen"},
        {"1;a\n" + std::string(5000, 'x') + "\n", "Zeile 2: zu lang"},
        {std::string("1;a\n2;\0;b\n", 10), "Zeile 2: ung\xFCltiges Zeichen"},
    };
    for (const Case& C : Cases) {
        const TCustomerImportResult Result = register_->Import(WriteFile("bad.csv", C.Text));
        EXPECT_EQ(Result.Error, C.Error);
        EXPECT_EQ(Result.Rows, 0);
        EXPECT_EQ(Numbers(), std::vector<std::string>{"0"});
    }
}

TEST_F(RegisterTest, AMissingFileImportsNothing) {
    const std::string Path = dir_.path().toStdString() + "/weg.csv";
    const TCustomerImportResult Result = register_->Import(Path);
    EXPECT_EQ(Result.Error, "Datei " + Path + " nicht gefunden !");
    // Opens the tables so that Numbers() has something to read after the failed import.
    register_->ApplySearch();
    EXPECT_EQ(Numbers(), std::vector<std::string>{});
}

}  // namespace
