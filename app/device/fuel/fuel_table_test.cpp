// The fuel table window against the simulated QL730: read, edit in the
// record dialog, reorder, delete, take over standard fuels, write back, and
// the .ftb files; with the guards that keep numbers, lines and the
// instrument's 15 active fuels straight.
#include "app/device/fuel/fuel_table.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include "app/base/dialogs/event_guard.h"
#include "app/device/editors/device_messages.h"
#include "app/device/editors/table_file.h"
#include "app/device/fuel/fuel_dataset.h"
#include "app/device/fuel/fuel_dialog.h"
#include "app/device/testing/editor_test_support.h"
#include "platform/ui/testing/type_keys.h"

namespace {

const std::vector<std::string> kThreeFuels = {
    "1;1;Heizoel EL;15,4;0,68;0,007;3,0;10,50;11,20;11,86;1",
    "2;2;Erdgas H;11,9;0,65;0,009;3,0;8,60;9,60;10,35;0",
    "3;3;Fluessiggas;13,8;0,63;0,008;3,0;21,80;23,80;25,89;0",
};

class FuelTableTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        form_ = std::make_unique<TFormBrennstoffe>(context_);
    }
    void TearDown() override {
        SetFuelDialogRunner(nullptr);
        form_.reset();
        EditorTest::TearDown();
    }

    void PutFuelsInInstrument(const std::vector<std::string>& lines) {
        sim_.WithInstrument([&](TQl730Instrument& Ql) { Ql.State().Fuels = lines; });
    }
    // The fuel list as its file lines.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        for (const TFuelRecord& Fuel : FuelsOf(form_->TableFuel)) lines.push_back(FuelLine(Fuel));
        return lines;
    }
    void FillList(int Count) {
        for (int I = 1; I <= Count; ++I) {
            TFuelRecord Fuel;
            Fuel.N = static_cast<int16_t>(I);
            Fuel.ID = I;
            Fuel.Description = "Fuel " + std::to_string(I);
            Fuel.Co2Max = 10 + I * 0.1;
            form_->TableFuel.Append();
            SetFuelFields(form_->TableFuel, Fuel);
            form_->TableFuel.Post();
        }
        // As a list loaded from a file: one the window may write.
        form_->TableTaken();
    }
    void MoveTo(int RecNo) {
        form_->TableFuel.First();
        form_->TableFuel.MoveBy(RecNo - 1);
    }
    // The dialog's next run types Description (when not null) and presses OK
    // or Cancel; it records the boxes shown meanwhile.
    void AnswerDialog(const char* description, bool ok) {
        SetFuelDialogRunner([=](TFormBrennstoffdialog& Dialog) {
            if (description) {
                Dialog.DBEdit1->setText(QString::fromLatin1(description));
                emit Dialog.DBEdit1->textEdited(Dialog.DBEdit1->text());
            }
            (ok ? Dialog.BtOk : Dialog.BtCancel)->click();
            return Dialog.result();
        });
    }
    std::vector<std::string> CommandsStartingWith(const std::string& Prefix) {
        std::vector<std::string> Found;
        for (const std::string& C : Commands())
            if (C.rfind(Prefix, 0) == 0) Found.push_back(C);
        return Found;
    }

    std::unique_ptr<TFormBrennstoffe> form_;
};

TEST_F(FuelTableTest, ReadsEveryFuelTheInstrumentCounts) {
    PutFuelsInInstrument(kThreeFuels);
    form_->ReadFromDevice();
    EXPECT_EQ(Commands(), (std::vector<std::string>{"R402", "R40101", "R40102", "R40103"}));
    EXPECT_EQ(Lines(), kThreeFuels);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(form_->isEnabled());
    EXPECT_FALSE(link_->TransferActive());
}

// A read cut off after some fuels keeps the list the window had: written
// back, a list of the fuels received so far would deactivate the others.
TEST_F(FuelTableTest, AReadCutOffKeepsTheOldList) {
    FillList(2);
    const std::vector<std::string> Before = Lines();
    PutFuelsInInstrument(kThreeFuels);
    LeaveUnanswered("R40103");
    form_->ReadFromDevice();
    EXPECT_EQ(Lines(), Before);
    EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', "Timeout"}}));  // one message
    EXPECT_EQ(Commands().back(), "R40103");
    EXPECT_TRUE(form_->isEnabled());
}

