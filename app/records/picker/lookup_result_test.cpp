// The picker's result: entries by index, values by transliterated name.
#include "app/records/picker/lookup_result.h"

#include <gtest/gtest.h>

namespace {

TEST(LookupResult, SetItemNeverWritesOutsideTheEntries) {
    TLookuptableResult result;
    result.Init(2);
    result.SetItem(0, "KndNr", "4711");
    result.SetItem(1, "AStrasse", "Hof 2");
    // One past the end, far past it and before the start change nothing.
    for (int32_t index : {2, 3, 1000, -1}) result.SetItem(index, "KndNr", "falsch");
    EXPECT_EQ(result.Count(), 2);
    EXPECT_EQ(result.GetValue("KndNr"), "4711");
    EXPECT_EQ(result.GetValue("AStrasse"), "Hof 2");
}

TEST(LookupResult, NamesMatchAfterTransliteration) {
    TLookuptableResult result;
    result.Init(3);
    result.SetItem(0, "AStrasse", "Hof 2");
    result.SetItem(1, "Stra\xDF" "e", "Weg 1");
    result.SetItem(2, "Zahl", int64_t{0});
    struct Case {
        std::string Name;
        std::string Value;
    };
    const Case cases[] = {{"astrasse", "Hof 2"}, {"ASTRASSE", "Hof 2"}, {"strasse", "Weg 1"},
                          {"STRA\xDF" "E", "Weg 1"}, {"zahl", "0"},  {"Fehlt", ""}};
    for (const Case& c : cases) EXPECT_EQ(result.GetValue(c.Name), c.Value) << c.Name;
}

TEST(LookupResult, InitEmptiesTheLastResult) {
    TLookuptableResult result;
    result.Init(1);
    result.SetItem(0, "KndNr", "1");
    result.Init(4);
    EXPECT_EQ(result.Count(), 4);
    EXPECT_EQ(result.GetValue("KndNr"), "");
    result.Init(-3);
    EXPECT_EQ(result.Count(), 0);
}

}  // namespace
