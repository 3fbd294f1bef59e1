// Merge joins and grouping over keys of the stored kinds, against nested
// loops: numbers of different types on the two sides and texts of
// different sizes, with duplicates and Nulls.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "db/sql/testing/sql_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

// A key: its SQL literal and the value equal keys share (none: Null).
struct TKey {
    // An empty optional makes Fill write NULL in the INSERT, while a present one is pasted into
    // the SQL as it stands, quotes included.
    std::optional<std::string> Literal;
    // For a Null key this is an empty string that SameKey ignores, since it tests both literals
    // first.
    std::string Value;
};

// The choices are kept per side because a type may not hold the other side's values: INTEGER draws
// from whole numbers while FLOAT may also draw 2.5.
struct TKeyKind {
    const char* LeftType;
    const char* RightType;
    std::vector<TKey> LeftChoices, RightChoices;  // the values each side draws from
};

// Two tests below count on exactly ten kinds here (10 * 6 * 4 joins, 10 * 6 groupings), so adding
// or removing one means changing both numbers. Grouping uses just the left type and left choices.
std::vector<TKeyKind> KeyKinds() {
    const std::vector<TKey> Whole = {{"0", "0"}, {"1", "1"}, {"2", "2"}, {"3", "3"}, {"-1", "-1"}};
    // Halves contains every whole key as well, so an INTEGER and a FLOAT side can draw both
    // matching and unmatched keys.
    std::vector<TKey> Halves = Whole;
    Halves.push_back({"2.5", "2.5"});
    Halves.push_back({"0.5", "0.5"});
    // Texts differing just in case have different values, so 'a' and 'A' must neither join nor
    // share a group. The longest has three characters and so fits STRING(3).
    const std::vector<TKey> Texts = {
        {"'a'", "a"}, {"'A'", "A"}, {"'b'", "b"}, {"'ab'", "ab"}, {"'B'", "B"}, {"'a b'", "a b"}};
    return {
        {"INTEGER", "INTEGER", Whole, Whole},        {"INTEGER", "SMALLINT", Whole, Whole},
        {"LARGEINT", "INTEGER", Whole, Whole},       {"INTEGER", "FLOAT", Whole, Halves},
        {"FLOAT", "INTEGER", Halves, Whole},         {"FLOAT", "FLOAT", Halves, Halves},
        {"STRING(3)", "STRING(12)", Texts, Texts},   {"STRING(8)", "STRING(8)", Texts, Texts},
        // Keys of one type on both sides compare straight from their bytes.
        {"SMALLINT", "SMALLINT", Whole, Whole},      {"LARGEINT", "LARGEINT", Whole, Whole},
    };
}

// Whole numbers of one type on both sides are compared as 64-bit numbers:
// values past 32 bits, negative ones and unsigned ones above the signed
// range of their width must order and match as the index orders them.
std::vector<TKeyKind> WholeNumberKeyKinds() {
    // The literal doubles as the value, so equal keys must be spelled alike: "1" and "01" would
    // count as two keys.
    auto Keys = [](std::vector<std::string> Literals) {
        std::vector<TKey> Result;
        for (std::string& Literal : Literals) Result.push_back({Literal, Literal});
        return Result;
    };
    // 4294967296, -4294967296 and 0 share their low 32 bits, as do 4294967297 and 1, so a
    // comparison of the low halves alone would join keys that differ.
    const std::vector<TKey> Large =
        Keys({"4294967296", "-4294967296", "4294967297", "0", "1", "-9000000000000000000"});
    // Read as signed 32-bit numbers, the last three would turn negative and order before 0;
    // 4294967295 would become -1. The upper BYTE and WORD values below test the same at their
    // widths.
    const std::vector<TKey> Cardinal = Keys({"0", "1", "2147483648", "4294967295", "3000000000"});
    const std::vector<TKey> ShortInt = Keys({"-128", "-1", "0", "127", "5"});
    const std::vector<TKey> Byte = Keys({"0", "1", "128", "255"});
    const std::vector<TKey> Word = Keys({"0", "1", "32768", "65535"});
    const std::vector<TKey> Dates =
        Keys({"DATE '2020-01-02'", "DATE '2020-01-03'", "DATE '1999-12-31'", "DATE '1970-01-01'"});
    const std::vector<TKey> Times = Keys({"TIME '10:30:15'", "TIME '00:00:00'", "TIME '23:59:59'"});
    return {
        {"LARGEINT", "LARGEINT", Large, Large}, {"CARDINAL", "CARDINAL", Cardinal, Cardinal},
        {"SHORTINT", "SHORTINT", ShortInt, ShortInt}, {"BYTE", "BYTE", Byte, Byte},
        {"WORD", "WORD", Word, Word},         {"DATE", "DATE", Dates, Dates},
        {"TIME", "TIME", Times, Times},
    };
}

