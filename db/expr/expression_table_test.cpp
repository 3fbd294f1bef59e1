// Expressions driving a real MEMORY table: filter texts, Locate and
// single-field searches through the storage seam, default values, and the
// differential check that random conditions select the same records
// whether or not the table has indexes the scan planning can use.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "db/expr/expr_node_compute.h"
#include "db/expr/testing/expr_test_util.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/databases/memory_database_data.h"
#include "db/storage/databases/memory_record_manager.h"
#include "db/storage/databases/memory_table_data.h"
#include "db/storage/table/scan_request.h"
#include "db/storage/table/scan_search_condition.h"
#include "db/storage/testing/table_test_util.h"
#include "db/storage/testing/test_table.h"
#include "platform/variant/variant.h"

namespace {

// Table (A INTEGER, B INTEGER, N STRING(6), D FLOAT, DT DATE); with
// indexes on A, B descending, (A, B), N, N without case and D.
class TTableUnderTest {
public:
    // All definitions go in through the cursor before CreateTable. The two tables differ only in
    // their name and their indexes, which is what lets one serve as the reference for the other.
    explicit TTableUnderTest(bool WithIndexes) {
        Table = new TVDBMemoryTableData(&Database, WithIndexes ? "I" : "P", BTreeIndexFactory());
        Cursor = std::make_unique<TTestCursor>(*Table, Session);
        AddTestField(Cursor->TableFieldDefs, "A", adtInteger);
        AddTestField(Cursor->TableFieldDefs, "B", adtInteger);
        AddTestField(Cursor->TableFieldDefs, "N", adtString, 6);
        AddTestField(Cursor->TableFieldDefs, "D", adtFloat);
        AddTestField(Cursor->TableFieldDefs, "DT", adtDate);
        if (WithIndexes) {
            AddIndex("ByA", {"A"});
            // AddIndex returns the definition it just added, so an option can still be set on its
            // column before the table is created.
            AddIndex("ByB", {"B"}).GetColumn(0).Descending = true;
            AddIndex("ByAB", {"A", "B"});
            AddIndex("ByN", {"N"});
            AddIndex("ByNci", {"N"}).GetColumn(0).CaseInsensitive = true;
            AddIndex("ByD", {"D"});
        }
        Cursor->CreateTable();
        Cursor->Refresh();
    }
    TVDBIndexDef& AddIndex(const char* Name, const std::vector<std::string>& Columns) {
        TVDBIndexDef& Index = Cursor->IndexDefs.Add();
        Index.Name = Name;
        // The second and third lists carry one blank entry per column, to match the length of the
        // first.
        Index.SetColumns({Columns, std::vector<std::string>(Columns.size()),
                          std::vector<std::string>(Columns.size())});
        return Index;
    }
    // The lookup result is dereferenced unchecked, so Name must be an index that exists; the table
    // built without indexes has none to ask for.
    int32_t IndexID(const char* Name) const {
        return Table->IndexManager->IndexDefs.GetIndexDefByName(Name)->ObjectID;
    }
    // Values go to fields by position: A, B, N, D, DT. The buffer is initialised anew each time,
    // so nothing of the previous record carries over.
    void Insert(const std::vector<const TVDBVariant*>& Values) {
        Cursor->InitRecordBuffer(Cursor->RecordBuffer, false);
        for (size_t I = 0; I < Values.size(); ++I) {
            Cursor->SetFieldValue(*Values[I], static_cast<int32_t>(I), nullptr, true);
        }
        ASSERT_TRUE(Table->InsertRecord(Cursor.get()));
    }
    // Slots of the records the cursor's filter passes, walking its order
    // forward from the start.
    std::vector<int32_t> Walk() {
        std::vector<int32_t> Slots;
        Cursor->AtBOF = true;
        Cursor->AtEOF = false;
        while (Cursor->GetRecord(GetModeNext) == GetResultOK) {
            Slots.push_back(MemorySlotOf(Cursor->RecordID));
            // The tables hold 300 records, so this limit is reached only by a walk that keeps
            // returning records; it then ends with a failed comparison rather than running
            // forever.
            if (Slots.size() > 10000) break;
        }
        return Slots;
    }