// A reply of the wrong shape is a transfer error, never a fuel: the list
// stays, one message.
TEST_F(FuelTableTest, AGarbledCountOrRecordIsATransferError) {
    struct TCase {
        const char* Register;
        std::string Reply;
    } Cases[] = {{"R402", "-3;X;X"},
                 {"R402", "x3;X;X"},
                 {"R402", "100;X;X"},
                 {"R40102", "2;2;Erdgas H;11,9;0,65;0,0x9;3,0;8,60;9,60;10,35;0"},
                 {"R40102", "2;2;Erdgas H;11,9;0,65;0,009;3,0;8,60;9,60;10,35;0;7;"},
                 {"R40102", "2;2;Erdgas\x1b H;11,9;0,65;0,009;3,0;8,60;9,60;10,35;0"},
                 {"R40102", "2;99999;Erdgas H;11,9;0,65;0,009;3,0;8,60;9,60;10,35;99999"}};
    for (const TCase& C : Cases) {
        form_->TableFuel.EmptyTable();
        FillList(1);
        boxes_.clear();
        PutFuelsInInstrument(kThreeFuels);
        sim_.WithInstrument([&C](TQl730Instrument& Ql) {
            if (std::string(C.Register) == "R402")
                Ql.State().Registers["R402"] = C.Reply;
            else
                Ql.State().Fuels[1] = C.Reply;
        });
        form_->ReadFromDevice();
        EXPECT_EQ(Lines().size(), 1u) << C.Reply;
        EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', "Transfer error"}})) << C.Reply;
        sim_.WithInstrument([](TQl730Instrument& Ql) { Ql.State().Registers.erase("R402"); });
    }
}

// A record line may end early (the fields it leaves out are 0) and may name
// a fuel longer than the table keeps: both read, as every fuel after them.
TEST_F(FuelTableTest, ShortLinesAndLongNamesAreFuels) {
    struct TCase {
        std::string Reply;
        std::string Line;  // as the list then holds it
    } Cases[] = {
        {"2;2;Erdgas H;11,9;0,65;0,009;3,0;8,60;9,60;10,35",
         "2;2;Erdgas H;11,9;0,65;0,009;3,0;8,60;9,60;10,35;0"},
        {"2;2;Gas", "2;2;Gas;0,0;0,00;0,000;0,0;0,00;0,00;0,00;0"},
        {"2;2;Gas;", "2;2;Gas;0,0;0,00;0,000;0,0;0,00;0,00;0,00;0"},
        {"2", "2;0;;0,0;0,00;0,000;0,0;0,00;0,00;0,00;0"},
        {"2;2;" + std::string(36, 'G') + ";11,9",
         "2;2;" + std::string(30, 'G') + ";11,9;0,00;0,000;0,0;0,00;0,00;0,00;0"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Reply);
        boxes_.clear();
        PutFuelsInInstrument(kThreeFuels);
        sim_.WithInstrument([&C](TQl730Instrument& Ql) { Ql.State().Fuels[1] = C.Reply; });
        form_->ReadFromDevice();
        EXPECT_TRUE(boxes_.empty());
        ASSERT_EQ(Lines().size(), 3u);
        EXPECT_EQ(Lines()[1], C.Line);
        EXPECT_EQ(Lines()[2], kThreeFuels[2]);
    }
}

// A new window, or one whose read failed, holds no table: it writes
// nothing, since an empty list would set the instrument's count to 0.
TEST_F(FuelTableTest, AWindowWithoutATableDoesNotWrite) {
    PutFuelsInInstrument(kThreeFuels);
    EXPECT_FALSE(form_->BtSend->isEnabled());
    LeaveUnanswered("R402");
    form_->ReadFromDevice();
    boxes_.clear();
    form_->WriteToDevice();
    EXPECT_TRUE(CommandsStartingWith("W40").empty());
    EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', kNoTableToWriteMessage.German}}));
    EXPECT_EQ(SimState().Fuels.size(), 3u);
    AnswerAll();
    form_->ReadFromDevice();
    EXPECT_TRUE(form_->BtSend->isEnabled());
}

