// Events in order, the error events' fail/abort/retry, what links hear, and
// DisableControls/EnableControls.
#include <gtest/gtest.h>

#include <functional>

#include "platform/dataset/fields.h"
#include "platform/dataset/testing/test_support.h"

namespace {

class EventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ds.SetName("Events");
        DefinePeople(ds);
        auto note = [this](const char* name) {
            return [this, name](TDataSet&) { events.push_back(name); };
        };
        ds.BeforeOpen = note("BeforeOpen");
        ds.AfterOpen = note("AfterOpen");
        ds.BeforeClose = note("BeforeClose");
        ds.AfterClose = note("AfterClose");
        ds.BeforeInsert = note("BeforeInsert");
        ds.AfterInsert = note("AfterInsert");
        ds.BeforeEdit = note("BeforeEdit");
        ds.AfterEdit = note("AfterEdit");
        ds.BeforePost = note("BeforePost");
        ds.AfterPost = note("AfterPost");
        ds.BeforeCancel = note("BeforeCancel");
        ds.AfterCancel = note("AfterCancel");
        ds.BeforeDelete = note("BeforeDelete");
        ds.AfterDelete = note("AfterDelete");
        ds.BeforeScroll = note("BeforeScroll");
        ds.AfterScroll = note("AfterScroll");
        ds.BeforeRefresh = note("BeforeRefresh");
        ds.AfterRefresh = note("AfterRefresh");
        ds.OnNewRecord = note("OnNewRecord");
    }
    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(events);
        return taken;
    }
    using Events = std::vector<std::string>;

    TMemoryDataSet ds;
    std::vector<std::string> events;
};

