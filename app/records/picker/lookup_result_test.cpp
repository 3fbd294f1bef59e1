// The picker's result: entries by index, values by transliterated name.
#include "app/records/picker/lookup_result.h"

#include <gtest/gtest.h>

namespace {

// Checks the result object on local instances, so the shared LookupResult is never touched. Init
// comes first in each test, because SetItem writes only into slots that Init has made.
TEST(LookupResult, SetItemNeverWritesOutsideTheEntries) {
    TLookuptableResult Result;
    Result.Init(2);
    Result.SetItem(0, "KndNr", "4711");
    Result.SetItem(1, "AStrasse", "Hof 2");
    // One past the end, far past it and before the start change nothing.
    for (int32_t Index : {2, 3, 1000, -1}) Result.SetItem(Index, "KndNr", "falsch");
    EXPECT_EQ(Result.Count(), 2);
    EXPECT_EQ(Result.GetValue("KndNr"), "4711");
    EXPECT_EQ(Result.GetValue("AStrasse"), "Hof 2");
}

TEST(LookupResult, NamesMatchAfterTransliteration) {
    TLookuptableResult Result;
    Result.Init(3);
    Result.SetItem(0, "AStrasse", "Hof 2");
    // The literal is split because a hex escape takes in every hex digit after it, and the e would
    // count as one.
    Result.SetItem(1, "Stra\xDF" "e", "Weg 1");
    Result.SetItem(2, "Zahl", int64_t{0});
    struct Case {
        std::string Name;
        std::string Value;
    };
    // Whole names are compared: "strasse" finds entry 1 and not "AStrasse", which merely ends the
    // same way.
    const Case Cases[] = {{"astrasse", "Hof 2"}, {"ASTRASSE", "Hof 2"}, {"strasse", "Weg 1"},
                          {"STRA\xDF" "E", "Weg 1"}, {"zahl", "0"},  {"Fehlt", ""}};
    for (const Case& C : Cases) EXPECT_EQ(Result.GetValue(C.Name), C.Value) << C.Name;
}

TEST(LookupResult, InitEmptiesTheLastResult) {
    TLookuptableResult Result;
    Result.Init(1);
    Result.SetItem(0, "KndNr", "1");
    Result.Init(4);
    EXPECT_EQ(Result.Count(), 4);
    EXPECT_EQ(Result.GetValue("KndNr"), "");
    Result.Init(-3);
    EXPECT_EQ(Result.Count(), 0);
}

}  // namespace