TEST_F(FuelTableTest, FuelMenuOpensOnlyOverAFuelRow) {
    FillList(2);
    form_->resize(645, 355);
    form_->show();
    QTableView* Grid = form_->dbGridFuel;
    const QRect second = Grid->visualRect(Grid->model()->index(1, 2));
    form_->dbGridFuelMouseDown(Qt::RightButton,
                               QPoint(second.center().x(), Grid->viewport()->height() - 2));
    EXPECT_FALSE(form_->Popup1->isVisible());
    form_->dbGridFuelMouseDown(Qt::LeftButton, second.center());
    EXPECT_FALSE(form_->Popup1->isVisible());
    form_->dbGridFuelMouseDown(Qt::RightButton, second.center());
    EXPECT_TRUE(form_->Popup1->isVisible());
    EXPECT_EQ(form_->TableFuel.FieldByName("ID")->AsInteger(), 2);
    form_->Popup1->hide();
}

TEST_F(FuelTableTest, ReadAndWriteAreRefusedWhileAnotherTransferRuns) {
    ExpectRefusedWhileBusy(*form_);
}

TEST_F(FuelTableTest, EditReorderAndWriteRoundTripThroughTheInstrument) {
    PutFuelsInInstrument(kThreeFuels);
    form_->ReadFromDevice();
    // Editing the first fuel keeps its number.
    MoveTo(1);
    AnswerDialog("Heizoel extra leicht", true);
    form_->Edit1Click();
    // The third fuel moves to the top, one place at a time.
    MoveTo(3);
    form_->BtobenClick();
    form_->BtobenClick();
    EXPECT_EQ(form_->TableFuel.FieldByName("ID")->AsInteger(), 3);
    form_->BtobenClick();  // already first: nothing
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "1;3;Fluessiggas;13,8;0,63;0,008;3,0;21,80;23,80;25,89;0",
                           "2;1;Heizoel extra leicht;15,4;0,68;0,007;3,0;10,50;11,20;11,86;1",
                           "3;2;Erdgas H;11,9;0,65;0,009;3,0;8,60;9,60;10,35;0"}));
    MoveTo(3);
    form_->BtuntenClick();  // already last: nothing
    EXPECT_EQ(form_->TableFuel.FieldByName("ID")->AsInteger(), 2);

    const std::vector<std::string> Written = Lines();
    link_->ClosePort();
    form_->WriteToDevice();
    EXPECT_EQ(CommandsStartingWith("W40"),
              (std::vector<std::string>{
                  "W4011;3;Fluessiggas;13,8;0,63;0,008;3,0;21,80;23,80;25,89;0;",
                  "W4012;1;Heizoel extra leicht;15,4;0,68;0,007;3,0;10,50;11,20;11,86;1;",
                  "W4013;2;Erdgas H;11,9;0,65;0,009;3,0;8,60;9,60;10,35;0;", "W4023;X;X;"}));
    EXPECT_TRUE(SimState().FuelsCommitted);
    form_->ReadFromDevice();
    EXPECT_EQ(Lines(), Written);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(FuelTableTest, EditingAnExistingFuelNeverRenumbersIt) {
    FillList(3);
    MoveTo(2);
    AnswerDialog("Renamed", true);
    form_->Edit1Click();
    EXPECT_EQ(form_->TableFuel.FieldByName("N")->AsInteger(), 2);
    EXPECT_EQ(form_->TableFuel.FieldByName("Description")->AsString(), "Renamed");
    // A new fuel gets the number after the last.
    AnswerDialog("Neu", true);
    form_->New1Click();
    EXPECT_EQ(form_->TableFuel.RecordCount(), 4);
    EXPECT_EQ(form_->TableFuel.FieldByName("N")->AsInteger(), 4);
    EXPECT_EQ(form_->TableFuel.FieldByName("Description")->AsString(), "Neu");
}