    TTestSession Session;
    TVDBMemoryDatabaseData Database;
    TVDBMemoryTableData* Table = nullptr;  // owned by Database
    // Declared last and so destroyed first, while the session and the database with its table
    // still exist.
    std::unique_ptr<TTestCursor> Cursor;
};

// Random conditions over the table's fields: comparisons with the field
// on either side, Nulls, values the field cannot hold exactly, ranges,
// strings with and without case, nested ANDs, OR and NOT.
class TConditionMaker {
public:
    // A fixed seed repeats the same conditions on each run of one build. Another compiler or
    // standard library may produce others, because uniform_int_distribution and the order in which
    // a concatenation draws its parts are not fixed by the language.
    explicit TConditionMaker(uint32_t Seed) : Random(Seed) {}

    // Starts from one atom and joins up to two more terms. The OR goes in without parentheses, so
    // a following AND binds to the last atom only: X OR Y AND Z means X OR (Y AND Z). The second
    // form puts parentheses around all the text so far and adds a nested AND of two atoms.
    std::string Condition() {
        const int Terms = Pick(1, 3);
        std::string Text = Atom();
        for (int I = 1; I < Terms; ++I) {
            const int Join = Pick(0, 5);
            if (Join == 0) {
                Text = Text + " OR " + Atom();
            } else if (Join == 1) {
                Text = "(" + Text + ") AND (" + Atom() + " AND " + Atom() + ")";
            } else {
                Text = Text + " AND " + Atom();
            }
        }
        return Text;
    }

private:
    // Both bounds are included.
    int Pick(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(Random); }
    template <size_t N>
    const char* OneOf(const char* const (&Items)[N]) {
        return Items[static_cast<size_t>(Pick(0, static_cast<int>(N) - 1))];
    }
    // One time in ten it is NULL and one time in ten a half such as 3.5, which D can hold but A
    // and B cannot. Otherwise it is -1 to 10, one step beyond the stored 0 to 9 at either end, so
    // ranges that take in everything or nothing come up too.
    std::string Number() {
        const int Kind = Pick(0, 9);
        if (Kind == 0) return "NULL";
        if (Kind == 1) return std::to_string(Pick(0, 9)) + ".5";
        return std::to_string(Pick(-1, 10));
    }
    // One condition on one field. Twelve equally likely draws give the plain field comparison
    // three shares. NOT calls Atom again, with one chance in twelve at each level, so the nesting
    // soon ends.
    std::string Atom() {
        static const char* const Operators[] = {"=", "<>", "<", ">", "<=", ">="};
        static const char* const Fields[] = {"A", "B", "D"};
        static const char* const Texts[] = {"'a'", "'ab'", "'B'", "'b'", "'abc'", "''", "'zz'"};
        switch (Pick(0, 11)) {
            case 0:
            case 1:
            case 2:
                return std::string(OneOf(Fields)) + " " + OneOf(Operators) + " " + Number();
            case 3:
                return Number() + " " + OneOf(Operators) + " " + OneOf(Fields);
            case 4:
                return std::string(OneOf(Fields)) + (Pick(0, 1) ? " IS NULL" : " IS NOT NULL");
            case 5:
                return std::string("N ") + OneOf(Operators) + " " + OneOf(Texts);
            case 6:
                return std::string(OneOf(Texts)) + " " + OneOf(Operators) + " N";
            case 7:
                // Both halves are drawn independently, so UPPER(N) = 'ab' also comes up, which no
                // record can satisfy.
                return std::string(Pick(0, 1) ? "UPPER(N)" : "LOWER(N)") + " = " +
                       (Pick(0, 1) ? "'AB'" : "'ab'");
            case 8:
                // The bounds are drawn independently and may be NULL or the wrong way round; A
                // BETWEEN 7 AND 2 selects nothing.
                return "A BETWEEN " + Number() + " AND " + Number();
            case 9:
                return "NOT (" + Atom() + ")";
            case 10:
                return std::string("N LIKE ") + (Pick(0, 1) ? "'a%'" : "'%b'");
            default:
                // The third item may repeat 1 or 3, or be NULL.
                return "A IN (1, 3, " + Number() + ")";
        }
    }

