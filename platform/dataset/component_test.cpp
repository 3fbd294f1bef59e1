// The component base (owner, name, free notification) and the definition lists.
#include "platform/dataset/component.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/dataset/field_defs.h"
#include "platform/dataset/fields.h"
#include "platform/dataset/testing/test_support.h"

namespace {

class TCountedComponent : public TComponent {
public:
    TCountedComponent(TComponent* owner, int& alive) : TComponent(owner), alive_(alive) {
        ++alive_;
    }
    ~TCountedComponent() override { --alive_; }
    std::vector<TComponent*> Removed;

protected:
    void Notification(TComponent* component, TOperation operation) override {
        if (operation == TOperation::opRemove) Removed.push_back(component);
    }

private:
    int& alive_;
};

TEST(Component, OwnerFreesWhatItOwnsAndNamesAreFound) {
    int alive = 0;
    {
        TCountedComponent form(nullptr, alive);
        auto* a = new TCountedComponent(&form, alive);
        a->SetName("TableFuel");
        new TCountedComponent(&form, alive);
        EXPECT_EQ(alive, 3);
        EXPECT_EQ(form.FindComponent("TableFuel"), a);
        EXPECT_EQ(form.FindComponent("Nope"), nullptr);
        delete a;  // an owned component may go early
        EXPECT_EQ(form.Components().size(), 1u);
    }
    EXPECT_EQ(alive, 0);
}

TEST(Component, FreeNotificationTellsTheOtherSide) {
    int alive = 0;
    TCountedComponent watcher(nullptr, alive);
    auto* watched = new TCountedComponent(nullptr, alive);
    watched->FreeNotification(&watcher);
    // The address alone is compared: the object is gone.
    const auto WatchedAt = reinterpret_cast<std::uintptr_t>(watched);
    delete watched;
    ASSERT_EQ(watcher.Removed.size(), 1u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(watcher.Removed[0]), WatchedAt);
}

TEST(Component, ALookupFieldForgetsAFreedLookupDataSet) {
    TMemoryDataSet plants;
    auto* name = new TStringField(&plants);
    name->SetFieldName("FuelName");
    name->SetFieldKind(fkLookup);
    {
        TMemoryDataSet fuels;
        name->SetLookupDataSet(&fuels);
        EXPECT_EQ(name->LookupDataSet, &fuels);
    }
    EXPECT_EQ(name->LookupDataSet, nullptr);
}

TEST(Definitions, FieldDefsRefuseDuplicatesAndFindIgnoringCase) {
    TFieldDefs defs;
    defs.Add("ID", ftInteger, 0, true);
    defs.Add("Name", ftString, 20);
    EXPECT_EQ(defs.Find("name")->FieldNo, 2);
    EXPECT_THROW(defs.Add("NAME", ftString, 5), EDatabaseError);
    EXPECT_THROW(defs.Add("", ftString, 5), EDatabaseError);
    EXPECT_EQ(defs.IndexOf("Nope"), -1);
}

TEST(Definitions, FindIndexForFieldsPrefersAnExactMatch) {
    TIndexDefs defs;
    defs.Add("byWindowAndId", "windowID;ID;Lang", ixUnique);
    defs.Add("byWindow", "windowID;ID", ixPrimary | ixUnique);
    TIndexDef& upper = defs.Add("byNameCI", "Name", ixCaseInsensitive);
    upper.CaseInsFields = "Name";
    EXPECT_EQ(defs.FindIndexForFields("windowid; id").Name, "byWindow");
    EXPECT_EQ(defs.FindIndexForFields("windowID").Name, "byWindowAndId");
    EXPECT_EQ(defs.FindIndexForFields("Name").Name, "byNameCI");
    EXPECT_EQ(defs.GetIndexForFields("Name", false), nullptr);
    try {
        defs.FindIndexForFields("ID");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "No index for fields 'ID'");
    }
    EXPECT_EQ(SplitFieldNames(" A ;;B; "), (std::vector<std::string>{"A", "B"}));
}

}  // namespace
