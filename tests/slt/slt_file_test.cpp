// The test-file format: records, conditions and unreadable records; the
// values' forms, sorts and hashes; the skip list; and a small file run
// against the engine, where an unreadable record counts as failed.
#include "tests/slt/slt_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/variant/variant.h"
#include "tests/slt/slt_result.h"
#include "tests/slt/slt_run.h"
#include "tests/slt/slt_skip_list.h"

namespace {

using Strings = std::vector<std::string>;

// Shared by the parser test and the run test below, which rely on its line numbers and on its
// number of records. The "\r\n" after "(empty)" and the comment directly above the threshold are
// part of what is tested.
const char* const kFile =
    "# a comment\n"
    "hash-threshold 8\n"
    "\n"
    "statement ok\n"
    "CREATE TABLE t1(a INTEGER,\n"
    "  b INTEGER)\n"
    "\n"
    "skipif mysql # not compatible\n"
    "query IT rowsort label-1\n"
    "SELECT a, b\n"
    "FROM t1\n"
    "----\n"
    "1\n"
    "(empty)\r\n"
    "\n"
    "onlyif mysql\n"
    "statement error\n"
    "SELECT nothing\n"
    "\n"
    "query R valuesort\n"
    "SELECT 1\n"
    "----\n"
    "3 values hashing to 0123456789abcdef0123456789abcdef\n"
    "\n"
    "query X nosort\n"
    "SELECT 1\n"
    "----\n"
    "\n"
    "statement maybe\n"
    "SELECT 1\n"
    "\n"
    "halt\n"
    "\n"
    "statement ok\n"
    "SELECT 1\n";

TEST(SltFileTest, RecordsWithTheirConditionsAndShapes) {
    const std::vector<TSltRecord> Records = ParseSltText(kFile);
    // Nine blocks give nine records: the comment on top gives none, and the two malformed blocks
    // still count as one each.
    ASSERT_EQ(Records.size(), 9u);
    EXPECT_EQ(Records[0].Kind, TSltKind::HashThreshold);
    EXPECT_EQ(Records[0].Threshold, 8);

    EXPECT_EQ(Records[1].Kind, TSltKind::Statement);
    EXPECT_FALSE(Records[1].ExpectError);
    EXPECT_EQ(Records[1].SQL, "CREATE TABLE t1(a INTEGER,\n  b INTEGER)");
    EXPECT_EQ(Records[1].Line, 4);

    const TSltRecord& Query = Records[2];
    EXPECT_EQ(Query.Kind, TSltKind::Query);
    EXPECT_FALSE(Query.NotForThisEngine);  // skipif names another engine
    EXPECT_EQ(Query.Types, "IT");
    EXPECT_EQ(Query.Sort, TSltSort::RowSort);
    EXPECT_EQ(Query.Label, "label-1");
    EXPECT_EQ(Query.SQL, "SELECT a, b\nFROM t1");
    // The second value was written with a CR before the line feed, which must not reach Expected.
    EXPECT_EQ(Query.Expected, (Strings{"1", "(empty)"}));

    // The condition only marks the record; its body is still parsed in full, so ExpectError is set
    // as well.
    EXPECT_TRUE(Records[3].NotForThisEngine);
    EXPECT_TRUE(Records[3].ExpectError);
    EXPECT_EQ(Records[4].Sort, TSltSort::ValueSort);
    EXPECT_EQ(Records[5].Kind, TSltKind::Unreadable);
    EXPECT_EQ(Records[6].Kind, TSltKind::Unreadable);
    EXPECT_EQ(Records[7].Kind, TSltKind::Halt);
    EXPECT_EQ(Records[8].Kind, TSltKind::Statement);  // read, but the run ends at the halt
}

TEST(SltFileTest, MalformedRecordsAreUnreadable) {
    // In order: no types, no sort, an unknown sort, no SQL before the separator, no SQL at all, no
    // ok or error, a threshold that is no number, a negative one, text after halt, a condition
    // without an engine, a condition without a record, and an unknown first word. None holds a
    // blank line, so each must give exactly one record.
    const Strings Cases = {
        "query\nSELECT 1\n",           "query I\nSELECT 1\n",   "query I anysort\nSELECT 1\n",
        "query I nosort\n----\n1\n",  "statement ok\n",        "statement\nSELECT 1\n",
        "hash-threshold x\n",          "hash-threshold -1\n",   "halt now\n",
        "skipif\nstatement ok\nX\n",   "onlyif sqlite\n",       "select 1\n",
    };
    for (const std::string& Text : Cases) {
        const std::vector<TSltRecord> Records = ParseSltText(Text);
        ASSERT_EQ(Records.size(), 1u) << Text;
        EXPECT_EQ(Records[0].Kind, TSltKind::Unreadable) << Text;
        EXPECT_FALSE(Records[0].Problem.empty()) << Text;
    }
}

TEST(SltResultTest, ValuesTakeTheFormOfTheirColumnType) {
    struct TCase {
        TVariant Value;
        char Type;
        std::string Text;
    };
    const std::vector<TCase> Cases = {
        {TVariant(), 'I', "NULL"},          {TVariant(), 'T', "NULL"},
        {TVariant(42), 'I', "42"},          {TVariant(-7.9), 'I', "-7"},
        {TVariant(std::string("12ab")), 'I', "12"},
        {TVariant(std::string("ab")), 'I', "0"},
        {TVariant(2), 'R', "2.000"},        {TVariant(-0.0625), 'R', "-0.062"},
        {TVariant(std::string("")), 'T', "(empty)"},
        {TVariant(std::string("a\tb\xE4")), 'T', "a@b@"},
        {TVariant(3), 'T', "3"},            {TVariant(2.0), 'T', "2.0"},
        {TVariant(true), 'I', "1"},
    };
    for (const TCase& Case : Cases) {
        EXPECT_EQ(FormatSltValue(Case.Value, Case.Type), Case.Text) << Case.Text;
    }
}

TEST(SltResultTest, SortsAndHashes) {
    const std::vector<Strings> Rows = {{"2", "b"}, {"10", "a"}, {"2", "a"}};
    // NoSort keeps the order in which the rows came and only flattens them.
    EXPECT_EQ(SortSltValues(Rows, TSltSort::NoSort), (Strings{"2", "b", "10", "a", "2", "a"}));
    // Values sort as strings, not as numbers.
    EXPECT_EQ(SortSltValues(Rows, TSltSort::RowSort), (Strings{"10", "a", "2", "a", "2", "b"}));
    // ValueSort orders the single values after flattening, so which value belonged to which row is
    // lost.
    EXPECT_EQ(SortSltValues(Rows, TSltSort::ValueSort), (Strings{"10", "2", "2", "a", "a", "b"}));
    // echo -n "" | md5sum; printf 'a\nb\n' | md5sum
    EXPECT_EQ(SltHash({}), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(SltHash({"a", "b"}), "dd8c6a395b5dd36c56d23275028f526c");

    // CheckSltResult gives a reason when something differs, so EXPECT_FALSE means a match. The
    // hash depends on order, so "b", "a" fails although the values are the same; three values fail
    // on the count before a hash is taken.
    TSltRecord Record;
    Record.Expected = {"2 values hashing to dd8c6a395b5dd36c56d23275028f526c"};
    EXPECT_FALSE(CheckSltResult(Record, {"a", "b"}));
    EXPECT_TRUE(CheckSltResult(Record, {"b", "a"}));
    EXPECT_TRUE(CheckSltResult(Record, {"a", "b", "c"}));
    Record.Expected = {"a", "b"};
    EXPECT_FALSE(CheckSltResult(Record, {"a", "b"}));
    // Too few values and a wrong value are separate paths: the first is refused by the count, the
    // second by the comparison of each value.
    EXPECT_TRUE(CheckSltResult(Record, {"a"}));
    EXPECT_TRUE(CheckSltResult(Record, {"a", "c"}));
}

TEST(SltSkipListTest, EntriesNeedEveryFieldAndAValidPattern) {
    // An entry is four fields split by tabs: the kind, where the pattern applies, the pattern and
    // the reason. The comment and the blank line give no entry, hence two.
    const TSltSkipList List = TSltSkipList::Parse(
        "# comment\n\nviews\tsql\t^[[:space:]]*CREATE[[:space:]]+VIEW\tno views\r\n"
        "casts\terror\tCAST\tno casts\n");
    ASSERT_EQ(List.Entries().size(), 2u);
    // Lower-case SQL matches the upper-case pattern, so case is ignored, and [[:space:]]+ takes
    // the double space.
    ASSERT_NE(List.ForSQL("create  view v AS SELECT 1"), nullptr);
    EXPECT_EQ(List.ForSQL("create view v AS SELECT 1")->Kind, "views");
    // The CAST entry is for error messages, so the same word in the SQL must not find it.
    EXPECT_EQ(List.ForSQL("SELECT CAST(1 AS INT)"), nullptr);
    ASSERT_NE(List.ForError("error 1: cast unknown"), nullptr);
    // These words stand in the reason of the first entry, and a reason is not matched.
    EXPECT_EQ(List.ForError("no views here"), nullptr);
    // In order: no reason, an unknown place, "results" where the accepted word is "result", a
    // pattern that does not compile, an empty kind and an empty pattern.
    for (const char* Bad : {"k\tsql\tx\n", "k\tother\tx\twhy\n", "k\tresults\tx\twhy\n", "k\tsql\t(\twhy\n",
                                   "\tsql\tx\twhy\n", "k\tsql\t\twhy\n"}) {
        EXPECT_THROW(TSltSkipList::Parse(Bad), std::runtime_error) << Bad;
    }
}

// The language's own list: a kind names only the construct it gives the
// reason for. ALL over no rows is a subquery whose WHERE gives no row; an
// ALL over rows follows the plain comparison and is no difference.
TEST(SltSkipListTest, TheLanguagesAllOverNoRowsKindNamesOnlyAnEmptySubquery) {
    // Reads the list that slt_runner uses by default, so a change to its patterns can break this
    // test without any change to code.
    std::ifstream Stream(SLT_SKIP_LIST);
    ASSERT_TRUE(Stream) << SLT_SKIP_LIST;
    std::stringstream Text;
    Text << Stream.rdbuf();
    const TSltSkipList List = TSltSkipList::Parse(Text.str());
    for (const char* Empty :
         {"SELECT a FROM t WHERE NOT ( a > ALL ( SELECT b FROM u WHERE 1 = 0 ) )",
          "SELECT a FROM t WHERE a <= ALL (SELECT b FROM u WHERE FALSE)",
          "SELECT a FROM t WHERE a=ALL(SELECT b FROM u WHERE 1 <> 1)"}) {
        const TSltDifference* Kind = List.ForResult(Empty);
        ASSERT_NE(Kind, nullptr) << Empty;
        EXPECT_EQ(Kind->Kind, "all-over-no-rows") << Empty;
    }
    // The last case also begins with 1 = 0, but its OR can still let rows through, so a pattern
    // that stops at the constant would claim too much. Another kind may match these queries; only
    // this one is ruled out.
    for (const char* Rows :
         {"SELECT a FROM t WHERE a > ALL ( SELECT b FROM u )",
          "SELECT a FROM t WHERE a < ALL (SELECT b FROM u WHERE b > 1)",
          "SELECT a FROM t WHERE a = ALL (SELECT b FROM u WHERE 1 = 0 OR b = 1)"}) {
        const TSltDifference* Kind = List.ForResult(Rows);
        EXPECT_TRUE(Kind == nullptr || Kind->Kind != "all-over-no-rows") << Rows;
    }
}

TEST(SltRunTest, ASmallFileCountsPassesFailuresAndSkips) {
    const TSltSkipList Skips = TSltSkipList::Parse("named\tsql\tNAMED_DIFFERENCE\twhy\n");
    // Of the nine records the threshold is not counted, and the halt ends the run before the last
    // statement, which leaves six.
    const TSltFileResult Result = RunSltRecords(ParseSltText(kFile), Skips);
    // Two unreadable records fail and never pass.
    EXPECT_GE(Result.Failed, 2);
    EXPECT_EQ(Result.SkippedByKind.at("onlyif"), 1);
    EXPECT_EQ(Result.Passed + Result.Failed + Result.Skipped, 6);

    // The first statement is skipped by its SQL before it runs, so the absent table does not
    // matter. The other two hold the same broken SQL: the failure is a pass where an error is
    // expected and a failure where it is not.
    const TSltFileResult Named = RunSltRecords(
        ParseSltText("statement ok\nSELECT NAMED_DIFFERENCE FROM nowhere\n\n"
                     "statement error\nSELECT FROM\n\n"
                     "statement ok\nSELECT FROM\n"),
        Skips);
    EXPECT_EQ(Named.Skipped, 1);
    EXPECT_EQ(Named.SkippedByKind.at("named"), 1);
    EXPECT_EQ(Named.Passed, 1);
    EXPECT_EQ(Named.Failed, 1);
    ASSERT_EQ(Named.Failures.size(), 1u);
    // A search with rfind from position 0 tests for a prefix. The blank after "error" matters:
    // only an engine exception, which carries a code, is reported that way, while other exceptions
    // give "error:".
    EXPECT_EQ(Named.Failures[0].rfind("line 7: error ", 0), 0u) << Named.Failures[0];
}

TEST(SltRunTest, RecordsOnAnObjectWhoseCreateWasADifferenceFallUnderItsKind) {
    const TSltSkipList Skips =
        TSltSkipList::Parse("views\tsql\t^CREATE[[:space:]]+(TEMP[[:space:]]+)?VIEW\twhy\n");
    const TSltFileResult Result = RunSltRecords(
        ParseSltText("statement ok\nCREATE TEMP VIEW v_1 AS SELECT 1 FROM t\n\n"
                     "query I nosort\nSELECT x FROM v_1\n----\n1\n\n"
                     "query I nosort\nSELECT x FROM v_10\n----\n1\n"),
        Skips);
    // One skip is the CREATE itself, the other the query on v_1, which inherits the kind because
    // the view was never made.
    EXPECT_EQ(Result.SkippedByKind.at("views"), 2);
    // A longer name that only begins with the missing one is not it.
    EXPECT_EQ(Result.Failed, 1);
}

// A result kind takes only the records whose values differ: those that use
// the construct and agree pass, and those that fail with an error stay failed.
TEST(SltRunTest, AResultKindTakesOnlyTheWrongResultsOfItsRecords) {
    // The place "result" keeps the pattern out of the lookups by SQL and by error, so such a
    // record always runs first.
    const TSltSkipList Skips = TSltSkipList::Parse("marked\tresult\tMARK\twhy\n");
    ASSERT_NE(Skips.ForResult("SELECT 1 AS MARK"), nullptr);
    EXPECT_EQ(Skips.ForSQL("SELECT 1 AS MARK"), nullptr);
    EXPECT_EQ(Skips.ForError("error 1: MARK"), nullptr);
    const TSltFileResult Result = RunSltRecords(
        ParseSltText("statement ok\nCREATE TABLE t(x INTEGER)\n\n"
                     "statement ok\nINSERT INTO t VALUES(7)\n\n"
                     "query I nosort\nSELECT x AS MARK FROM t\n----\n7\n\n"
                     "query I nosort\nSELECT x AS MARK FROM t\n----\n8\n\n"
                     "query I nosort\nSELECT y AS MARK FROM t\n----\n7\n\n"
                     "query I nosort\nSELECT x FROM t\n----\n8\n\n"
                     // A statement that runs where the file expects it to
                     // fail is a result too, taken only under its kind.
                     "statement error\nCREATE TABLE MARK (x INTEGER)\n\n"
                     "statement error\nCREATE TABLE u (x INTEGER)\n"),
        Skips);
    // CREATE, INSERT and the query that gives the expected 7 pass; using MARK does not cost that
    // query its pass.
    EXPECT_EQ(Result.Passed, 3);
    // The query that gives 7 instead of 8, and the CREATE TABLE MARK that runs although an error
    // is expected.
    EXPECT_EQ(Result.SkippedByKind.at("marked"), 2);
    EXPECT_EQ(Result.Skipped, 2);
    // The unknown column y fails with an error in spite of MARK; the wrong value without MARK and
    // the CREATE TABLE u that runs have no kind to fall under.
    EXPECT_EQ(Result.Failed, 3);
}

// Asked for, a wrong result shows the values the query gave (sorted as the
// record asks); without the request the failure stays one short line.
TEST(SltRunTest, AWrongResultShowsItsValuesOnRequest) {
    const std::string File =
        "statement ok\nCREATE TABLE t (a INTEGER)\n\n"
        "statement ok\nINSERT INTO t (a) VALUES (2)\n\n"
        "statement ok\nINSERT INTO t (a) VALUES (1)\n\n"
        "query I rowsort\nSELECT a FROM t\n----\n1\n3\n";
    const TSltSkipList None;
    const TSltFileResult Plain = RunSltRecords(ParseSltText(File), None);
    const TSltFileResult Shown = RunSltRecords(ParseSltText(File), None, true);
    ASSERT_EQ(Plain.Failures.size(), 1u);
    ASSERT_EQ(Shown.Failures.size(), 1u);
    EXPECT_EQ(Plain.Failures[0].find("; got"), std::string::npos) << Plain.Failures[0];
    // The rows go in as 2 and 1, so "1 2" shows that the values are listed after the sort. The
    // bracket after them opens the SQL's first line.
    EXPECT_NE(Shown.Failures[0].find("; got 1 2 ["), std::string::npos) << Shown.Failures[0];
    // Only the failure text differs: the kind counts stay the same.
    EXPECT_EQ(Plain.FailedByKind, Shown.FailedByKind);
}

TEST(SltRunTest, FailuresOfOneKindShareItsName) {
    // Quoted text becomes '...' and each run of digits one N, so 17 gives a single N. The 10
    // survives because everything before the colon is put back from the message; the second text
    // does not begin with "error ", so its 12 becomes N.
    EXPECT_EQ(SltFailureKind("error 10: Field 'x' not found at line 3, column 17"),
              "error 10: Field '...' not found at line N, column N");
    EXPECT_EQ(SltFailureKind("expected 12 values, got 3"), "expected N values, got N");
}

}  // namespace
