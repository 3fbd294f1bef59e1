// Events in order, the error events' fail/abort/retry, what links hear, and
// DisableControls/EnableControls.
#include <gtest/gtest.h>

#include <functional>

#include "platform/dataset/fields.h"
#include "platform/dataset/testing/test_support.h"

namespace {

// Fixture that hangs a recorder on the dataset's notification events, each adding its own name to
// one shared list. A test runs an operation and compares the list, drained through Take, with the
// exact order expected. The dataset starts closed, so a test can also see the events of opening or
// set up fields first. A test may replace a handler with one that raises or answers an error.
class EventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ds.SetName("Events");
        DefinePeople(ds);
        // Builds a handler that keeps the bare pointer to its name, which is fine for string
        // literals because they live as long as the program.
        auto Note = [this](const char* Name) {
            return [this, Name](TDataSet&) { events.push_back(Name); };
        };
        ds.BeforeOpen = Note("BeforeOpen");
        ds.AfterOpen = Note("AfterOpen");
        ds.BeforeClose = Note("BeforeClose");
        ds.AfterClose = Note("AfterClose");
        ds.BeforeInsert = Note("BeforeInsert");
        ds.AfterInsert = Note("AfterInsert");
        ds.BeforeEdit = Note("BeforeEdit");
        ds.AfterEdit = Note("AfterEdit");
        ds.BeforePost = Note("BeforePost");
        ds.AfterPost = Note("AfterPost");
        ds.BeforeCancel = Note("BeforeCancel");
        ds.AfterCancel = Note("AfterCancel");
        ds.BeforeDelete = Note("BeforeDelete");
        ds.AfterDelete = Note("AfterDelete");
        ds.BeforeScroll = Note("BeforeScroll");
        ds.AfterScroll = Note("AfterScroll");
        ds.BeforeRefresh = Note("BeforeRefresh");
        ds.AfterRefresh = Note("AfterRefresh");
        ds.OnNewRecord = Note("OnNewRecord");
    }
    // Swapping empties the log as it is read, so the next check sees just what happened since this
    // one.
    std::vector<std::string> Take() {
        std::vector<std::string> Taken;
        Taken.swap(events);
        return Taken;
    }
    using Events = std::vector<std::string>;

    TMemoryDataSet ds;
    std::vector<std::string> events;
};

TEST_F(EventsTest, EachOperationFiresItsEventsInOrder) {
    ds.Open();
    EXPECT_EQ(Take(), (Events{"BeforeOpen", "AfterOpen"}));
    ds.Append();
    // BeforeScroll comes ahead of OnNewRecord because the ring is rearranged for the new record
    // before its defaults are filled in. AfterInsert and AfterScroll wait until OnNewRecord has
    // succeeded.
    EXPECT_EQ(Take(), (Events{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert",
                              "AfterScroll"}));
    ds.FieldByName("ID")->SetAsInteger(1);
    ds.Post();
    EXPECT_EQ(Take(), (Events{"BeforePost", "AfterPost"}));
    ds.AppendRecord({2, "two"});
    // Drops the events of AppendRecord, whose parts were checked just above.
    Take();
    ds.Prior();
    EXPECT_EQ(Take(), (Events{"BeforeScroll", "AfterScroll"}));
    ds.Edit();
    EXPECT_EQ(Take(), (Events{"BeforeEdit", "AfterEdit"}));
    ds.Cancel();
    EXPECT_EQ(Take(), (Events{"BeforeCancel", "AfterCancel"}));
    ds.Insert();
    ds.Cancel();
    // Cancelling an insert leaves the new row for another one, so it carries a scroll pair inside
    // the cancel pair. The cancelled edit above stays on its record and has none.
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
    // Forget the events of opening, filling and editing; the check below is about Next alone.
    Take();
    ds.Next();
    // MoveBy runs CheckBrowseMode before DoBeforeScroll, and the changed Name makes that post
    // rather than cancel.
    EXPECT_EQ(Take(), (Events{"BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"}));
}

