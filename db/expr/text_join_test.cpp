// Joining texts into a value leaves it as adding each part to it one after
// another does: its type, Null or not, size and text, for every sequence
// of up to four parts of the value kinds that meet in a || chain (Null,
// plain, wide and fixed-width texts, a number) and for long chains.
#include "db/expr/text_join.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/foundation/values/data_types.h"

namespace {

using TMaker = std::function<void(TVDBVariant&)>;

struct TKind {
    const char* Name;
    TMaker Make;
};

std::vector<TKind> Kinds() {
    return {
        {"Null text", [](TVDBVariant& V) { V.Clear(btString); }},
        {"'ab'", [](TVDBVariant& V) { V.Clear(0); V.SetAsString("ab"); }},
        {"'xyz'", [](TVDBVariant& V) { V.Clear(0); V.SetAsString("xyz"); }},
        {"N'w\u00e9'", [](TVDBVariant& V) { V.Clear(0); V.SetAsWideString(u"w\u00e9"); }},
        {"CHAR 'c'", [](TVDBVariant& V) { V.Clear(btChar); V.SetAsString("c"); }},
        {"WCHAR 'd'", [](TVDBVariant& V) { V.Clear(btWideChar); V.SetAsWideString(u"d"); }},
        {"Null number", [](TVDBVariant& V) { V.Clear(btInteger); }},
    };
}

std::string Describe(const TVDBVariant& V) {
    if (V.IsNull()) return "Null of type " + std::to_string(V.GetDataType());
    std::u16string Wide = V.GetAsWideString();
    return "type " + std::to_string(V.GetDataType()) + ", size " +
           std::to_string(V.GetDataSize()) + ", \"" + V.GetAsString() + "\" (" +
           std::to_string(Wide.size()) + " wide characters)";
}

// Each way's outcome, or the error code it raised.
std::string Outcome(const std::function<void(TVDBVariant&)>& Run) {
    TVDBVariant Value;
    try {
        Run(Value);
    } catch (const std::exception& Error) {
        return std::string("error: ") + Error.what();
    }
    return Describe(Value);
}

}  // namespace

TEST(TextJoin, EverySequenceEndsAsAddingPartByPart) {
    const std::vector<TKind> Pool = Kinds();
    const size_t N = Pool.size();
    int Sequences = 0;
    for (size_t Length = 1; Length <= 4; ++Length) {
        size_t Total = 1;
        for (size_t I = 0; I < Length; ++I) Total *= N;
        for (size_t Code = 0; Code < Total; ++Code) {
            std::vector<size_t> Parts;
            std::string Name;
            for (size_t I = 0, C = Code; I < Length; ++I, C /= N) {
                Parts.push_back(C % N);
                Name += std::string(I ? " + " : "") + Pool[C % N].Name;
            }
            const auto ByAdd = [&](TVDBVariant& Value) {
                Pool[Parts[0]].Make(Value);
                TVDBVariant Part;
                for (size_t I = 1; I < Parts.size(); ++I) {
                    Pool[Parts[I]].Make(Part);
                    Value.Add(Part);
                }
            };
            const auto ByJoin = [&](TVDBVariant& Value) {
                Pool[Parts[0]].Make(Value);
                TVDBTextJoin Join(Value);
                TVDBVariant Part;
                for (size_t I = 1; I < Parts.size(); ++I) {
                    Pool[Parts[I]].Make(Part);
                    Join.Append(Part);
                }
                Join.Finish();
            };
            ASSERT_EQ(Outcome(ByJoin), Outcome(ByAdd)) << Name;
            ++Sequences;
        }
    }
    EXPECT_EQ(Sequences, 7 + 49 + 343 + 2401);
}

TEST(TextJoin, ALongChainEndsAsAddingPartByPart) {
    const std::vector<TKind> Pool = Kinds();
    // Plain texts, then a wide one halfway, Nulls and fixed-width ones
    // among them.
    std::vector<size_t> Parts;
    for (size_t I = 0; I < 3000; ++I) {
        Parts.push_back(I == 1500 ? 3 : I % 7 == 3 ? 0 : I % 11 == 5 ? 4 : 1 + I % 2);
    }
    const auto Run = [&](bool Join) {
        return Outcome([&](TVDBVariant& Value) {
            Pool[Parts[0]].Make(Value);
            TVDBTextJoin Joined(Value);
            TVDBVariant Part;
            for (size_t I = 1; I < Parts.size(); ++I) {
                Pool[Parts[I]].Make(Part);
                if (Join) {
                    Joined.Append(Part);
                } else {
                    Value.Add(Part);
                }
            }
            if (Join) Joined.Finish();
        });
    };
    EXPECT_EQ(Run(true), Run(false));
}
