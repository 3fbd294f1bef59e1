// The state machine as a table: every operation in every state either leads
// to the expected state or raises a clear EDatabaseError naming the dataset.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/dataset/testing/test_support.h"

namespace {

// Puts a fresh dataset into a chosen starting state, runs one named operation on it and checks the
// error text and the state afterwards. Each table row names start, operation, resulting state and,
// if the call must fail, the message. MakeInState builds the dataset, OperationNamed turns the
// name into a call, and the table test joins the two for each row. Two further tests cover what
// the table cannot show: what happens to the data when an edit is left, and a field that refuses
// writes. The order of these values matters, because StartName uses them as an index.
enum class Start {
    Inactive,
    BrowseEmpty,
    Browse,
    BrowseReadOnly,
    Edit,
    Insert,
    SetKey,
    CalcFields
};

// Lets the table enter the states a memory dataset does not reach by itself.
class TStateDataSet : public TMemoryDataSet {
public:
    using TDataSet::SetState;
};

// Returns a new dataset for each call, so no table row sees what another one did. The steps follow
// the states: closed, open and empty, filled with three records, and then the special state on the
// first record.
std::unique_ptr<TStateDataSet> MakeInState(Start start) {
    auto Ds = std::make_unique<TStateDataSet>();
    Ds->SetName("Test");
    DefinePeople(*Ds);
    // Returning before Open() leaves the dataset without default fields, which is why SetField on
    // a closed dataset fails on the field name.
    if (start == Start::Inactive) return Ds;
    Ds->Open();
    if (start != Start::BrowseEmpty) FillPeople(*Ds, 3);
    Ds->First();
    switch (start) {
        case Start::BrowseReadOnly:
            // Set after filling, because a read-only dataset refuses inserts.
            Ds->ReadOnly = true;
            break;
        case Start::Edit:
            Ds->Edit();
            // The change marks the record as modified, so operations that leave it have something
            // to post.
            Ds->FieldByName("Name")->SetAsString("edited");
            break;
        case Start::Insert:
            Ds->Insert();
            // An ID of its own keeps the new record apart from the filled ones when an operation
            // posts it.
            Ds->FieldByName("ID")->SetAsInteger(10);
            break;
        case Start::SetKey:
            Ds->SetState(dsSetKey);
            break;
        case Start::CalcFields:
            // A temporary state has to be ended with RestoreState, which the table test does after
            // its checks.
            Ds->SetTempState(dsCalcFields);
            break;
        default:
            break;
    }
    return Ds;
}

using Operation = std::function<void(TDataSet&)>;

// The state is compared after a failure too, so in rows with an error it holds the state the
// dataset must have kept.
struct Case {
    Start start;
    const char* operation;
    TDataSetState after;  // when the operation is allowed
    const char* error;    // else the message after "Test: "
};

// These texts leave out the "Test: " prefix that the dataset puts before them from its name.
const char* kClosed = "Cannot perform this operation on a closed dataset";
const char* kNotEditing = "Dataset not in edit or insert mode";
const char* kReadOnly = "Cannot modify a read-only dataset";
const char* kEmpty = "Cannot perform this operation on an empty dataset";
const char* kTemp = "Cannot perform this operation in state dsCalcFields";

// An unknown name gives an empty function, which the test catches with an ASSERT before calling
// it, so a misspelt table entry fails clearly.
Operation OperationNamed(const std::string& Name) {
    if (Name == "Open") return [](TDataSet& D) { D.Open(); };
    if (Name == "Close") return [](TDataSet& D) { D.Close(); };
    if (Name == "First") return [](TDataSet& D) { D.First(); };
    if (Name == "Next") return [](TDataSet& D) { D.Next(); };
    if (Name == "Last") return [](TDataSet& D) { D.Last(); };
    if (Name == "Insert") return [](TDataSet& D) { D.Insert(); };
    if (Name == "Append") return [](TDataSet& D) { D.Append(); };
    if (Name == "Edit") return [](TDataSet& D) { D.Edit(); };
    if (Name == "Post") return [](TDataSet& D) { D.Post(); };
    if (Name == "Cancel") return [](TDataSet& D) { D.Cancel(); };
    if (Name == "Delete") return [](TDataSet& D) { D.Delete(); };
    if (Name == "Refresh") return [](TDataSet& D) { D.Refresh(); };
    // Writes straight to a field without calling Edit() first, so it succeeds only where the state
    // already allows writing.
    if (Name == "SetField") return [](TDataSet& D) { D.FieldByName("Amount")->SetAsFloat(2); };
    // The result is ignored: whether ID 2 exists differs between start states, and only state and
    // errors count here.
    if (Name == "Locate") return [](TDataSet& D) { D.Locate("ID", 2, 0); };
    return nullptr;
}

// Post asks for an editing state before anything else, so a closed dataset answers with that
// message and not with the closed one. Cancel is accepted in each state listed with it and does
// nothing where there is no edit. Moving, Refresh and Locate first end an edit, so from Edit or
// Insert they finish in dsBrowse. In dsCalcFields even Close is refused, while Open on an open
// dataset changes nothing.
const Case kCases[] = {
    {Start::Inactive, "Open", dsBrowse, nullptr},
    {Start::Inactive, "Close", dsInactive, nullptr},
    {Start::Inactive, "First", dsInactive, kClosed},
    {Start::Inactive, "Next", dsInactive, kClosed},
    {Start::Inactive, "Last", dsInactive, kClosed},
    {Start::Inactive, "Insert", dsInactive, kClosed},
    {Start::Inactive, "Append", dsInactive, kClosed},
    {Start::Inactive, "Edit", dsInactive, kClosed},
    {Start::Inactive, "Post", dsInactive, kNotEditing},
    {Start::Inactive, "Cancel", dsInactive, nullptr},
    {Start::Inactive, "Delete", dsInactive, kClosed},
    {Start::Inactive, "Refresh", dsInactive, kClosed},
    {Start::Inactive, "SetField", dsInactive, "Field 'Amount' not found"},  // no default fields yet
    {Start::Inactive, "Locate", dsInactive, kClosed},

    {Start::BrowseEmpty, "Open", dsBrowse, nullptr},
    {Start::BrowseEmpty, "Close", dsInactive, nullptr},
    {Start::BrowseEmpty, "First", dsBrowse, nullptr},
    {Start::BrowseEmpty, "Next", dsBrowse, nullptr},
    {Start::BrowseEmpty, "Last", dsBrowse, nullptr},
    {Start::BrowseEmpty, "Insert", dsInsert, nullptr},
    {Start::BrowseEmpty, "Append", dsInsert, nullptr},
    {Start::BrowseEmpty, "Edit", dsInsert, nullptr},  // nothing to edit: a new record
    {Start::BrowseEmpty, "Post", dsBrowse, kNotEditing},
    {Start::BrowseEmpty, "Cancel", dsBrowse, nullptr},
    {Start::BrowseEmpty, "Delete", dsBrowse, kEmpty},
    {Start::BrowseEmpty, "Refresh", dsBrowse, nullptr},
    {Start::BrowseEmpty, "SetField", dsBrowse, kNotEditing},
    {Start::BrowseEmpty, "Locate", dsBrowse, nullptr},

    {Start::Browse, "Open", dsBrowse, nullptr},
    {Start::Browse, "Close", dsInactive, nullptr},
    {Start::Browse, "First", dsBrowse, nullptr},
    {Start::Browse, "Next", dsBrowse, nullptr},
    {Start::Browse, "Last", dsBrowse, nullptr},
    {Start::Browse, "Insert", dsInsert, nullptr},
    {Start::Browse, "Append", dsInsert, nullptr},
    {Start::Browse, "Edit", dsEdit, nullptr},
    {Start::Browse, "Post", dsBrowse, kNotEditing},
    {Start::Browse, "Cancel", dsBrowse, nullptr},
    {Start::Browse, "Delete", dsBrowse, nullptr},
    {Start::Browse, "Refresh", dsBrowse, nullptr},
    {Start::Browse, "SetField", dsBrowse, kNotEditing},
    {Start::Browse, "Locate", dsBrowse, nullptr},

    {Start::BrowseReadOnly, "Insert", dsBrowse, kReadOnly},
    {Start::BrowseReadOnly, "Append", dsBrowse, kReadOnly},
    {Start::BrowseReadOnly, "Edit", dsBrowse, kReadOnly},
    {Start::BrowseReadOnly, "Delete", dsBrowse, kReadOnly},
    {Start::BrowseReadOnly, "Next", dsBrowse, nullptr},

    {Start::Edit, "Open", dsEdit, nullptr},
    {Start::Edit, "Close", dsInactive, nullptr},
    {Start::Edit, "First", dsBrowse, nullptr},  // posts the change first
    {Start::Edit, "Next", dsBrowse, nullptr},
    {Start::Edit, "Last", dsBrowse, nullptr},
    {Start::Edit, "Insert", dsInsert, nullptr},
    {Start::Edit, "Append", dsInsert, nullptr},
    {Start::Edit, "Edit", dsEdit, nullptr},
    {Start::Edit, "Post", dsBrowse, nullptr},
    {Start::Edit, "Cancel", dsBrowse, nullptr},
    {Start::Edit, "Delete", dsBrowse, nullptr},
    {Start::Edit, "Refresh", dsBrowse, nullptr},
    {Start::Edit, "SetField", dsEdit, nullptr},
    {Start::Edit, "Locate", dsBrowse, nullptr},

    {Start::Insert, "Open", dsInsert, nullptr},
    {Start::Insert, "Close", dsInactive, nullptr},
    {Start::Insert, "First", dsBrowse, nullptr},
    {Start::Insert, "Next", dsBrowse, nullptr},
    {Start::Insert, "Last", dsBrowse, nullptr},
    {Start::Insert, "Insert", dsInsert, nullptr},
    {Start::Insert, "Append", dsInsert, nullptr},
    {Start::Insert, "Edit", dsInsert, nullptr},
    {Start::Insert, "Post", dsBrowse, nullptr},
    {Start::Insert, "Cancel", dsBrowse, nullptr},
    {Start::Insert, "Delete", dsBrowse, nullptr},  // cancels the new record
    {Start::Insert, "Refresh", dsBrowse, nullptr},
    {Start::Insert, "SetField", dsInsert, nullptr},
    {Start::Insert, "Locate", dsBrowse, nullptr},

    {Start::SetKey, "Close", dsInactive, nullptr},
    {Start::SetKey, "First", dsBrowse, nullptr},
    {Start::SetKey, "Next", dsBrowse, nullptr},
    {Start::SetKey, "Edit", dsEdit, nullptr},
    {Start::SetKey, "Post", dsBrowse, nullptr},
    {Start::SetKey, "Cancel", dsBrowse, nullptr},
    {Start::SetKey, "Delete", dsBrowse, nullptr},
    {Start::SetKey, "SetField", dsSetKey, kNotEditing},  // the memory dataset has no key buffer

    {Start::CalcFields, "Open", dsCalcFields, nullptr},
    {Start::CalcFields, "Close", dsCalcFields, kTemp},
    {Start::CalcFields, "First", dsCalcFields, kTemp},
    {Start::CalcFields, "Next", dsCalcFields, kTemp},
    {Start::CalcFields, "Insert", dsCalcFields, kTemp},
    {Start::CalcFields, "Append", dsCalcFields, kTemp},
    {Start::CalcFields, "Edit", dsCalcFields, kTemp},
    {Start::CalcFields, "Post", dsCalcFields, kNotEditing},
    {Start::CalcFields, "Cancel", dsCalcFields, nullptr},
    {Start::CalcFields, "Delete", dsCalcFields, kTemp},
    {Start::CalcFields, "Locate", dsCalcFields, kTemp},
};

const char* StartName(Start S) {
    // Must list the names in the order of the Start values, one for each; a value added there
    // needs its name here.
    static const char* const Names[] = {"Inactive", "BrowseEmpty", "Browse", "BrowseReadOnly",
                                        "Edit",     "Insert",      "SetKey", "CalcFields"};
    return Names[static_cast<int>(S)];
}

TEST(DataSetStateMachine, EveryOperationInEveryState) {
    for (const Case& C : kCases) {
        // Names start state and operation in each failure message of this round, since all rows
        // share the same checks.
        SCOPED_TRACE(std::string(StartName(C.start)) + " / " + C.operation);
        auto Ds = MakeInState(C.start);
        Operation Op = OperationNamed(C.operation);
        // ASSERT ends the test here, because calling an empty function would throw
        // std::bad_function_call.
        ASSERT_TRUE(Op);
        if (C.error == nullptr) {
            EXPECT_NO_THROW(Op(*Ds));
        } else {
            try {
                Op(*Ds);
                // Records the failure without leaving the test, so the state check below and the
                // remaining rows still run.
                ADD_FAILURE() << "no error";
            } catch (const EDatabaseError& E) {
                // Compares the whole message. It must begin with the dataset's name, so the user
                // can tell which dataset refused.
                EXPECT_EQ(std::string(E.what()), std::string("Test: ") + C.error);
            }
        }
        // Compares names instead of enum values, so a failure prints readable states. It runs for
        // allowed and refused operations alike.
        EXPECT_EQ(DataSetStateName(Ds->State()), std::string(DataSetStateName(C.after)));
        // Close is refused in dsCalcFields, so the dataset is taken back to dsBrowse before it is
        // destroyed.
        if (C.start == Start::CalcFields) Ds->RestoreState(dsBrowse);
    }
}

TEST(DataSetStateMachine, PostingFromAnotherStateKeepsTheEdit) {
    // Moving away from an edited record posts it; an unmodified one is cancelled.
    auto Ds = MakeInState(Start::Edit);
    // Leaves the edited first record, which posts it; First() then returns to it, so the value
    // read is the stored one and not the edit buffer.
    Ds->Next();
    Ds->First();
    EXPECT_EQ(Ds->FieldByName("Name")->AsString(), "edited");
    // This time no field is assigned, so the step away has nothing to store and just ends the
    // edit.
    Ds->Edit();
    Ds->Next();
    EXPECT_FALSE(Ds->Modified());
    EXPECT_EQ(Ds->State(), dsBrowse);
}

TEST(DataSetStateMachine, ReadOnlyFieldRefusesWritesWhileEditing) {
    auto Ds = MakeInState(Start::Browse);
    // Locks one field only: Edit() still works, and the refusal comes from the assignment, with
    // the field named in the message.
    Ds->FieldByName("Name")->ReadOnly = true;
    Ds->Edit();
    try {
        Ds->FieldByName("Name")->SetAsString("x");
        FAIL();
    } catch (const EDatabaseError& E) {
        EXPECT_STREQ(E.what(), "Test: Field 'Name' cannot be modified");
    }
}

}  // namespace