TEST_F(FuelTableTest, CancelLeavesTheListAsItWas) {
    FillList(2);
    const std::vector<std::string> Before = Lines();
    MoveTo(1);
    AnswerDialog("Typed", false);
    form_->Edit1Click();
    AnswerDialog(nullptr, false);
    form_->New1Click();
    EXPECT_EQ(Lines(), Before);
    EXPECT_EQ(form_->TableFuel.State(), dsBrowse);
}

TEST_F(FuelTableTest, DescriptionWithASemicolonIsRefused) {
    FillList(1);
    MoveTo(1);
    bool StayedOpen = false;
    SetFuelDialogRunner([&](TFormBrennstoffdialog& Dialog) {
        Dialog.DBEdit1->setText(QStringLiteral("Erd;gas"));
        emit Dialog.DBEdit1->textEdited(Dialog.DBEdit1->text());
        Dialog.BtOk->click();
        StayedOpen = Dialog.result() != QDialog::Accepted;
        Dialog.BtCancel->click();
        return Dialog.result();
    });
    form_->Edit1Click();
    EXPECT_TRUE(StayedOpen);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].Kind, 'E');
    EXPECT_NE(boxes_[0].Text.find(';'), std::string::npos);
    EXPECT_EQ(form_->TableFuel.FieldByName("Description")->AsString(), "Fuel 1");
    EXPECT_EQ(Lines().front().find("Erd"), std::string::npos);
}

TEST_F(FuelTableTest, FuelsBeyondFifteenAreWrittenWithAWarning) {
    struct TCase {
        int Fuels;
        size_t Sent;
        bool Warned;
        const char* Inactive;  // how the fuels sent but not active are named
    };
    for (const TCase C : {TCase{15, 15, false, ""}, TCase{16, 16, true, "Der Brennstoff 16 wird"},
                          TCase{20, 20, true, "Die Brennstoffe 16 bis 20 werden"},
                          TCase{35, 30, true, "Die Brennstoffe 16 bis 30 werden"}}) {
        form_->TableFuel.EmptyTable();
        boxes_.clear();
        const size_t Before = Commands().size();
        FillList(C.Fuels);
        form_->WriteToDevice();
        const std::vector<std::string> All = Commands();
        std::vector<std::string> sent(All.begin() + static_cast<long>(Before), All.end());
        size_t FuelCommands = 0;
        for (const std::string& Command : sent) FuelCommands += Command.rfind("W401", 0) == 0;
        EXPECT_EQ(FuelCommands, C.Sent) << C.Fuels;
        EXPECT_EQ(sent.back(), "W40215;X;X;");
        EXPECT_EQ(SimState().Fuels.size(), 15u);
        ASSERT_EQ(boxes_.size(), C.Warned ? 1u : 0u) << C.Fuels;
        if (C.Warned) {
            EXPECT_EQ(boxes_[0].Kind, 'I');
            EXPECT_NE(boxes_[0].Text.find(C.Inactive), std::string::npos) << boxes_[0].Text;
            EXPECT_EQ(boxes_[0].Text.find("ab 31") != std::string::npos, C.Fuels > 30);
        }
    }
}

TEST_F(FuelTableTest, WriteStopsAtTheFirstUnansweredFuel) {
    FillList(3);
    LeaveUnanswered("W4012;2;Fuel 2;10,2;0,00;0,000;0,0;0,00;0,00;0,00;0;");
    form_->WriteToDevice();
    EXPECT_EQ(CommandsStartingWith("W40").size(), 2u);
    // One message that says what the cut-off left behind.
    EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', kFuelTableIncompleteMessage.German}}));
    EXPECT_FALSE(SimState().FuelsCommitted);
}