TEST_F(EventsTest, EachOperationFiresItsEventsInOrder) {
    ds.Open();
    EXPECT_EQ(Take(), (Events{"BeforeOpen", "AfterOpen"}));
    ds.Append();
    EXPECT_EQ(Take(), (Events{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert",
                              "AfterScroll"}));
    ds.FieldByName("ID")->SetAsInteger(1);
    ds.Post();
    EXPECT_EQ(Take(), (Events{"BeforePost", "AfterPost"}));
    ds.AppendRecord({2, "two"});
    Take();
    ds.Prior();
    EXPECT_EQ(Take(), (Events{"BeforeScroll", "AfterScroll"}));
    ds.Edit();
    EXPECT_EQ(Take(), (Events{"BeforeEdit", "AfterEdit"}));
    ds.Cancel();
    EXPECT_EQ(Take(), (Events{"BeforeCancel", "AfterCancel"}));
    ds.Insert();
    ds.Cancel();
    EXPECT_EQ(Take(),
              (Events{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll",
                      "BeforeCancel", "BeforeScroll", "AfterCancel", "AfterScroll"}));
    ds.Delete();
    EXPECT_EQ(Take(), (Events{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
    ds.Refresh();
    EXPECT_EQ(Take(), (Events{"BeforeRefresh", "AfterRefresh"}));
    ds.Close();
    EXPECT_EQ(Take(), (Events{"BeforeClose", "AfterClose"}));
}

TEST_F(EventsTest, AnEditedRecordIsPostedBeforeTheScroll) {
    ds.Open();
    FillPeople(ds, 2);
    ds.First();
    ds.Edit();
    ds.FieldByName("Name")->SetAsString("x");
    Take();
    ds.Next();
    EXPECT_EQ(Take(), (Events{"BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"}));
}

TEST_F(EventsTest, ABeforeEventThatRaisesStopsTheOperation) {
    ds.Open();
    FillPeople(ds, 1);
    ds.BeforeDelete = [](TDataSet&) { throw EAbort(); };
    EXPECT_THROW(ds.Delete(), EAbort);
    EXPECT_EQ(ds.RecordCount(), 1);
}

TEST_F(EventsTest, AFailingOnNewRecordLeavesNoNewRecord) {
    ds.Open();
    FillPeople(ds, 2);
    ds.OnNewRecord = [](TDataSet&) { DatabaseError("no new records today"); };
    EXPECT_THROW(ds.Append(), EDatabaseError);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 2);
}

TEST_F(EventsTest, PostErrorHandlerCanRetryAbortOrFail) {
    ds.Open();
    ds.Append();
    int calls = 0;
    ds.OnPostError = [&](TDataSet& d, EDatabaseError&, TDataAction& action) {
        ++calls;
        d.FieldByName("ID")->SetAsInteger(7);  // mend the record, then try again
        action = daRetry;
    };
    ds.Post();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 7);

    ds.Append();
    ds.OnPostError = [](TDataSet&, EDatabaseError&, TDataAction& action) { action = daAbort; };
    EXPECT_THROW(ds.Post(), EAbort);
    EXPECT_EQ(ds.State(), dsInsert);
    ds.OnPostError = [](TDataSet&, EDatabaseError&, TDataAction&) {};
    EXPECT_THROW(ds.Post(), EDatabaseError);
}

TEST_F(EventsTest, CalculatedFieldsAreComputedForEveryRecordRead) {
    auto* id = new TIntegerField(&ds);
    id->SetFieldName("ID");
    id->SetDataSet(&ds);
    auto* twice = new TIntegerField(&ds);
    twice->SetFieldName("Twice");
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(&ds);
    ds.FieldDefs().Clear();
    ds.OnCalcFields = [&](TDataSet&) { twice->SetAsInteger(id->AsInteger() * 2); };
    ds.Open();
    ds.AppendRecord({3});
    ds.AppendRecord({4});
    ds.First();
    EXPECT_EQ(twice->AsInteger(), 6);
    ds.Next();
    EXPECT_EQ(twice->AsInteger(), 8);
    ds.Edit();
    id->SetAsInteger(5);  // recomputed as the data changes
    EXPECT_EQ(twice->AsInteger(), 10);
    EXPECT_THROW(twice->SetAsInteger(1), EDatabaseError);  // only OnCalcFields writes it
    // Moving from inside OnCalcFields would tear the ring apart.
    ds.Cancel();
    ds.OnCalcFields = [](TDataSet& d) { d.Next(); };
    EXPECT_THROW(ds.First(), EDatabaseError);
}

TEST(DataLinkEvents, LinksHearActivationEditingAndChanges) {
    TMemoryDataSet ds;
    DefinePeople(ds);
    TDataSource source;
    source.SetDataSet(&ds);
    TRecordingLink link;
    link.SetDataSource(&source);
    ds.Open();
    FillPeople(ds, 3);
    ds.First();
    link.Calls.clear();
    ds.Next();
    EXPECT_EQ(link.Calls, (std::vector<std::string>{"checkbrowse", "scrolled"}));
    link.Calls.clear();
    ds.Edit();
    ds.FieldByName("Name")->SetAsString("x");
    ds.Post();
    EXPECT_EQ(link.Calls,
              (std::vector<std::string>{"checkbrowse", "editing", "record", "field Name", "update",
                                        "checkbrowse", "browsing", "changed"}));
    link.Calls.clear();
    ds.Close();
    EXPECT_EQ(link.Calls, (std::vector<std::string>{"inactive"}));
}

TEST(DataLinkEvents, DisabledControlsHearOneChangeAtTheEnd) {
    TMemoryDataSet ds;
    DefinePeople(ds);
    TDataSource source;
    source.SetDataSet(&ds);
    TRecordingLink link;
    link.SetDataSource(&source);
    ds.Open();
    FillPeople(ds, 3);
    link.Calls.clear();
    ds.DisableControls();
    ds.DisableControls();
    for (ds.First(); !ds.Eof(); ds.Next()) {
    }
    ds.EnableControls();
    EXPECT_TRUE(link.Calls.empty() ||
                std::all_of(link.Calls.begin(), link.Calls.end(),
                            [](const std::string& c) { return c == "checkbrowse"; }));
    link.Calls.clear();
    ds.EnableControls();
    EXPECT_EQ(link.Calls, (std::vector<std::string>{"changed"}));
}

// A step tells only what watches the dataset at that step: a walk nobody
// watches skips its events, one that gains a source, a scroll handler or
// disabled controls mid-walk is heard again, and an unwatched dataset in
// insert state still posts its record before it moves.
TEST(DataLinkEvents, EachStepIsHeardByWhatWatchesTheDataSetThen) {
    TMemoryDataSet ds;
    DefinePeople(ds);
    TDataSource source;
    TRecordingLink link;
    link.SetDataSource(&source);
    ds.Open();
    FillPeople(ds, 6);
    std::vector<std::string> scrolls;
    struct TStep {
        const char* What;
        std::function<void()> Watch, Unwatch;
        std::vector<std::string> Heard, Scrolled;
    };
    const TStep steps[] = {
        {"nobody", [] {}, [] {}, {}, {}},
        {"a source", [&] { source.SetDataSet(&ds); }, [&] { source.SetDataSet(nullptr); },
         {"checkbrowse", "scrolled"}, {}},
        {"a scroll handler",
         [&] { ds.AfterScroll = [&](TDataSet&) { scrolls.push_back("after"); }; },
         [&] { ds.AfterScroll = nullptr; }, {}, {"after"}},
        {"disabled controls over a source",
         [&] {
             source.SetDataSet(&ds);
             ds.DisableControls();
         },
         [&] {
             link.Calls.clear();
             ds.EnableControls();
             EXPECT_EQ(link.Calls, (std::vector<std::string>{"changed"}));
             source.SetDataSet(nullptr);
         },
         {"checkbrowse"}, {}},
        {"nobody again", [] {}, [] {}, {}, {}},
    };
    ds.First();
    int expected = 1;
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.What);
        step.Watch();
        link.Calls.clear();
        scrolls.clear();
        ds.Next();
        ++expected;
        EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), expected);
        EXPECT_EQ(link.Calls, step.Heard);
        EXPECT_EQ(scrolls, step.Scrolled);
        step.Unwatch();
    }
    ds.Append();
    ds.FieldByName("ID")->SetAsInteger(7);
    ds.FieldByName("Name")->SetAsString("N7");
    ds.Prior();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 7);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 6);
}

