// The state machine as a table: every operation in every state either leads
// to the expected state or raises a clear EDatabaseError naming the dataset.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/dataset/testing/test_support.h"

namespace {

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

std::unique_ptr<TStateDataSet> MakeInState(Start start) {
    auto ds = std::make_unique<TStateDataSet>();
    ds->SetName("Test");
    DefinePeople(*ds);
    if (start == Start::Inactive) return ds;
    ds->Open();
    if (start != Start::BrowseEmpty) FillPeople(*ds, 3);
    ds->First();
    switch (start) {
        case Start::BrowseReadOnly:
            ds->ReadOnly = true;
            break;
        case Start::Edit:
            ds->Edit();
            ds->FieldByName("Name")->SetAsString("edited");
            break;
        case Start::Insert:
            ds->Insert();
            ds->FieldByName("ID")->SetAsInteger(10);
            break;
        case Start::SetKey:
            ds->SetState(dsSetKey);
            break;
        case Start::CalcFields:
            ds->SetTempState(dsCalcFields);
            break;
        default:
            break;
    }
    return ds;
}

using Operation = std::function<void(TDataSet&)>;

struct Case {
    Start start;
    const char* operation;
    TDataSetState after;  // when the operation is allowed
    const char* error;    // else the message after "Test: "
};

const char* kClosed = "Cannot perform this operation on a closed dataset";
const char* kNotEditing = "Dataset not in edit or insert mode";
const char* kReadOnly = "Cannot modify a read-only dataset";
const char* kEmpty = "Cannot perform this operation on an empty dataset";
const char* kTemp = "Cannot perform this operation in state dsCalcFields";

Operation OperationNamed(const std::string& name) {
    if (name == "Open") return [](TDataSet& d) { d.Open(); };
    if (name == "Close") return [](TDataSet& d) { d.Close(); };
    if (name == "First") return [](TDataSet& d) { d.First(); };
    if (name == "Next") return [](TDataSet& d) { d.Next(); };
    if (name == "Last") return [](TDataSet& d) { d.Last(); };
    if (name == "Insert") return [](TDataSet& d) { d.Insert(); };
    if (name == "Append") return [](TDataSet& d) { d.Append(); };
    if (name == "Edit") return [](TDataSet& d) { d.Edit(); };
    if (name == "Post") return [](TDataSet& d) { d.Post(); };
    if (name == "Cancel") return [](TDataSet& d) { d.Cancel(); };
    if (name == "Delete") return [](TDataSet& d) { d.Delete(); };
    if (name == "Refresh") return [](TDataSet& d) { d.Refresh(); };
    if (name == "SetField") return [](TDataSet& d) { d.FieldByName("Amount")->SetAsFloat(2); };
    if (name == "Locate") return [](TDataSet& d) { d.Locate("ID", 2, 0); };
    return nullptr;
}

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

const char* StartName(Start s) {
    static const char* const names[] = {"Inactive", "BrowseEmpty", "Browse", "BrowseReadOnly",
                                        "Edit",     "Insert",      "SetKey", "CalcFields"};
    return names[static_cast<int>(s)];
}

TEST(DataSetStateMachine, EveryOperationInEveryState) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(StartName(c.start)) + " / " + c.operation);
        auto ds = MakeInState(c.start);
        Operation op = OperationNamed(c.operation);
        ASSERT_TRUE(op);
        if (c.error == nullptr) {
            EXPECT_NO_THROW(op(*ds));
        } else {
            try {
                op(*ds);
                ADD_FAILURE() << "no error";
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(std::string(e.what()), std::string("Test: ") + c.error);
            }
        }
        EXPECT_EQ(DataSetStateName(ds->State()), std::string(DataSetStateName(c.after)));
        if (c.start == Start::CalcFields) ds->RestoreState(dsBrowse);
    }
}

TEST(DataSetStateMachine, PostingFromAnotherStateKeepsTheEdit) {
    // Moving away from an edited record posts it; an unmodified one is cancelled.
    auto ds = MakeInState(Start::Edit);
    ds->Next();
    ds->First();
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "edited");
    ds->Edit();
    ds->Next();
    EXPECT_FALSE(ds->Modified());
    EXPECT_EQ(ds->State(), dsBrowse);
}

TEST(DataSetStateMachine, ReadOnlyFieldRefusesWritesWhileEditing) {
    auto ds = MakeInState(Start::Browse);
    ds->FieldByName("Name")->ReadOnly = true;
    ds->Edit();
    try {
        ds->FieldByName("Name")->SetAsString("x");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Test: Field 'Name' cannot be modified");
    }
}

}  // namespace
