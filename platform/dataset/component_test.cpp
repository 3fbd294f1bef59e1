// The component base (owner, name, free notification) and the definition lists.
#include "platform/dataset/component.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/dataset/field_defs.h"
#include "platform/dataset/fields.h"
#include "platform/dataset/testing/test_support.h"

namespace {

// Exercises component ownership and free notification, then field definitions and index lookup.
// The counted component adds one to a shared int when made and takes one off when destroyed, so a
// test can count live objects, and it records the components whose removal it is told of. The
// counter must outlive the components, so both tests that use it declare it first.
class TCountedComponent : public TComponent {
public:
    TCountedComponent(TComponent* Owner, int& Alive) : TComponent(Owner), alive_(Alive) {
        ++alive_;
    }
    ~TCountedComponent() override { --alive_; }
    std::vector<TComponent*> Removed;

protected:
    void Notification(TComponent* component, TOperation Operation) override {
        if (Operation == TOperation::opRemove) Removed.push_back(component);
    }

private:
    int& alive_;
};

TEST(Component, OwnerFreesWhatItOwnsAndNamesAreFound) {
    int Alive = 0;
    {
        TCountedComponent Form(nullptr, Alive);
        auto* A = new TCountedComponent(&Form, Alive);
        A->SetName("TableFuel");
        // Not deleted by hand: Form must free it at the end of the block for the count to reach 0.
        new TCountedComponent(&Form, Alive);
        EXPECT_EQ(Alive, 3);
        EXPECT_EQ(Form.FindComponent("TableFuel"), A);
        EXPECT_EQ(Form.FindComponent("Nope"), nullptr);
        delete A;  // an owned component may go early
        // The early delete must also take A off the owner's list, or Form would free it a second
        // time.
        EXPECT_EQ(Form.Components().size(), 1u);
    }
    EXPECT_EQ(Alive, 0);
}

TEST(Component, FreeNotificationTellsTheOtherSide) {
    int Alive = 0;
    TCountedComponent Watcher(nullptr, Alive);
    auto* Watched = new TCountedComponent(nullptr, Alive);
    // The object called is the one watched; the argument is the one told when it goes.
    Watched->FreeNotification(&Watcher);
    // The address alone is compared: the object is gone.
    const auto WatchedAt = reinterpret_cast<std::uintptr_t>(Watched);
    delete Watched;
    ASSERT_EQ(Watcher.Removed.size(), 1u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(Watcher.Removed[0]), WatchedAt);
}

TEST(Component, ALookupFieldForgetsAFreedLookupDataSet) {
    TMemoryDataSet Plants;
    auto* name = new TStringField(&Plants);
    name->SetFieldName("FuelName");
    name->SetFieldKind(fkLookup);
    {
        // Fuels dies at the end of this block while the field still refers to it.
        TMemoryDataSet Fuels;
        name->SetLookupDataSet(&Fuels);
        EXPECT_EQ(name->LookupDataSet, &Fuels);
    }
    EXPECT_EQ(name->LookupDataSet, nullptr);
}

TEST(Definitions, FieldDefsRefuseDuplicatesAndFindIgnoringCase) {
    TFieldDefs Defs;
    Defs.Add("ID", ftInteger, 0, true);
    Defs.Add("Name", ftString, 20);
    // Field numbers count from 1, so the second definition has 2.
    EXPECT_EQ(Defs.Find("name")->FieldNo, 2);
    EXPECT_THROW(Defs.Add("NAME", ftString, 5), EDatabaseError);
    EXPECT_THROW(Defs.Add("", ftString, 5), EDatabaseError);
    EXPECT_EQ(Defs.IndexOf("Nope"), -1);
}

TEST(Definitions, FindIndexForFieldsPrefersAnExactMatch) {
    TIndexDefs Defs;
    Defs.Add("byWindowAndId", "windowID;ID;Lang", ixUnique);
    Defs.Add("byWindow", "windowID;ID", ixPrimary | ixUnique);
    TIndexDef& Upper = Defs.Add("byNameCI", "Name", ixCaseInsensitive);
    Upper.CaseInsFields = "Name";
    // The exact match wins although byWindowAndId was added earlier and starts with the same two
    // fields.
    EXPECT_EQ(Defs.FindIndexForFields("windowid; id").Name, "byWindow");
    // Nothing matches exactly, so the first index added that begins with this field is taken.
    EXPECT_EQ(Defs.FindIndexForFields("windowID").Name, "byWindowAndId");
    EXPECT_EQ(Defs.FindIndexForFields("Name").Name, "byNameCI");
    EXPECT_EQ(Defs.GetIndexForFields("Name", false), nullptr);
    try {
        // ID is part of two indexes but leads neither, so neither serves.
        Defs.FindIndexForFields("ID");
        FAIL();
    } catch (const EDatabaseError& E) {
        EXPECT_STREQ(E.what(), "No index for fields 'ID'");
    }
    EXPECT_EQ(SplitFieldNames(" A ;;B; "), (std::vector<std::string>{"A", "B"}));
}

}  // namespace