TEST_F(FuelTableTest, FtbFilesRoundTripAndBadFilesLeaveTheList) {
    const std::string File = Path("fuels.ftb");
    const std::string Bytes = CrLfLines(kThreeFuels);
    WriteFile(File, Bytes);
    form_->LoadFromFile(File);
    EXPECT_EQ(Lines(), kThreeFuels);
    const std::string Copy = Path("copy.ftb");
    form_->SaveToFile(Copy);
    EXPECT_EQ(ReadFile(Copy), Bytes);
    EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', File}}));

    boxes_.clear();
    form_->LoadFromFile(Path("missing.ftb"));
    form_->SaveToFile(Path("no/such/folder/x.ftb"));
    EXPECT_EQ(Lines(), kThreeFuels);
    EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', Path("missing.ftb")},
                                         {'E', "Read error"},
                                         {'E', "Save Error " + Path("no/such/folder/x.ftb")}}));
}

TEST_F(FuelTableTest, ResumeCopiesStandardFuelsOneAfterTheOther) {
    WriteFile(Path("std.ftb"), CrLfLines(kThreeFuels));
    form_->LoadStandardTable(Path("std.ftb"));
    form_->bernehmen1Click();
    form_->bernehmen1Click();
    EXPECT_EQ(Lines(), (std::vector<std::string>{kThreeFuels[0], kThreeFuels[1]}));
    form_->LoadStandardTable(Path("missing.ftb"));
    EXPECT_EQ(boxes_, (std::vector<TBox>{{'E', "Load error"}}));
}

TEST_F(FuelTableTest, DeleteRenumbersTheRest) {
    FillList(4);
    MoveTo(2);
    form_->Delete1Click();
    std::vector<int> Numbers, Ids;
    for (const TFuelRecord& Fuel : FuelsOf(form_->TableFuel)) {
        Numbers.push_back(Fuel.N);
        Ids.push_back(Fuel.ID);
    }
    EXPECT_EQ(Numbers, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Ids, (std::vector<int>{1, 3, 4}));
}

TEST_F(FuelTableTest, GermanStandardListShowsPercentSigns) {
    const char* Root = std::getenv("VOSTRAL_SOURCE_DIR");
    ASSERT_NE(Root, nullptr);
    const std::string File = std::string(Root) + "/data/fuel/DE/all_fuel.ftb";
    form_->LoadStandardTable(File);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_GE(form_->Tablestandard.RecordCount(), 8);
    form_->Tablestandard.First();
    EXPECT_EQ(form_->Tablestandard.FieldByName("Co2Max")->DisplayText(), "15,4 %");
}

}  // namespace

// Numbers from a file or the instrument may sit at the ends of their 16-bit
// field; moving a fuel next to one must neither throw out of the click nor
// leave half a swap behind.
TEST_F(FuelTableTest, ShiftNextToAnExtremeNumberChangesNothing) {
    struct TCase {
        const char* First;
        const char* Second;
        int Row;  // the fuel that is moved
        bool Up;
    };
    const TCase Cases[] = {
        {"32767;1;A", "2;2;B", 2, true},
        {"1;1;A", "-32768;2;B", 1, false},
    };
    for (const TCase& C : Cases) {
        WriteFile(Path("edge.ftb"), CrLfLines({C.First, C.Second}));
        form_->LoadFromFile(Path("edge.ftb"));
        const std::vector<std::string> Before = Lines();
        MoveTo(C.Row);
        EXPECT_NO_THROW(C.Up ? form_->BtobenClick() : form_->BtuntenClick()) << C.First;
        EXPECT_EQ(Lines(), Before) << C.First;
        EXPECT_EQ(form_->TableFuel.State(), dsBrowse) << C.First;
    }
}

TEST_F(FuelTableTest, ResumeAfterTheHighestNumberDoesNotWrapToANegativeOne) {
    WriteFile(Path("std.ftb"), CrLfLines(kThreeFuels));
    form_->LoadStandardTable(Path("std.ftb"));
    WriteFile(Path("edge.ftb"), CrLfLines({"32767;9;Last"}));
    form_->LoadFromFile(Path("edge.ftb"));
    form_->bernehmen1Click();
    form_->TableFuel.Last();
    EXPECT_GT(form_->TableFuel.FieldByName("N")->AsInteger(), 0);
}

