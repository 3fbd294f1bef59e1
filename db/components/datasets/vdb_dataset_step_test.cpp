// A walk by Next over the engine dataset, however it is watched: a ring of
// one record that nobody watches steps in short, without MoveBy's loop and
// events, and must see what a watched walk sees. Each walk is made once
// unwatched and once with a data source and a link of one row attached
// (the general step), with filters, a calculated field, a step back, a
// bookmark gone back to and an edit under way, and the two compared record
// by record: fields, calculated value, bookmark and ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/components/testing/local_cursor_test_bed.h"
#include "db/components/testing/test_dataset.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/fields.h"
#include "platform/dataset/testing/test_support.h"

namespace {

// Who watches a walk; a data source, disabled controls or a scroll handler
// each make every step the general one.
struct TWatch {
    bool DataSource = false;
    bool ControlsDisabled = false;
    bool BeforeScroll = false;
    bool AfterScroll = false;
};

struct TWalkCase {
    const char* Name;
    const char* FilterText;  // "" for none
    bool FilterHandler;      // odd IDs only
    bool Calculated;         // Twice = ID * 2
    int StepBackAt;          // after this many steps, one step back; 0: none
    int BookmarkAt;          // a bookmark taken after this many steps ...
    int GoBackAt;            // ... gone back to after this many; 0: none
    int EditAt;              // an edit started (and posted by the next step); 0: none
};

struct TWalk {
    std::vector<std::string> Seen;
    int BeforeScrolls = 0;
    int AfterScrolls = 0;
};

class VDBDataSetStepTest : public TPeopleDataSetTest {
protected:
    void SetUp() override {
        StartPeople({{1, "Anna"}, {2, "Bert"}, {3, "Cleo"}, {4, "Dora"}, {5, "Emil"},
                     {6, "Fritz"}, {7, "Greta"}, {8, "Hans"}},
                    false);
    }
    void TearDown() override {
        Table.Close();
        for (auto& Field : Owned) Field->SetDataSet(nullptr);
        Owned.clear();
        TPeopleDataSetTest::TearDown();
    }

    std::string Row(const TWalkCase& Case) {
        std::string Text = std::to_string(Table.FieldByName("ID")->AsInteger()) + " " +
                           Table.FieldByName("Name")->AsString();
        if (Case.Calculated) Text += " " + std::to_string(Table.FieldByName("Twice")->AsInteger());
        TBookmark Mark = Table.GetBookmark();
        Text += " #";
        for (std::uint8_t Byte : Mark) Text += std::to_string(Byte) + ".";
        Text += Table.Bof() ? " bof" : "";
        Text += Table.Eof() ? " eof" : "";
        return Text;
    }

    std::vector<std::unique_ptr<TField>> Owned;
    std::string EditedName;