std::string IdOf(size_t I, int Base) {
    return std::to_string(Base + static_cast<int>(I));
}

// A Null equals nothing, not even another Null, so a row with a Null key can reach the expected
// rows only through an outer join.
bool SameKey(const TKey& A, const TKey& B) {
    return A.Literal && B.Literal && A.Value == B.Value;
}

class JoinKeyTypesTest : public TSQLTestBed {
protected:
    // Table Name(Id, K, V) with one row per key, Id counting from Base.
    void Fill(const std::string& Name, const char* Type, const std::vector<TKey>& Keys, int Base) {
        Run("CREATE TABLE " + Name + " (Id INTEGER, K " + Type + ", V INTEGER)");
        for (size_t I = 0; I < Keys.size(); ++I) {
            // V follows from the Id alone, for example Id 104 gives 104 % 7 = 6. The grouping test
            // repeats this formula to work out its sums, so the two must change together.
            const int Id = Base + static_cast<int>(I);
            Run("INSERT INTO " + Name + " (Id, K, V) VALUES (" + std::to_string(Id) + ", " +
                Keys[I].Literal.value_or("NULL") + ", " + std::to_string(Id % 7) + ")");
        }
    }
    // Six rounds of random keys of Kind on both sides, each joined the four
    // ways and checked against nested loops; Cases counts the joins.
    void JoinsGiveWhatNestedLoopsGive(const TKeyKind& Kind, std::mt19937& Random, int& Cases) {
        // The order matters: the expected rows below keep unmatched left rows for indexes 1 and 3,
        // and unmatched right rows for 2 and 3.
        const char* const Joins[] = {"INNER JOIN", "LEFT JOIN", "RIGHT JOIN", "FULL JOIN"};
        for (int Round = 0; Round < 6; ++Round) {
            auto Draw = [&](const std::vector<TKey>& Choices) {
                std::vector<TKey> Keys;
                // Draws 0 to 8 keys, so empty tables occur too. The count is drawn once, before
                // the loop, and so few choices make duplicates likely.
                for (size_t I = Random() % 9; I > 0; --I) {
                    if (Random() % 100 < 15) {
                        Keys.push_back({std::nullopt, ""});
                    } else {
                        Keys.push_back(Choices[Random() % Choices.size()]);
                    }
                }
                return Keys;
            };
            const std::vector<TKey> Left = Draw(Kind.LeftChoices);
            const std::vector<TKey> Right = Draw(Kind.RightChoices);
            // The different bases tell the sides apart in the output: 102 is the third left row,
            // 202 the third right one.
            Fill("l", Kind.LeftType, Left, 100);
            Fill("r", Kind.RightType, Right, 200);
            for (int Join = 0; Join < 4; ++Join) {
                Strings Expected;
                // Marks gather over all left rows, so unmatched right rows are known only once the
                // outer loop is done.
                std::vector<bool> RightUsed(Right.size(), false);
                for (size_t I = 0; I < Left.size(); ++I) {
                    bool Used = false;
                    for (size_t J = 0; J < Right.size(); ++J) {
                        if (!SameKey(Left[I], Right[J])) continue;
                        // Duplicates multiply: two left and three right rows with one key give six
                        // rows.
                        Expected.push_back(IdOf(I, 100) + "|" + IdOf(J, 200));
                        Used = RightUsed[J] = true;
                    }
                    if (!Used && (Join == 1 || Join == 3)) {
                        Expected.push_back(IdOf(I, 100) + "|NULL");
                    }
                }
                for (size_t J = 0; J < Right.size(); ++J) {
                    if (!RightUsed[J] && (Join == 2 || Join == 3)) {
                        Expected.push_back("NULL|" + IdOf(J, 200));
                    }
                }
                // The query has no ORDER BY, so both lists are sorted as text and compared with
                // their duplicates.
                std::sort(Expected.begin(), Expected.end());
                const std::string Text = std::string("SELECT l.Id, r.Id FROM l ") + Joins[Join] +
                                         " r ON l.K = r.K";
                Strings Got = Run(Text);
                std::sort(Got.begin(), Got.end());
                ASSERT_EQ(Got, Expected) << Text << " keys " << Kind.LeftType << " / "
                                         << Kind.RightType << " round " << Round;
                ++Cases;
            }
            // The next round creates tables of the same names.
            Run("DROP TABLE l");
            Run("DROP TABLE r");
        }
    }
};