TEST_F(EventsTest, ABeforeEventThatRaisesStopsTheOperation) {
    ds.Open();
    FillPeople(ds, 1);
    // Delete fires BeforeDelete ahead of InternalDelete, so the exception leaves before anything
    // is removed.
    ds.BeforeDelete = [](TDataSet&) { throw EAbort(); };
    EXPECT_THROW(ds.Delete(), EAbort);
    EXPECT_EQ(ds.RecordCount(), 1);
}

TEST_F(EventsTest, AFailingOnNewRecordLeavesNoNewRecord) {
    ds.Open();
    FillPeople(ds, 2);
    // EndInsertAppend catches this failure, cancels the half-made record, goes back to browsing
    // and raises the same error again.
    ds.OnNewRecord = [](TDataSet&) { DatabaseError("no new records today"); };
    EXPECT_THROW(ds.Append(), EDatabaseError);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 2);
}

TEST_F(EventsTest, PostErrorHandlerCanRetryAbortOrFail) {
    ds.Open();
    // The new record has no ID, which makes Post fail until a handler supplies one.
    ds.Append();
    int calls = 0;
    ds.OnPostError = [&](TDataSet& D, EDatabaseError&, TDataAction& Action) {
        ++calls;
        D.FieldByName("ID")->SetAsInteger(7);  // mend the record, then try again
        // CheckOperation runs the post again after this. The second try finds ID 7 and succeeds,
        // so the handler is called once.
        Action = daRetry;
    };
    ds.Post();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 7);

    ds.Append();
    ds.OnPostError = [](TDataSet&, EDatabaseError&, TDataAction& Action) { Action = daAbort; };
    EXPECT_THROW(ds.Post(), EAbort);
    // The state changes only after a successful post, so the record is still there to be corrected
    // or cancelled.
    EXPECT_EQ(ds.State(), dsInsert);
    // Leaving Action alone means daFail, the value CheckOperation starts with, and the original
    // error goes on to the caller.
    ds.OnPostError = [](TDataSet&, EDatabaseError&, TDataAction&) {};
    EXPECT_THROW(ds.Post(), EDatabaseError);
}

TEST_F(EventsTest, CalculatedFieldsAreComputedForEveryRecordRead) {
    auto* id = new TIntegerField(&ds);
    id->SetFieldName("ID");
    id->SetDataSet(&ds);
    auto* Twice = new TIntegerField(&ds);
    Twice->SetFieldName("Twice");
    Twice->SetFieldKind(fkCalculated);
    Twice->SetDataSet(&ds);
    // The two fields made by hand take the place of the definitions from DefinePeople.
    ds.FieldDefs().Clear();
    // Both field pointers are used on each calculation: ID 3 gives 6 and ID 4 gives 8.
    ds.OnCalcFields = [&](TDataSet&) { Twice->SetAsInteger(id->AsInteger() * 2); };
    ds.Open();
    ds.AppendRecord({3});
    ds.AppendRecord({4});
    ds.First();
    EXPECT_EQ(Twice->AsInteger(), 6);
    ds.Next();
    EXPECT_EQ(Twice->AsInteger(), 8);
    ds.Edit();
    id->SetAsInteger(5);  // recomputed as the data changes
    EXPECT_EQ(Twice->AsInteger(), 10);
    EXPECT_THROW(Twice->SetAsInteger(1), EDatabaseError);  // only OnCalcFields writes it
    // Moving from inside OnCalcFields would tear the ring apart.
    ds.Cancel();
    // First reads a record and so runs this handler, whose Next is refused with a database error
    // that comes out of First.
    ds.OnCalcFields = [](TDataSet& D) { D.Next(); };
    EXPECT_THROW(ds.First(), EDatabaseError);
}