    std::mt19937 Random;
};

class TExpressionTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallSQLExpressionServices();
        // The data draws on the generator directly with %, without a distribution, so the 300
        // records are the same on every platform.
        std::mt19937 Random(27);
        for (int I = 0; I < 300; ++I) {
            TVDBVariant A(btInteger), B(btInteger), N(btString), D(btFloat), DT(btDate);
            // One value in eight is left as constructed, which is Null. The empty string among the
            // names is a value of its own, so N has both.
            const auto Maybe = [&](TVDBVariant& V, auto Set) {
                if (Random() % 8 != 0) Set(V);
            };
            Maybe(A, [&](TVDBVariant& V) { V.SetAsInteger(static_cast<int32_t>(Random() % 10)); });
            Maybe(B, [&](TVDBVariant& V) { V.SetAsInteger(static_cast<int32_t>(Random() % 10)); });
            static const char* const Names[] = {"a", "ab", "AB", "b", "B", "abc", "Ab", ""};
            Maybe(N, [&](TVDBVariant& V) { V.SetAsString(Names[Random() % 8]); });
            Maybe(D, [&](TVDBVariant& V) { V.SetAsDouble((Random() % 20) / 2.0); });
            Maybe(DT, [&](TVDBVariant& V) {
                V.SetAsDateInt(738000 + static_cast<int32_t>(Random() % 5));
            });
            // Both tables receive the same record in the same turn, so a record has the same slot
            // in each. The tests rely on this when they compare slots across the two.
            for (TTableUnderTest* T : {&Indexed, &Plain}) T->Insert({&A, &B, &N, &D, &DT});
        }
    }
    void TearDown() override { InstallExpressionServices(nullptr); }

    TTableUnderTest Indexed{true};
    TTableUnderTest Plain{false};
};

// Takes a copy and leaves the caller's list as it was. A walk in index order is sorted by slot
// this way before it is compared with the plain table's walk in physical order.
std::vector<int32_t> Sorted(std::vector<int32_t> Slots) {
    std::sort(Slots.begin(), Slots.end());
    return Slots;
}

}  // namespace

// The plain table has no index to plan with, so its walk is the reference. For each condition the
// indexed table must agree with it in physical order, in the order of an index, in its record
// count and in what Locate finds.
TEST_F(TExpressionTableTest, RandomConditionsSelectTheSameRecordsWithAndWithoutIndexes) {
    TConditionMaker Maker(1227);
    int32_t UsedAnIndex = 0;
    for (int Round = 0; Round < 250; ++Round) {
        const std::string Text = Maker.Condition();
        SCOPED_TRACE(Text);
        std::unique_ptr<TVDBExpression> OnIndexed =
            CreateFilterExpression(Indexed.Cursor.get(), Text, false, false);
        std::unique_ptr<TVDBExpression> OnPlain =
            CreateFilterExpression(Plain.Cursor.get(), Text, false, false);
        TVDBScanSearchConditionArray Probe;
        // Probe only counts how often the planner found a condition an index can serve; the walks
        // below plan for themselves.
        OnIndexed->FindScanConditions(Indexed.Table->IndexManager->IndexDefs, Probe, 0);
        if (Probe.GetCount() > 0) ++UsedAnIndex;

        Indexed.Cursor->SetFilterExpression(OnIndexed.get(), nullptr, nullptr);
        Plain.Cursor->SetFilterExpression(OnPlain.get(), nullptr, nullptr);
        // With -1 the walk follows physical order, so the slots must match without sorting, even
        // where an index narrows the scan.
        Indexed.Cursor->IndexObjectID = -1;
        const std::vector<int32_t> Expected = Plain.Walk();
        ASSERT_EQ(Indexed.Walk(), Expected);
        ASSERT_EQ(Indexed.Cursor->GetRecordCount(), static_cast<int64_t>(Expected.size()));
        // In the order of an index, the same records.
        static const char* const Orders[] = {"ByN", "ByA", "ByB", "ByD"};
        // The rounds take the four orders in turn: round 0 uses ByN, round 5 ByA. The record
        // bitmap is reset after each change of order, here and on the way back.
        Indexed.Cursor->IndexObjectID = Indexed.IndexID(Orders[Round % 4]);
        Indexed.Cursor->ResetRecordBitmap();
        ASSERT_EQ(Sorted(Indexed.Walk()), Expected);
        Indexed.Cursor->IndexObjectID = -1;
        Indexed.Cursor->ResetRecordBitmap();

        // Locate finds the first of them in physical order.
        Indexed.Cursor->SetFilterExpression(nullptr, nullptr, nullptr);
        Plain.Cursor->SetFilterExpression(nullptr, nullptr, nullptr);
        const bool Found = Indexed.Table->Locate(Indexed.Cursor.get(), OnIndexed.get());
        ASSERT_EQ(Found, !Expected.empty());
        if (Found) {
            ASSERT_EQ(MemorySlotOf(Indexed.Cursor->RecordID), Expected.front());
        }
        // Every node the scans took is back in its expression.
        ASSERT_EQ(static_cast<TVDBSQLExpression*>(OnIndexed.get())->DetachedCount(), 0u);
    }
    // The conditions exercised the index plans, not only full scans.
    EXPECT_GT(UsedAnIndex, 100);
}

