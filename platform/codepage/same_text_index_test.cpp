#include "platform/codepage/same_text_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The names of a list of Count entries: every third one repeats an earlier
// name in another letter case (with Cp1252 letters beyond ASCII), the rest
// are new.
std::vector<std::string> ListOf(int Count) {
    std::vector<std::string> Names;
    for (int I = 0; I < Count; ++I) {
        if (I % 3 == 2) {
            std::string Again = Names[static_cast<size_t>(I / 2)];
            for (char& C : Again) C = C == 'e' ? 'E' : C == '\xE4' ? '\xC4' : C;
            Names.push_back(Again);
        } else {
            Names.push_back("e\xE4_field_" + std::to_string(I));
        }
    }
    return Names;
}

// The answers of a pass over every earlier name, which the index must give.
struct TExpected {
    std::vector<bool> New;
    std::vector<int32_t> First;
};
TExpected ByScanning(const std::vector<std::string>& Names) {
    TExpected Expected;
    for (size_t I = 0; I < Names.size(); ++I) {
        int32_t First = -1;
        for (size_t J = 0; J < I && First < 0; ++J) {
            if (Cp1252SameText(Names[J], Names[I])) First = static_cast<int32_t>(J);
        }
        Expected.New.push_back(First < 0);
        Expected.First.push_back(First < 0 ? static_cast<int32_t>(I) : First);
    }
    return Expected;
}

// Short lists stay in the short list, longer ones move to the hash table
// as they grow or when announced; the answers are the same either way.
TEST(SameTextIndex, AnswersAsAPassOverTheNamesWould) {
    struct Case {
        int Count;
        bool Announced;
    };
    // 24 names hold 16 different ones, 25 the 17th; 40 repeat names from
    // before and after the move.
    const Case Cases[] = {
        {0, false},  {1, false},  {4, false},  {24, false}, {25, false},
        {40, false}, {16, true},  {17, true},  {100, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Count << " names, announced " << C.Announced);
        const std::vector<std::string> Names = ListOf(C.Count);
        const TExpected Expected = ByScanning(Names);
        TSameTextIndex Index;
        if (C.Announced) Index.Reserve(Names.size());
        int32_t Distinct = 0;
        for (size_t I = 0; I < Names.size(); ++I) {
            EXPECT_EQ(Index.Add(Names[I], static_cast<int32_t>(I)), Expected.New[I]) << Names[I];
            if (Expected.New[I]) ++Distinct;
        }
        for (size_t I = 0; I < Names.size(); ++I) {
            EXPECT_EQ(Index.Find(Names[I]), Expected.First[I]) << Names[I];
        }
        EXPECT_EQ(Index.Find("missing"), -1);
        EXPECT_FALSE(Index.Contains("e\xE4_field_"));  // a prefix of every name
        EXPECT_EQ(Index.Hashed(), Distinct > static_cast<int32_t>(TSameTextIndex::kFewNames) ||
                                      (C.Announced && C.Count > 16));
        // A copy, and an index of other names assigned this one, answer as
        // it does and go on apart from it.
        const TSameTextIndex Copy(Index);
        TSameTextIndex Assigned;
        Assigned.Add("other", 0);
        Assigned = Index;
        const TSameTextIndex* const Others[] = {&Copy, &Assigned};
        for (const TSameTextIndex* Other : Others) {
            for (size_t I = 0; I < Names.size(); ++I) {
                EXPECT_EQ(Other->Find(Names[I]), Expected.First[I]) << Names[I];
            }
            EXPECT_EQ(Other->Find("other"), -1);
            EXPECT_EQ(Other->Hashed(), Index.Hashed());
        }
        EXPECT_TRUE(Assigned.Add("only in the copy", 1000));
        EXPECT_EQ(Index.Find("only in the copy"), -1);
        Index.Clear();
        EXPECT_FALSE(Index.Hashed());
        EXPECT_EQ(Index.Find(Names.empty() ? "x" : Names[0]), -1);
        // A cleared index takes names again from the first.
        EXPECT_TRUE(Index.Add("again", 7));
        EXPECT_EQ(Index.Find("AGAIN"), 7);
        EXPECT_EQ(Copy.Find("again"), -1);
    }
}

}  // namespace