TEST(DataLinkEvents, LinksHearActivationEditingAndChanges) {
    TMemoryDataSet Ds;
    DefinePeople(Ds);
    TDataSource source;
    source.SetDataSet(&Ds);
    TRecordingLink Link;
    Link.SetDataSource(&source);
    Ds.Open();
    FillPeople(Ds, 3);
    Ds.First();
    Link.Calls.clear();
    Ds.Next();
    // The number of records in the ring did not change, so MoveBy reports a scroll and not a full
    // change.
    EXPECT_EQ(Link.Calls, (std::vector<std::string>{"checkbrowse", "scrolled"}));
    Link.Calls.clear();
    Ds.Edit();
    Ds.FieldByName("Name")->SetAsString("x");
    Ds.Post();
    // The first checkbrowse comes from Edit leaving any earlier edit, then the state change and
    // the record refresh follow. Setting Name gives the field call. Post asks links to write their
    // data (update), checks again, returns to browsing, and its Resync reports the change.
    EXPECT_EQ(Link.Calls,
              (std::vector<std::string>{"checkbrowse", "editing", "record", "field Name", "update",
                                        "checkbrowse", "browsing", "changed"}));
    Link.Calls.clear();
    Ds.Close();
    EXPECT_EQ(Link.Calls, (std::vector<std::string>{"inactive"}));
}

TEST(DataLinkEvents, DisabledControlsHearOneChangeAtTheEnd) {
    TMemoryDataSet Ds;
    DefinePeople(Ds);
    TDataSource source;
    source.SetDataSet(&Ds);
    TRecordingLink Link;
    Link.SetDataSource(&source);
    Ds.Open();
    FillPeople(Ds, 3);
    Link.Calls.clear();
    // Disabled twice, so the first EnableControls must not wake the link and the second must.
    Ds.DisableControls();
    Ds.DisableControls();
    for (Ds.First(); !Ds.Eof(); Ds.Next()) {
    }
    Ds.EnableControls();
    // Requests to leave edit mode still pass while controls are disabled, since they may have to
    // save pending input. What must not arrive is a scroll or a change.
    EXPECT_TRUE(Link.Calls.empty() ||
                std::all_of(Link.Calls.begin(), Link.Calls.end(),
                            [](const std::string& c) { return c == "checkbrowse"; }));
    Link.Calls.clear();
    Ds.EnableControls();
    EXPECT_EQ(Link.Calls, (std::vector<std::string>{"changed"}));
}

// A step tells only what watches the dataset at that step: a walk nobody
// watches skips its events, one that gains a source, a scroll handler or
// disabled controls mid-walk is heard again, and an unwatched dataset in
// insert state still posts its record before it moves.
TEST(DataLinkEvents, EachStepIsHeardByWhatWatchesTheDataSetThen) {
    TMemoryDataSet Ds;
    DefinePeople(Ds);
    TDataSource source;
    TRecordingLink link;
    link.SetDataSource(&source);
    Ds.Open();
    FillPeople(Ds, 6);
    std::vector<std::string> scrolls;
    // One kind of watcher: how to attach and remove it, what the link should hear during a single
    // Next, and what the scroll handler should record.
    struct TStep {
        const char* What;
        std::function<void()> Watch, Unwatch;
        std::vector<std::string> Heard, Scrolled;
    };
    const TStep Steps[] = {
        {"nobody", [] {}, [] {}, {}, {}},
        {"a source", [&] { source.SetDataSet(&Ds); }, [&] { source.SetDataSet(nullptr); },
         {"checkbrowse", "scrolled"}, {}},
        {"a scroll handler",
         [&] { Ds.AfterScroll = [&](TDataSet&) { scrolls.push_back("after"); }; },
         [&] { Ds.AfterScroll = nullptr; }, {}, {"after"}},
        {"disabled controls over a source",
         [&] {
             // The source is attached first, so the disabled controls have a listener owed a
             // change when they are enabled again.
             source.SetDataSet(&Ds);
             Ds.DisableControls();
         },
         [&] {
             // Enabling delivers the one change that was held back; it is checked here because the
             // loop compares before it calls Unwatch.
             link.Calls.clear();
             Ds.EnableControls();
             EXPECT_EQ(link.Calls, (std::vector<std::string>{"changed"}));
             source.SetDataSet(nullptr);
         },
         {"checkbrowse"}, {}},
        {"nobody again", [] {}, [] {}, {}, {}},
    };
    Ds.First();
    // Counts along with the five steps, from ID 1 to ID 6. A step that skips its events must still
    // land on the right record.
    int Expected = 1;
    for (const TStep& Step : Steps) {
        SCOPED_TRACE(Step.What);
        Step.Watch();
        link.Calls.clear();
        scrolls.clear();
        Ds.Next();
        ++Expected;
        EXPECT_EQ(Ds.FieldByName("ID")->AsInteger(), Expected);
        EXPECT_EQ(link.Calls, Step.Heard);
        EXPECT_EQ(scrolls, Step.Scrolled);
        Step.Unwatch();
    }
    Ds.Append();
    Ds.FieldByName("ID")->SetAsInteger(7);
    Ds.FieldByName("Name")->SetAsString("N7");
    // The six filled records and the posted one make seven, and the step back from ID 7 lands on
    // ID 6.
    Ds.Prior();
    EXPECT_EQ(Ds.State(), dsBrowse);
    EXPECT_EQ(Ds.RecordCount(), 7);
    EXPECT_EQ(Ds.FieldByName("ID")->AsInteger(), 6);
}