// The fields a dataset makes as it opens and frees as it closes are heard
// as before wherever someone listens: a change left pending for disabled
// controls over a source, and the same fields whether anyone listens or not.
TEST(DataLinkEvents, FieldsMadeAndFreedAreHeardWhereSomeoneListens) {
    struct TCase {
        const char* What;
        bool Source;
        bool Disabled;
        std::vector<std::string> HeardAtEnable;
    };
    const TCase cases[] = {
        {"nobody", false, false, {}},
        {"a source", true, false, {}},
        {"disabled controls without a source", false, true, {}},
        {"disabled controls over a source", true, true, {"changed"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TMemoryDataSet ds;
        DefinePeople(ds);
        TDataSource source;
        TRecordingLink link;
        link.SetDataSource(&source);
        if (c.Source) source.SetDataSet(&ds);
        if (c.Disabled) ds.DisableControls();
        ds.Open();
        ASSERT_EQ(ds.FieldCount(), 3);
        EXPECT_EQ(ds.Fields()[1]->FieldName(), "Name");
        EXPECT_EQ(ds.Fields()[1]->DataSet(), &ds);
        link.Calls.clear();
        if (c.Disabled) ds.EnableControls();
        EXPECT_EQ(link.Calls, c.HeardAtEnable);
        ds.Close();
        EXPECT_EQ(ds.FieldCount(), 0);
        ds.Open();
        EXPECT_EQ(ds.FieldCount(), 3);
        ds.Close();
    }
}

TEST(DataLinkEvents, FreeingTheDataSetDetachesItsSources) {
    TDataSource source;
    TRecordingLink link;
    link.SetDataSource(&source);
    {
        TMemoryDataSet ds;
        DefinePeople(ds);
        source.SetDataSet(&ds);
        ds.Open();
        EXPECT_TRUE(link.Active());
    }
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
}

}  // namespace