    TWalk Walk(const TWalkCase& Case, TWatch Watch) {
        Table.Close();
        for (auto& Field : Owned) Field->SetDataSet(nullptr);
        Owned.clear();
        Table.OnCalcFields = nullptr;
        Table.BeforeScroll = nullptr;
        Table.AfterScroll = nullptr;
        Table.SetOnFilterRecord(nullptr);
        Table.SetFilter(Case.FilterText);
        Table.SetFiltered(*Case.FilterText != '\0' || Case.FilterHandler);
        if (Case.FilterHandler) {
            Table.SetOnFilterRecord([](TDataSet& DataSet, bool& Accept) {
                Accept = DataSet.FieldByName("ID")->AsInteger() % 2 == 1;
            });
        }
        if (Case.Calculated) {
            for (auto [Name, Kind] : {std::pair{"ID", fkData}, std::pair{"Twice", fkCalculated}}) {
                auto Field = std::make_unique<TIntegerField>(nullptr);
                Field->SetFieldName(Name);
                Field->SetFieldKind(Kind);
                Field->SetDataSet(&Table);
                Owned.push_back(std::move(Field));
            }
            auto Name = std::make_unique<TStringField>(nullptr, 20);
            Name->SetFieldName("Name");
            Name->SetDataSet(&Table);
            Owned.push_back(std::move(Name));
            Table.OnCalcFields = [this](TDataSet&) {
                Owned[1]->SetAsInteger(Owned[0]->AsInteger() * 2);
            };
        }
        TWalk Result;
        if (Watch.BeforeScroll) {
            Table.BeforeScroll = [&Result](TDataSet&) { ++Result.BeforeScrolls; };
        }
        if (Watch.AfterScroll) {
            Table.AfterScroll = [&Result](TDataSet&) { ++Result.AfterScrolls; };
        }
        Table.Open();
        TDataSource Source;
        TRecordingLink Link;
        if (Watch.DataSource) {
            Source.SetDataSet(&Table);
            Link.SetDataSource(&Source);
        }
        if (Watch.ControlsDisabled) Table.DisableControls();
        TBookmark Mark;
        int Steps = 0;
        for (Table.First(); !Table.Eof() && Steps < 30; ++Steps) {
            Result.Seen.push_back(Row(Case));
            if (Steps == Case.BookmarkAt && Case.GoBackAt != 0) Mark = Table.GetBookmark();
            if (Steps == Case.GoBackAt && Case.GoBackAt != 0) {
                Table.GotoBookmark(Mark);
                Result.Seen.push_back("back to " + Row(Case));
            }
            if (Steps == Case.StepBackAt && Case.StepBackAt != 0) {
                Table.Prior();
                Result.Seen.push_back("prior " + Row(Case));
            }
            if (Steps == Case.EditAt && Case.EditAt != 0) {
                EditedName = Table.FieldByName("Name")->AsString();
                Table.Edit();
                Table.FieldByName("Name")->SetAsString("Edited");
            }
            Table.Next();
        }
        Result.Seen.push_back("end " + std::string(Table.Eof() ? "eof" : "") +
                              (Table.State() == dsBrowse ? " browse" : " not browse"));
        // Past the end: a step changes nothing.
        Table.Next();
        Result.Seen.push_back(Table.Eof() ? "still eof" : "moved past the end");
        if (Watch.ControlsDisabled) Table.EnableControls();
        Link.SetDataSource(nullptr);
        Source.SetDataSet(nullptr);
        // The step posted the edit: the table holds it. Put back for the
        // next walk.
        if (Case.EditAt != 0) {
            Table.First();
            Table.MoveBy(Case.EditAt);
            Result.Seen.push_back("posted " + Table.FieldByName("Name")->AsString());
            Table.Edit();
            Table.FieldByName("Name")->SetAsString(EditedName);
            Table.Post();
        }
        return Result;
    }
};

TEST_F(VDBDataSetStepTest, AnUnwatchedWalkSeesWhatAWatchedWalkSees) {
    const std::vector<TWalkCase> Cases = {
        {"plain", "", false, false, 0, 0, 0, 0},
        {"filter text", "Name <> 'Cleo'", false, false, 0, 0, 0, 0},
        {"filter handler", "", true, false, 0, 0, 0, 0},
        {"both filters", "Name <> 'Emil'", true, false, 0, 0, 0, 0},
        {"calculated field", "", false, true, 0, 0, 0, 0},
        {"step back", "", false, false, 3, 0, 0, 0},
        {"step back at the start", "", false, false, 1, 0, 0, 0},
        {"bookmark", "", false, false, 0, 1, 4, 0},
        {"bookmark, filtered and calculated", "", true, true, 0, 1, 3, 0},
        {"edit posted by the step", "", false, true, 0, 0, 0, 2},
        {"edit on the last record", "", false, false, 0, 0, 0, 7},
    };
    for (const TWalkCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // The general step throughout: a source and both handlers.
        const TWalk Watched = Walk(Case, {true, false, true, true});
        ASSERT_GE(Watched.Seen.size(), 3U);
        ASSERT_GT(Watched.BeforeScrolls, 0);
        const struct {
            const char* Name;
            TWatch Watch;
        } Watches[] = {{"nobody", {}},
                       {"a data source", {true, false, false, false}},
                       {"controls disabled", {false, true, false, false}},
                       {"before scroll", {false, false, true, false}},
                       {"after scroll", {false, false, false, true}}};
        for (const auto& [Name, Watch] : Watches) {
            SCOPED_TRACE(Name);
            const TWalk Seen = Walk(Case, Watch);
            EXPECT_EQ(Seen.Seen, Watched.Seen);
            // Every move and every end found tells a handler once.
            EXPECT_EQ(Seen.BeforeScrolls, Watch.BeforeScroll ? Watched.BeforeScrolls : 0);
            EXPECT_EQ(Seen.AfterScrolls, Watch.AfterScroll ? Watched.AfterScrolls : 0);
        }
        if (Case.EditAt != 0) {
            EXPECT_EQ(Watched.Seen.back(), "posted Edited");
        }
    }
}

// A handler attached for one walk counts every step; taken off, the walk
// runs short again and sees the same records.
TEST_F(VDBDataSetStepTest, ScrollHandlersHearEveryStepAndNoneOnceRemoved) {
    Table.Open();
    int Before = 0;
    int After = 0;
    Table.BeforeScroll = [&](TDataSet&) { ++Before; };
    Table.AfterScroll = [&](TDataSet&) { ++After; };
    std::vector<int> Ids;
    for (Table.First(); !Table.Eof(); Table.Next()) {
        Ids.push_back(Table.FieldByName("ID")->AsInteger());
    }
    // First, seven steps onto records and the one that finds the end.
    EXPECT_EQ(Before, 9);
    EXPECT_EQ(After, 9);
    Table.BeforeScroll = nullptr;
    Table.AfterScroll = nullptr;
    std::vector<int> Again;
    for (Table.First(); !Table.Eof(); Table.Next()) {
        Again.push_back(Table.FieldByName("ID")->AsInteger());
    }
    EXPECT_EQ(Again, Ids);
    EXPECT_EQ(Before, 9);
    EXPECT_EQ(Ids, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// A data source attached in the middle of a walk hears the next step; the
// walk goes on without repeating or skipping a record.
TEST_F(VDBDataSetStepTest, ASourceAttachedMidWalkHearsTheNextStep) {
    Table.Open();
    Table.First();
    Table.Next();
    TDataSource Source;
    TRecordingLink Link;
    Source.SetDataSet(&Table);
    Link.SetDataSource(&Source);
    Link.Calls.clear();
    Table.Next();
    EXPECT_EQ(Link.Calls, (std::vector<std::string>{"checkbrowse", "scrolled"}));
    EXPECT_EQ(Table.FieldByName("ID")->AsInteger(), 3);
    Link.SetDataSource(nullptr);
    Source.SetDataSet(nullptr);
    Table.Next();
    EXPECT_EQ(Table.FieldByName("ID")->AsInteger(), 4);
}

}  // namespace