TEST_P(JoinKeyTypesTest, EveryJoinTypeOverEveryKeyKindGivesWhatNestedLoopsGive) {
    // The fixed seed makes each run draw the same keys, and the kinds share one generator, so
    // reordering them changes the keys each one gets.
    std::mt19937 Random(28);
    int Cases = 0;
    for (const TKeyKind& Kind : KeyKinds()) JoinsGiveWhatNestedLoopsGive(Kind, Random, Cases);
    EXPECT_EQ(Cases, 10 * 6 * 4);
    EXPECT_EQ(TemporaryTables(), 0);
}

TEST_P(JoinKeyTypesTest, WholeNumberKeysOfEveryWidthGiveWhatNestedLoopsGive) {
    std::mt19937 Random(30);
    int Cases = 0;
    const std::vector<TKeyKind> Kinds = WholeNumberKeyKinds();
    for (const TKeyKind& Kind : Kinds) JoinsGiveWhatNestedLoopsGive(Kind, Random, Cases);
    // Taken from the list's size, so a kind can be added without touching this line.
    EXPECT_EQ(Cases, static_cast<int>(Kinds.size()) * 6 * 4);
    EXPECT_EQ(TemporaryTables(), 0);
}

// The joined row is copied into the result field by field: values of every
// width and their Nulls must arrive whole and leave their neighbours alone.
TEST_P(JoinKeyTypesTest, AJoinedRowCarriesValuesOfEveryWidthAndTheirNulls) {
    const std::string Columns =
        "S SHORTINT, B BYTE, W WORD, M SMALLINT, C CARDINAL, L LARGEINT, F FLOAT, T STRING(5)";
    Run("CREATE TABLE a (Id INTEGER, " + Columns + ")");
    Run("CREATE TABLE b (Id INTEGER, " + Columns + ")");
    const struct {
        const char* Values;
        const char* Shown;
    } Rows[] = {
        {"-128, 255, 65535, -32768, 4294967295, -9000000000000000000, -3, 'abcde'",
         "-128|255|65535|-32768|4294967295|-9000000000000000000|-3|abcde"},
        {"127, 0, 0, 32767, 0, 9000000000000000000, 1024, 'x'",
         "127|0|0|32767|0|9000000000000000000|1024|x"},
        {"NULL, 1, NULL, 2, NULL, 3, NULL, 'y'", "NULL|1|NULL|2|NULL|3|NULL|y"},
        {"4, NULL, 5, NULL, 6, NULL, 7, NULL", "4|NULL|5|NULL|6|NULL|7|NULL"},
    };
    Strings Expected;
    for (size_t I = 0; I < std::size(Rows); ++I) {
        const std::string Id = std::to_string(I + 1);
        Run("INSERT INTO a VALUES (" + Id + ", " + Rows[I].Values + ")");
        // Table b takes the rows in reverse: Id 1 joins the first row with the last, Id 2 the
        // second with the third, so full values meet Nulls in one joined row.
        const size_t Other = std::size(Rows) - 1 - I;
        Run("INSERT INTO b VALUES (" + Id + ", " + Rows[Other].Values + ")");
        Expected.push_back(Id + "|" + Rows[I].Shown + "|" + Rows[Other].Shown);
    }
    Strings Got = Run("SELECT a.Id, a.S, a.B, a.W, a.M, a.C, a.L, a.F, a.T, b.S, b.B, b.W, b.M, "
                      "b.C, b.L, b.F, b.T FROM a INNER JOIN b ON a.Id = b.Id");
    // Expected stays in Id order, which matches the text order only for one-digit Ids: "10|" would
    // sort before "1|".
    std::sort(Got.begin(), Got.end());
    EXPECT_EQ(Got, Expected);
    // The last statement was a SELECT, whose result is reached through the processor, so the
    // processor goes before the count is taken.
    Processor.reset();
    EXPECT_EQ(TemporaryTables(), 0);
}

