// Unions: pairing by position and by name, and UNION, INTERSECT and EXCEPT
// with and without ALL against a plain evaluator over random tables.
#include "db/sql/operators/ao_union.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "db/foundation/errors/exception.h"
#include "db/sql/operators/ao_table_expr.h"
#include "db/sql/operators/relational_errors.h"
#include "db/sql/testing/relational_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

// Every union here is made from two fresh table operators and no outer operator. Building one
// already opens both inputs, so the tables must exist before Union is called, and a refusal comes
// out of that call rather than out of OpenRoot.
class VDBAOUnionTest : public TRelationalTestBed {
protected:
    // The empty select list stands for all fields of the table, as the field names expected below
    // show.
    std::unique_ptr<TVDBAOBase> AllOf(const std::string& Table) {
        auto Operator = TableOperator(Table);
        TVDBSelectList All;
        Operator->ApplySelectList(All, false);
        return Operator;
    }
    std::unique_ptr<TVDBAOUnion> Union(const std::string& A, const std::string& B, uint8_t Type,
                                       bool WithDistinct, bool ByName = false,
                                       const TVDBFields* By = nullptr) {
        return std::make_unique<TVDBAOUnion>(AllOf(A), By, WithDistinct, ByName, nullptr, nullptr,
                                             Type, AllOf(B));
    }
};

// Table b holds the names of a in another order and one fewer, so the two ways of pairing give
// different rows. By position A pairs with C and B with A, the third field of a has no partner,
// and the right row comes out as 30|10 under the left names.
TEST_P(VDBAOUnionTest, FieldsPairByPositionUpToTheShorterInputOrByName) {
    CreateRows("a", {"A", "B", "C"}, {{1, 2, 3}});
    CreateRows("b", {"C", "A"}, {{30, 10}});
    CreateRows("c", {"X"}, {{7}});
    auto Positional = Union("a", "b", VDBUnionType::Union, false);
    OpenRoot(*Positional);
    EXPECT_EQ(FieldNames(*Positional->ResultTable), (Strings{"A", "B"}));
    EXPECT_EQ(Rows(*Positional), (Strings{"1|2", "30|10"}));

    // By name only A and C occur on both sides. B drops out, and the right row is turned round to
    // the left order: A is 10 and C is 30.
    auto ByName = Union("a", "b", VDBUnionType::Union, false, true);
    OpenRoot(*ByName);
    EXPECT_EQ(FieldNames(*ByName->ResultTable), (Strings{"A", "C"}));
    EXPECT_EQ(Rows(*ByName), (Strings{"1|3", "10|30"}));

    // The list narrows the shared names to one, and its lower-case "c" still finds the field C.
    TVDBFields By;
    By.Add("", "c");
    auto Listed = Union("a", "b", VDBUnionType::Union, false, true, &By);
    OpenRoot(*Listed);
    EXPECT_EQ(Rows(*Listed), (Strings{"3", "30"}));

    struct TCase {
        bool ByName;
        bool EmptyList;
        int32_t Code;
    };
    // Tables a and c share no field name, which gives the first error. A list that is present but
    // empty has an error of its own, so nil and empty must not be treated alike.
    for (const TCase& Case : {TCase{true, false, VDBError::AOUnionNoFields},
                              TCase{true, true, VDBError::AOUnionEmptyList}}) {
        TVDBFields Empty;
        try {
            Union("a", "c", VDBUnionType::Union, true, Case.ByName,
                  Case.EmptyList ? &Empty : nullptr);
            FAIL() << Case.Code;
        } catch (const EVDBException& E) {
            EXPECT_EQ(E.NativeError, Case.Code);
        }
    }
    // One for each of the three unions still alive; the two refused ones added none.
    EXPECT_EQ(TemporaryTables(), 3);
    Positional.reset();
    ByName.reset();
    Listed.reset();
    EXPECT_EQ(TemporaryTables(), 0);
}

// The left field has size 3 and the right one 8. Were the left size taken, the right text of eight
// characters would not fit.
TEST_P(VDBAOUnionTest, ResultFieldsTakeTheLargerSize) {
    CreateTable("s1", {{"T", adtString, 3}}, {}, {{Text("abc")}});
    CreateTable("s2", {{"T", adtString, 8}}, {}, {{Text("abcdefgh")}});
    auto Root = Union("s1", "s2", VDBUnionType::Union, false);
    OpenRoot(*Root);
    EXPECT_EQ(Root->GetFieldDataSize(0), 8);
    EXPECT_EQ(Rows(*Root), (Strings{"abc", "abcdefgh"}));
}

struct TUnionCase {
    std::vector<TRow> LeftRows, RightRows;
    uint8_t Type;
    bool WithDistinct;
};