// A raw < or <= leaves the Nulls its key range holds to the record check,
// unless the range's other bound leaves them out; then the index answers
// both comparisons and a walk of that index checks no record.
TEST_F(TExpressionTableTest, TheIndexAnswersAnUpperBoundWhenTheLowerOneLeavesTheNullsOut) {
    struct TCase {
        const char* Text;
        const char* Order;
        bool Checked;  // the walk checks its records
    };
    // B > 2 AND B < 6 is bounded on both sides, so no Null is in its key range and the records
    // need no check. B <= 6 AND B < 8 has two upper bounds and no lower one, so the Nulls remain
    // and are checked. IS NOT NULL serves as the lower bound, and 6 > B AND 2 < B is the first
    // case written the other way round. The condition on N cannot be answered from ByB, so it
    // brings the check back.
    const TCase Cases[] = {
        {"B > 2 AND B < 6", "ByB", false},
        {"B >= 2 AND B <= 6", "ByB", false},
        {"B IS NOT NULL AND B < 6", "ByB", false},
        {"B < 6", "ByB", true},
        {"B <= 6 AND B < 8", "ByB", true},
        {"6 > B AND 2 < B", "ByB", false},
        {"B > 2 AND B < 6 AND N <> 'zz'", "ByB", true},
        {"D >= 1.5 AND D < 6", "ByD", false},
        {"D < 6", "ByD", true},
        // A field against a text constant compares Nulls as the index
        // orders them: the key range answers it alone.
        {"N < 'b'", "ByN", false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        std::unique_ptr<TVDBExpression> OnIndexed =
            CreateFilterExpression(Indexed.Cursor.get(), Case.Text, false, false);
        std::unique_ptr<TVDBExpression> OnPlain =
            CreateFilterExpression(Plain.Cursor.get(), Case.Text, false, false);
        Plain.Cursor->SetFilterExpression(OnPlain.get(), nullptr, nullptr);
        Indexed.Cursor->SetFilterExpression(OnIndexed.get(), nullptr, nullptr);
        Indexed.Cursor->IndexObjectID = Indexed.IndexID(Case.Order);
        Indexed.Cursor->ResetRecordBitmap();
        const std::vector<int32_t> Expected = Plain.Walk();
        ASSERT_FALSE(Expected.empty());
        std::vector<int32_t> Seen;
        Indexed.Cursor->AtBOF = true;
        Indexed.Cursor->AtEOF = false;
        while (Indexed.Cursor->GetRecord(GetModeNext) == GetResultOK) {
            Seen.push_back(MemorySlotOf(Indexed.Cursor->RecordID));
            // The scan's state is looked at once, at the second record, when the walk is under way
            // and has left its continuation on the cursor. A case therefore needs at least two
            // matching records for Checked to be tested.
            if (Seen.size() == 2) {
                ASSERT_NE(Indexed.Cursor->ScanContinuation, nullptr);
                EXPECT_EQ(Indexed.Cursor->ScanContinuation->Request.ChecksRecords, Case.Checked);
            }
            // Stops at the first surplus record, so a walk that repeats records fails here instead
            // of looping.
            ASSERT_LE(Seen.size(), Expected.size());
        }
        EXPECT_EQ(Sorted(Seen), Expected);
        EXPECT_EQ(static_cast<TVDBSQLExpression*>(OnIndexed.get())->DetachedCount(), 0u);
        // Puts the cursors back to no filter and physical order before this case's expressions are
        // destroyed.
        Indexed.Cursor->SetFilterExpression(nullptr, nullptr, nullptr);
        Plain.Cursor->SetFilterExpression(nullptr, nullptr, nullptr);
        Indexed.Cursor->IndexObjectID = -1;
        Indexed.Cursor->ResetRecordBitmap();
    }
}

// A = 3 can be served by ByA and is taken out of the tree for the scan, while the division stays
// behind to be evaluated per record. B - B is 0 for any B that is not Null, so the walk stops with
// an error, and the taken comparison must still return.
TEST_F(TExpressionTableTest, AScanThatFailsGivesTheTakenComparisonBack) {
    auto Filter = std::make_unique<TVDBSQLExpression>();
    Filter->ParseForFilter(Indexed.Cursor.get(), "A = 3 AND 1 / (B - B) = 1", false, false);
    Indexed.Cursor->SetFilterExpression(Filter.get(), nullptr, nullptr);
    EXPECT_EQ(NativeErrorOf([&] { Indexed.Walk(); }), 30128);
    EXPECT_EQ(Filter->DetachedCount(), 0u);
    // The comparison comes back as the last child of the AND although the text had it first. The
    // dump also shows how B - B is kept, as a sum of B and its negation.
    EXPECT_EQ(DumpTree(Filter->GetRoot()), "AND(=(/(1,sum(B,neg(B))),1),=(A,3))");
}

TEST_F(TExpressionTableTest, LocateAndFieldSearchesThroughTheSeam) {
    TVDBCursor* Cursor = Indexed.Cursor.get();
    // Reads a field of the record the last Locate stopped on. Null becomes the word NULL, which no
    // name in the data spells, so it cannot be confused with the empty string.
    const auto FieldText = [&](const char* Name) {
        TVDBVariant Value;
        Cursor->GetFieldValue(Value, Cursor->TableFieldDefs.IndexOfName(Name), true);
        return Value.IsNull() ? std::string("NULL") : Value.GetAsString();
    };
    // Names without regard to case, several values as an array.
    auto Both = CreateLocateExpression(Cursor, "a; n", TVariant(std::vector<TVariant>{3, "ab"}),
                                       false, false);
    ASSERT_TRUE(Indexed.Table->Locate(Cursor, Both.get()));
    EXPECT_EQ(FieldText("A") + "|" + FieldText("N"), "3|ab");
    // Without case, and as a prefix.
    auto Folded = CreateLocateExpression(Cursor, "N", TVariant("AB"), true, false);
    ASSERT_TRUE(Indexed.Table->Locate(Cursor, Folded.get()));
    // Any of the three spellings will do, since which one is found first depends on the order of
    // the data.
    EXPECT_EQ(FieldText("N") == "ab" || FieldText("N") == "AB" || FieldText("N") == "Ab", true);
    auto Prefix = CreateLocateExpression(Cursor, "N", TVariant("ab"), false, true);
    ASSERT_TRUE(Indexed.Table->Locate(Cursor, Prefix.get()));
    // Only the key's two characters are compared, so "ab" and "abc" both qualify; letter case
    // still counts here.
    EXPECT_EQ(FieldText("N").substr(0, 2), "ab");
    // A Null key finds a Null field.
    auto Null = CreateLocateExpression(Cursor, "B", TVariant(), false, false);
    ASSERT_TRUE(Indexed.Table->Locate(Cursor, Null.get()));
    EXPECT_EQ(FieldText("B"), "NULL");
    // A number for a date is its day number.
    auto Day =
        CreateLocateExpression(Cursor, "DT", TVariant(int64_t{738002} - 693594), false, false);
    // The key is 738002 - 693594 = 44408, while the field reads back as 738002, so the search has
    // to bridge that offset. The stored days run from 738000 to 738004.
    ASSERT_TRUE(Indexed.Table->Locate(Cursor, Day.get()));
    TVDBVariant Date;
    Cursor->GetFieldValue(Date, Cursor->TableFieldDefs.IndexOfName("DT"), true);
    EXPECT_EQ(Date.GetAsDateInt(), 738002);
    // A holds only 0 to 9 and Null, so 77 is nowhere.
    auto Missing = CreateLocateExpression(Cursor, "A", TVariant(77), false, false);
    EXPECT_FALSE(Indexed.Table->Locate(Cursor, Missing.get()));
    // Two values for a single field name are refused when the expression is created, before any
    // search.
    EXPECT_EQ(NativeErrorOf([&] {
                  CreateLocateExpression(Cursor, "A", TVariant(std::vector<TVariant>{1, 2}), false,
                                         false);
              }),
              30112);

    // Single-field searches: every operator, Null ordered first.
    TVDBVariant Seven(btInteger);
    Seven.SetAsInteger(7);
    // The loop and the Holds table need the six operator constants to be consecutive and in the
    // order equal, not equal, greater, less, greater or equal, less or equal, with opEqual as 1.
    for (uint8_t Operator = opEqual; Operator <= opLessOrEqual; ++Operator) {
        auto Search = CreateFieldComparison(Cursor, "A", Operator, Seven);
        ASSERT_TRUE(Indexed.Table->Locate(Cursor, Search.get())) << int(Operator);
        const std::string A = FieldText("A");
        // Null is given a number below every stored A, which expresses that it sorts first: a Null
        // A satisfies <> 7, < 7 and <= 7 and fails the other three.
        const int Value = A == "NULL" ? -1000 : std::stoi(A);
        const bool Holds[] = {Value == 7, Value != 7, Value > 7, Value < 7, Value >= 7, Value <= 7};
        EXPECT_TRUE(Holds[Operator - 1]) << int(Operator) << " " << A;
    }
    auto Unknown = [&] { CreateFilterExpression(Cursor, "Nope = 1", false, false); };
    // An unknown field and a blank text are both reported while the filter is being created, each
    // with its own code.
    EXPECT_EQ(NativeErrorOf(Unknown), 30115);
    EXPECT_EQ(NativeErrorOf([&] { CreateFilterExpression(Cursor, "  ", false, false); }), 30119);
}

// The clock is global, so it is saved here and put back at the end. With the clock fixed, the date
// filled in can be compared with an exact day.
TEST_F(TExpressionTableTest, ADefaultValueExpressionFillsEachNewRecord) {
    const TExpressionClock Saved = ExpressionClock;
    ExpressionClock = [] { return 45356.75; };  // 2024-03-05 18:00
    TTestSession Session;
    TVDBMemoryDatabaseData Database;
    auto* Table = new TVDBMemoryTableData(&Database, "DEFAULTS", BTreeIndexFactory());
    TTestCursor Cursor(*Table, Session);
    TVDBFieldDef& Day = AddTestField(Cursor.TableFieldDefs, "DAY", adtDate);
    Day.DefaultValue.SetAsString("CURRENT_DATE");
    // The default text has to be set before this call, which decides whether it is an expression.
    // CURRENT_DATE gets one; "abc" gets none and is used as it stands. The decision goes through
    // the services that the fixture installed.
    Day.PrepareDefaultExpression();
    TVDBFieldDef& Text = AddTestField(Cursor.TableFieldDefs, "TXT", adtString, 10);
    Text.DefaultValue.SetAsString("abc");
    Text.PrepareDefaultExpression();
    EXPECT_NE(Day.DefaultExpression, nullptr);
    EXPECT_EQ(Text.DefaultExpression, nullptr);
    Cursor.CreateTable();
    Cursor.Refresh();
    // Passing true asks for the defaults to be filled in; the fixture's Insert passes false and
    // sets every field itself.
    Cursor.InitRecordBuffer(Cursor.RecordBuffer, true);
    TVDBVariant Value;
    Cursor.GetFieldValue(Value, 0, true);
    // Only the whole days of 45356.75 count: 45356 + 693594 = 738950, and the three quarters of a
    // day are dropped.
    EXPECT_EQ(Value.GetAsDateInt(), static_cast<int32_t>(45356 + 693594));
    Cursor.GetFieldValue(Value, 1, true);
    EXPECT_EQ(Value.GetAsString(), "abc");
    ExpressionClock = Saved;
}