TEST_P(JoinKeyTypesTest, GroupingOverEveryKeyKindGivesWhatAPlainEvaluatorGives) {
    std::mt19937 Random(29);
    int Cases = 0;
    for (const TKeyKind& Kind : KeyKinds()) {
        for (int Round = 0; Round < 6; ++Round) {
            std::vector<TKey> Keys;
            for (size_t I = Random() % 14; I > 0; --I) {
                if (Random() % 100 < 15) {
                    Keys.push_back({std::nullopt, ""});
                } else {
                    Keys.push_back(Kind.LeftChoices[Random() % Kind.LeftChoices.size()]);
                }
            }
            Fill("g", Kind.LeftType, Keys, 100);
            // Per group (Nulls one group): rows, sum of V, lowest Id.
            struct TGroup {
                // Lowest starts above any Id used here, so the group's first row replaces it.
                int Count = 0, Sum = 0, Lowest = 1 << 30;
            };
            std::map<std::string, TGroup> Groups;
            for (size_t I = 0; I < Keys.size(); ++I) {
                // The "=" keeps the Null group, under the empty string, apart from every real key.
                TGroup& Group = Groups[Keys[I].Literal ? "=" + Keys[I].Value : std::string()];
                const int Id = 100 + static_cast<int>(I);
                ++Group.Count;
                Group.Sum += Id % 7;
                Group.Lowest = std::min(Group.Lowest, Id);
            }
            Strings Expected;
            for (const auto& [Key, Group] : Groups) {
                // K is not selected, so the lowest Id identifies the group. Keys a, Null, a get
                // Ids 100 to 102 and give "2|6|100" and "1|3|101".
                Expected.push_back(std::to_string(Group.Count) + "|" + std::to_string(Group.Sum) +
                                   "|" + std::to_string(Group.Lowest));
            }
            std::sort(Expected.begin(), Expected.end());
            Strings Got = Run("SELECT COUNT(*) AS N, SUM(V) AS S, MIN(Id) AS M FROM g GROUP BY K");
            std::sort(Got.begin(), Got.end());
            ASSERT_EQ(Got, Expected) << Kind.LeftType << " round " << Round;
            Run("DROP TABLE g");
            ++Cases;
        }
    }
    EXPECT_EQ(Cases, 10 * 6);
}

// Each test above runs twice, once per parameter value.
INSTANTIATE_TEST_SUITE_P(Databases, JoinKeyTypesTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