// The model works on whole rows by linear search. Cells are optionals, and two empty optionals are
// equal, which matches the union's rule that Null equals Null. Repeats on the right don't limit
// those on the left: 1, 1 INTERSECT ALL 1 gives 1 twice.
Strings Expected(const TUnionCase& Case) {
    auto Text = [](const TRow& Row) {
        std::string Line;
        for (size_t I = 0; I < Row.size(); ++I) {
            Line += (I ? "|" : "") + (Row[I] ? std::to_string(*Row[I]) : std::string("NULL"));
        }
        return Line;
    };
    auto InRight = [&](const TRow& Row) {
        return std::find(Case.RightRows.begin(), Case.RightRows.end(), Row) != Case.RightRows.end();
    };
    Strings Result;
    for (const TRow& Row : Case.LeftRows) {
        // The second comparison serves both other types: for INTERSECT it reads true == InRight,
        // for EXCEPT false == InRight.
        const bool Keep = Case.Type == VDBUnionType::Union ||
                          (Case.Type == VDBUnionType::Intersect) == InRight(Row);
        if (Keep) Result.push_back(Text(Row));
    }
    if (Case.Type == VDBUnionType::Union) {
        for (const TRow& Row : Case.RightRows) Result.push_back(Text(Row));
    }
    std::sort(Result.begin(), Result.end());
    // std::unique drops only neighbouring repeats, so the sort has to come first.
    if (Case.WithDistinct) Result.erase(std::unique(Result.begin(), Result.end()), Result.end());
    return Result;
}

// The seed is fixed, so a failing round comes back on the next run. Cells come from at most three
// values and Null, and a side has 0 to 6 rows, so repeats, matches and empty inputs all turn up
// often.
TEST_P(VDBAOUnionTest, EverySetOperationGivesWhatAPlainEvaluatorGives) {
    std::mt19937 Random(1312);
    auto Cell = [&](int Range) -> TCell {
        if (Random() % 100 < 15) return std::nullopt;
        return static_cast<int32_t>(Random() % static_cast<unsigned>(Range));
    };
    int Cases = 0;
    for (int Round = 0; Round < 50; ++Round) {
        for (uint8_t Type : {VDBUnionType::Union, VDBUnionType::Intersect, VDBUnionType::Except}) {
            for (bool WithDistinct : {false, true}) {
                TUnionCase Case{{}, {}, Type, WithDistinct};
                const int Range = 1 + static_cast<int>(Random() % 3);
                for (size_t I = Random() % 7; I > 0; --I) {
                    Case.LeftRows.push_back({Cell(Range), Cell(2)});
                }
                for (size_t I = Random() % 7; I > 0; --I) {
                    Case.RightRows.push_back({Cell(Range), Cell(2)});
                }
                CreateRows("l", {"A", "B"}, Case.LeftRows);
                CreateRows("r", {"A", "B"}, Case.RightRows);
                auto Root = Union("l", "r", Type, WithDistinct);
                OpenRoot(*Root);
                Strings Got = Rows(*Root);
                // The merge gives rows in the order of the paired fields, the model in text order;
                // only the rows themselves are compared here.
                std::sort(Got.begin(), Got.end());
                ASSERT_EQ(Got, Expected(Case))
                    << "round " << Round << " type " << int(Type) << " distinct " << WithDistinct;
                ++Cases;
            }
        }
    }
    // 50 rounds of 3 types, each with and without ALL.
    EXPECT_EQ(Cases, 300);
    EXPECT_EQ(TemporaryTables(), 0);
}

// The inputs are unsorted and hold a repeat and a Null, so an ordering step or a dropped repeat
// would show at once.
TEST_P(VDBAOUnionTest, UnionAllGivesTheLeftRowsThenTheRightRowsInTheirOrder) {
    CreateRows("a", {"A"}, {{3}, {1}, {3}});
    CreateRows("b", {"A"}, {{2}, {{}}});
    auto Root = Union("a", "b", VDBUnionType::Union, false);
    OpenRoot(*Root);
    EXPECT_EQ(Rows(*Root), (Strings{"3", "1", "3", "2", "NULL"}));
}

// A constructor that throws never gets its own destructor run; only its finished members and bases
// are destroyed. Whatever the opened inputs hold must therefore be given back through those, which
// the count at the end checks.
TEST_P(VDBAOUnionTest, AUnionRefusedWhileBuiltLeavesNoTemporaryTableOfItsOpenedInputs) {
    CreateRows("a", {"A"}, {{1}});
    CreateRows("c", {"X"}, {{7}});
    auto Copy = std::make_unique<TVDBAOTableExpr>(TableOperator("a"));
    TVDBSelectList Select = List(Field("A"));
    Copy->ApplySelectList(Select, false);
    try {
        TVDBAOUnion Refused(std::move(Copy), nullptr, true, true, nullptr, nullptr,
                            VDBUnionType::Union, AllOf("c"));
        FAIL();
    } catch (const EVDBException& E) {
        EXPECT_EQ(E.NativeError, VDBError::AOUnionNoFields);
    }
    EXPECT_EQ(TemporaryTables(), 0);
}

INSTANTIATE_TEST_SUITE_P(Databases, VDBAOUnionTest, ::testing::Values(false),
                         TTableTestBed::ParamName);

}  // namespace