// The fields a dataset makes as it opens and frees as it closes are heard
// as before wherever someone listens: a change left pending for disabled
// controls over a source, and the same fields whether anyone listens or not.
TEST(DataLinkEvents, FieldsMadeAndFreedAreHeardWhereSomeoneListens) {
    // One combination of listener and disabled controls, with what the link should hear when the
    // controls are enabled after Open.
    struct TCase {
        const char* What;
        bool Source;
        bool Disabled;
        std::vector<std::string> HeardAtEnable;
    };
    const TCase Cases[] = {
        {"nobody", false, false, {}},
        {"a source", true, false, {}},
        {"disabled controls without a source", false, true, {}},
        {"disabled controls over a source", true, true, {"changed"}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        TMemoryDataSet Ds;
        DefinePeople(Ds);
        TDataSource source;
        TRecordingLink Link;
        Link.SetDataSource(&source);
        if (C.Source) source.SetDataSet(&Ds);
        // Disabled before Open, so the creation of the fields itself happens while the controls
        // are silent.
        if (C.Disabled) Ds.DisableControls();
        Ds.Open();
        ASSERT_EQ(Ds.FieldCount(), 3);
        EXPECT_EQ(Ds.Fields()[1]->FieldName(), "Name");
        EXPECT_EQ(Ds.Fields()[1]->DataSet(), &Ds);
        // Discards what was heard while opening, leaving just what EnableControls delivers.
        Link.Calls.clear();
        if (C.Disabled) Ds.EnableControls();
        EXPECT_EQ(Link.Calls, C.HeardAtEnable);
        Ds.Close();
        // The second open shows that closing left nothing behind: three fields again, not six.
        EXPECT_EQ(Ds.FieldCount(), 0);
        Ds.Open();
        EXPECT_EQ(Ds.FieldCount(), 3);
        Ds.Close();
    }
}

TEST(DataLinkEvents, FreeingTheDataSetDetachesItsSources) {
    TDataSource source;
    TRecordingLink Link;
    Link.SetDataSource(&source);
    {
        // The dataset dies at the end of this block while the source and link live on, so both
        // must have let go of it by then.
        TMemoryDataSet Ds;
        DefinePeople(Ds);
        source.SetDataSet(&Ds);
        Ds.Open();
        EXPECT_TRUE(Link.Active());
    }
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_FALSE(Link.Active());
}

}  // namespace