// A table file of the largest size holds as many one-field lines as the
// 16-bit number field can count; a new fuel after them must still fit.
TEST_F(FuelTableTest, NewFuelAfterTheLargestFileStillGetsANumber) {
    std::string Bytes;
    while (Bytes.size() + 2 <= MaxTableFileBytes) Bytes += "1\n";
    WriteFile(Path("huge.ftb"), Bytes);
    form_->LoadFromFile(Path("huge.ftb"));
    ASSERT_GT(form_->TableFuel.RecordCount(), INT16_MAX - 1);
    AnswerDialog("Neu", true);
    EXPECT_NO_THROW(form_->New1Click());
    EXPECT_EQ(form_->TableFuel.State(), dsBrowse);
}

// What the user types into a number field is checked by the field; a text
// that is no number must not throw out of the dialog and must leave the
// list as it was.
TEST_F(FuelTableTest, TextThatIsNoNumberLeavesTheListAsItWas) {
    FillList(2);
    const std::vector<std::string> Before = Lines();
    for (bool Appended : {false, true}) {
        MoveTo(1);
        SetFuelDialogRunner([](TFormBrennstoffdialog& Dialog) {
            Dialog.dbEditId->setText(QStringLiteral("abc"));
            emit Dialog.dbEditId->textEdited(Dialog.dbEditId->text());
            Dialog.BtOk->click();
            return Dialog.result();
        });
        EXPECT_NO_THROW(Appended ? form_->New1Click() : form_->Edit1Click()) << Appended;
        EXPECT_EQ(Lines(), Before) << Appended;
        EXPECT_EQ(form_->TableFuel.State(), dsBrowse) << Appended;
    }
    ASSERT_EQ(boxes_.size(), 2u);
    for (const TBox& Box : boxes_) {
        EXPECT_EQ(Box.Kind, 'E');
        EXPECT_NE(Box.Text.find("'abc'"), std::string::npos) << Box.Text;
    }
}

// The dialog's number fields take only numbers (no letter, no second
// decimal separator); one still unfinished at OK ("-") keeps the dialog open
// with a message in the interface language that names the field by its
// label, and the corrected value is stored.
TEST_F(FuelTableTest, NumberFieldsTakeOnlyNumbersAndAnUnfinishedOneIsNamedByItsLabel) {
    context_.Message = [](const TLangMessage& Message) {
        return std::string(Message.Key) == kFieldValueMessage.Key
                   ? std::string("%1: '%2' no es un valor v\xE1lido para este campo.")
                   : std::string();
    };
    form_ = std::make_unique<TFormBrennstoffe>(context_);
    FillList(1);
    MoveTo(1);
    bool StayedOpen = false;
    QString Co2Max, A2;
    SetFuelDialogRunner([&](TFormBrennstoffdialog& Dialog) {
        auto Type = [](QLineEdit* Edit, const char* Keys) {
            Edit->selectAll();
            TypeKeys(Edit, QString::fromLatin1(Keys));
        };
        Type(Dialog.DBEdit2, "1a5,4,x");
        Type(Dialog.DBEdit3, "0,6b8");
        Type(Dialog.DBEdit4, "-");
        Co2Max = Dialog.DBEdit2->text();
        A2 = Dialog.DBEdit3->text();
        Dialog.BtOk->click();
        StayedOpen = Dialog.result() != QDialog::Accepted;
        Type(Dialog.DBEdit4, "0,007");
        Dialog.BtOk->click();
        return Dialog.result();
    });
    form_->Edit1Click();
    EXPECT_EQ(Co2Max, QStringLiteral("15,4"));
    EXPECT_EQ(A2, QStringLiteral("0,68"));
    EXPECT_TRUE(StayedOpen);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].Text, "B: '-' no es un valor v\xE1lido para este campo.");
    const TFuelRecord Fuel = FuelsOf(form_->TableFuel).front();
    EXPECT_DOUBLE_EQ(Fuel.Co2Max, 15.4);
    EXPECT_DOUBLE_EQ(Fuel.A2, 0.68);
    EXPECT_DOUBLE_EQ(Fuel.B, 0.007);
}
