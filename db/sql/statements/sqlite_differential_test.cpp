// Generated SELECT statements run on the same small tables by our SQL
// processor and by SQLite in memory; both must give the same rows.
//
// The queries keep to what both dialects mean alike:
//   - texts are non-empty strings of A-Z and 0-9: we store an empty text as
//     Null, SQLite keeps it as a text of length 0;
//   - texts are upper case only: we compare texts without case (MIN, MAX,
//     ORDER BY, =), SQLite by bytes, and both agree only without lower case;
//   - no Null literal is compared: we answer "3 IN (1, NULL)" with False,
//     SQLite with Null;
//   - our comparisons are never Null: a field against a number or another
//     field is false when either is Null, so NOT of it is true where SQLite
//     gives Null; a text field against a text constant orders Null below
//     every text, so Null < 'B' and Null <> 'A' hold; LIKE matches a Null
//     value as an empty text. The generator tests such columns for Null
//     first wherever the answers would part (Guarded);
//   - no ROUND: we round halves to even by default, SQLite away from zero
//     ("/" of two integers truncates on both sides and is generated);
//   - no division by zero: an error here, Null in SQLite;
//   - LENGTH of Null is 0 here and Null in SQLite;
//   - numbers are compared as values (%.6g): SUM over integers is LARGEINT
//     here and INTEGER there, AVG a float on both sides but printed apart;
//   - ANY and ALL locate the subquery's rows against the tested value, where
//     Null sorts below every value (Null < ANY (...) holds); ALL over no
//     rows holds and ANY does not. SQLite has neither and is given the same
//     test with EXISTS, the tested value known to hold a value;
//   - every ORDER BY names all shown columns, so the order is total apart
//     from equal rows, and ordered results are compared row by row; other
//     results are compared as sorted multisets;
//   - Null sorts first ascending and last descending on both sides.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "db/foundation/values/vdb_variant.h"
#include "db/sql/testing/sql_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

// A number printed alike on both sides.
std::string Number(double Value) {
    char Buffer[40];
    std::snprintf(Buffer, sizeof Buffer, "%.6g", Value == 0 ? 0.0 : Value);
    return Buffer;
}

class TSqlite {
public:
    TSqlite() { EXPECT_EQ(sqlite3_open(":memory:", &Db), SQLITE_OK); }
    ~TSqlite() { sqlite3_close(Db); }
    TSqlite(const TSqlite&) = delete;
    TSqlite& operator=(const TSqlite&) = delete;

    void Exec(const std::string& Sql) {
        char* Error = nullptr;
        const int Result = sqlite3_exec(Db, Sql.c_str(), nullptr, nullptr, &Error);
        EXPECT_EQ(Result, SQLITE_OK) << Sql << ": " << (Error != nullptr ? Error : "");
        sqlite3_free(Error);
    }
    // The rows of Sql, each as "v1|v2" (NULL for Null); "<error>" when it fails.
    Strings Rows(const std::string& Sql) {
        sqlite3_stmt* Statement = nullptr;
        if (sqlite3_prepare_v2(Db, Sql.c_str(), -1, &Statement, nullptr) != SQLITE_OK) {
            return {std::string("<error> ") + sqlite3_errmsg(Db)};
        }
        Strings Result;
        int Step;
        while ((Step = sqlite3_step(Statement)) == SQLITE_ROW) {
            std::string Row;
            for (int I = 0; I < sqlite3_column_count(Statement); ++I) {
                if (I > 0) Row += "|";
                switch (sqlite3_column_type(Statement, I)) {
                    case SQLITE_NULL: Row += "NULL"; break;
                    case SQLITE_INTEGER:
                    case SQLITE_FLOAT: Row += Number(sqlite3_column_double(Statement, I)); break;
                    default:
                        Row += reinterpret_cast<const char*>(sqlite3_column_text(Statement, I));
                }
            }
            Result.push_back(Row);
        }
        if (Step != SQLITE_DONE) Result.push_back(std::string("<error> ") + sqlite3_errmsg(Db));
        sqlite3_finalize(Statement);
        return Result;
    }

private:
    sqlite3* Db = nullptr;
};

// One cell of the generated tables: Null, a whole number or a text.
struct TCellValue {
    enum { Null, Int, Text } Kind = Null;
    int32_t Number = 0;
    std::string Words;

    std::string Literal() const {
        if (Kind == Null) return "NULL";
        if (Kind == Int) return std::to_string(Number);
        return "'" + Words + "'";
    }
    TBedValue Bed() const {
        if (Kind == Int) return Number;
        if (Kind == Text) return Words;
        return {};
    }
};

struct TTableShape {
    std::string Name;
    std::vector<std::pair<std::string, bool>> Columns;  // name, is text
    std::vector<std::vector<TCellValue>> Rows;
};

// The query generator: a seeded random walk over the shapes both engines
// share. t1(K, A, B, S) and t2(K, C, T): K a key in 1..12 with repeats,
// A 0..5, B -3..9, C 0..9, S and T short texts; every non-key column may
// be Null.
class TGenerator {
public:
    explicit TGenerator(uint32_t Seed) : Random(Seed) {}

    int Pick(int Count) { return std::uniform_int_distribution<int>(0, Count - 1)(Random); }
    bool Chance(int Percent) { return Pick(100) < Percent; }

    std::string Text() {
        static const char* const Words[] = {"A", "AB", "B", "B1", "C", "CA", "Z9", "1", "10", "2B"};
        return Words[Pick(10)];
    }
    TCellValue Cell(bool IsText, int Lo, int Hi, int NullPercent) {
        TCellValue Cell;
        if (Chance(NullPercent)) return Cell;
        if (IsText) {
            Cell.Kind = TCellValue::Text;
            Cell.Words = Text();
        } else {
            Cell.Kind = TCellValue::Int;
            Cell.Number = Lo + Pick(Hi - Lo + 1);
        }
        return Cell;
    }
    std::vector<TTableShape> Tables() {
        TTableShape T1{"t1", {{"K", false}, {"A", false}, {"B", false}, {"S", true}}, {}};
        for (int I = 0; I < 24; ++I) {
            T1.Rows.push_back({Cell(false, 1, 12, 5), Cell(false, 0, 5, 15), Cell(false, -3, 9, 15),
                               Cell(true, 0, 0, 15)});
        }
        TTableShape T2{"t2", {{"K", false}, {"C", false}, {"T", true}}, {}};
        for (int I = 0; I < 16; ++I) {
            T2.Rows.push_back({Cell(false, 1, 12, 5), Cell(false, 0, 9, 15), Cell(true, 0, 0, 15)});
        }
        return {T1, T2};
    }

    // A condition over the integer columns Ints and the text columns Texts.
    // Negated: the condition stands below a NOT, where our two-valued
    // comparisons and SQLite's Null part ways, so there a comparison first
    // tests its columns for Null.
    std::string Condition(const Strings& Ints, const Strings& Texts, int Depth = 0,
                          bool Negated = false) {
        const int Kind = Depth >= 2 ? Pick(7) : Pick(10);
        const std::string I = Ints[static_cast<size_t>(Pick(static_cast<int>(Ints.size())))];
        const std::string J = Ints[static_cast<size_t>(Pick(static_cast<int>(Ints.size())))];
        const std::string T = Texts[static_cast<size_t>(Pick(static_cast<int>(Texts.size())))];
        static const char* const Ops[] = {"=", "<>", "<", "<=", ">", ">="};
        switch (Kind) {
            case 0:
                return Guarded({I}, Negated, I + " " + Ops[Pick(6)] + " " + std::to_string(Pick(9) - 2));
            case 1:
                return Guarded({I, J}, Negated,
                               Chance(50) ? I + " " + Ops[Pick(6)] + " " + J
                                          : I + " + " + J + " " + Ops[Pick(6)] + " " +
                                                std::to_string(Pick(12)));
            case 2: {
                const int Lo = Pick(8) - 2;
                return I + (Chance(25) ? " NOT" : "") + " BETWEEN " + std::to_string(Lo) + " AND " +
                       std::to_string(Lo + Pick(5));
            }
            case 3: {
                std::string List = std::to_string(Pick(8) - 1);
                for (int N = Pick(3); N >= 0; --N) List += ", " + std::to_string(Pick(10) - 2);
                return I + (Chance(25) ? " NOT" : "") + " IN (" + List + ")";
            }
            case 4: {
                static const char* const Patterns[] = {"A%", "%B", "%1%", "_", "__", "B_", "%",
                                                       "1%", "_B%", "Z9"};
                return Guarded({T}, true,
                               T + (Chance(20) ? " NOT" : "") + " LIKE '" + Patterns[Pick(10)] + "'");
            }
            case 5:
                return Chance(50) ? Guarded({T}, true, T + " " + Ops[Pick(6)] + " '" + Text() + "'")
                                  : T + " IN ('" + Text() + "', '" + Text() + "')";
            case 6: return (Chance(50) ? I : T) + (Chance(50) ? " IS NULL" : " IS NOT NULL");
            case 7: return "NOT (" + Condition(Ints, Texts, Depth + 1, true) + ")";
            case 8:
                return "(" + Condition(Ints, Texts, Depth + 1, Negated) + " AND " +
                       Condition(Ints, Texts, Depth + 1, Negated) + ")";
            default:
                return "(" + Condition(Ints, Texts, Depth + 1, Negated) + " OR " +
                       Condition(Ints, Texts, Depth + 1, Negated) + ")";
        }
    }
    // Test, preceded by a Null test of each column when Guard is set: a
    // comparison of a field with Null is false here and Null in SQLite, a
    // text compared with a text constant puts Null below every text, and
    // LIKE matches a Null value as an empty text; with the columns known to
    // hold values both sides agree.
    static std::string Guarded(const Strings& Columns, bool Guard, const std::string& Test) {
        if (!Guard) return Test;
        std::string Result = "(";
        for (const std::string& Column : Columns) Result += Column + " IS NOT NULL AND ";
        return Result + Test + ")";
    }
    std::string MaybeWhere(const Strings& Ints, const Strings& Texts, int Percent = 70) {
        return Chance(Percent) ? " WHERE " + Condition(Ints, Texts) : "";
    }

    // One query; Ordered tells whether its rows come in a fixed order, and
    // SqliteText is SQLite's spelling of it when that differs (else empty).
    std::string Query(bool& Ordered, std::string& SqliteText) {
        Ordered = false;
        SqliteText.clear();
        switch (Pick(10)) {
            case 0: {  // a filter with plain and computed columns
                static const char* const Lists[] = {"K, A, B, S", "A, S", "B + A AS X, S",
                                                    "K * 2 AS D, B - A AS E", "S, B",
                                                    "K / 3 AS Q, B / 2 AS H"};
                if (Chance(15)) {
                    // LENGTH of a Null text is 0 here and Null in SQLite.
                    return "SELECT S, LENGTH(S) AS L FROM t1 WHERE S IS NOT NULL" +
                           std::string(Chance(50) ? " AND LENGTH(S) = " + std::to_string(1 + Pick(2))
                                                  : "");
                }
                std::string Q = std::string("SELECT ") + Lists[Pick(6)] + " FROM t1" +
                                MaybeWhere({"K", "A", "B"}, {"S"}, 90);
                return Q;
            }
            case 1: {  // DISTINCT and ORDER BY over every shown column
                static const char* const Lists[] = {"A", "S", "A, S", "B, A"};
                static const char* const Orders[] = {"A", "S", "A, S", "B, A"};
                const int L = Pick(4);
                const bool Distinct = Chance(60);
                std::string Q = std::string("SELECT ") + (Distinct ? "DISTINCT " : "") + Lists[L] +
                                " FROM t1" + MaybeWhere({"K", "A", "B"}, {"S"});
                if (Chance(70)) {
                    std::string Order = Orders[L];
                    if (Chance(40)) {
                        // Every key descending.
                        std::string Descending;
                        size_t Start = 0;
                        while (Start <= Order.size()) {
                            const size_t Comma = Order.find(',', Start);
                            const std::string Key = Order.substr(
                                Start, Comma == std::string::npos ? std::string::npos : Comma - Start);
                            Descending += (Descending.empty() ? "" : ",") + Key + " DESC";
                            if (Comma == std::string::npos) break;
                            Start = Comma + 1;
                        }
                        Order = Descending;
                    }
                    Q += " ORDER BY " + Order;
                    Ordered = true;
                }
                return Q;
            }
            case 2: {  // joins
                static const char* const Joins[] = {"INNER JOIN", "LEFT JOIN", "RIGHT JOIN",
                                                    "JOIN", "LEFT OUTER JOIN"};
                static const char* const Lists[] = {"t1.K, t1.A, t2.C", "t1.S, t2.T", "t1.B, t2.K",
                                                    "t1.A, t2.C, t2.T"};
                const int Form = Pick(4);
                std::string From;
                if (Form == 0) {
                    From = "t1, t2 WHERE t1.K = t2.K";
                    if (Chance(50)) From += " AND " + Condition({"t1.A", "t1.B", "t2.C"}, {"t1.S", "t2.T"});
                    return std::string("SELECT ") + Lists[Pick(4)] + " FROM " + From;
                }
                if (Form == 1) {
                    return std::string("SELECT ") + Lists[Pick(4)] + " FROM t1 CROSS JOIN t2" +
                           MaybeWhere({"t1.A", "t1.B", "t2.C"}, {"t1.S", "t2.T"}, 50);
                }
                const char* Join = Joins[Pick(5)];
                std::string Q = std::string("SELECT ") + Lists[Pick(4)] + " FROM t1 " + Join +
                                " t2 ON t1.K = t2.K";
                // A WHERE over the columns of the side every row keeps.
                if (std::string(Join).rfind("RIGHT", 0) == 0) {
                    Q += MaybeWhere({"t2.C", "t2.K"}, {"t2.T"}, 50);
                } else if (std::string(Join).rfind("LEFT", 0) == 0) {
                    Q += MaybeWhere({"t1.A", "t1.B"}, {"t1.S"}, 50);
                } else {
                    Q += MaybeWhere({"t1.A", "t1.B", "t2.C"}, {"t1.S", "t2.T"}, 50);
                }
                return Q;
            }
            case 3: {  // GROUP BY with aggregates and HAVING
                static const char* const Groups[] = {"A", "S", "K"};
                static const char* const Aggregates[] = {
                    "COUNT(*) AS N", "COUNT(B) AS N", "SUM(B) AS Total", "MIN(B) AS Lo",
                    "MAX(B) AS Hi",  "AVG(B) AS Mean", "MIN(S) AS Lo",   "MAX(S) AS Hi"};
                static const char* const Havings[] = {"COUNT(*) > 1", "SUM(B) > 4", "MAX(B) < 7",
                                                      "MIN(B) >= 0", "COUNT(B) = 2"};
                const std::string Group = Groups[Pick(3)];
                std::string List = Group;
                const int First = Pick(8);
                List += ", " + std::string(Aggregates[First]);
                int Second = Pick(8);
                if (Second != First && std::string(Aggregates[Second]).substr(
                                           std::string(Aggregates[Second]).rfind(' ')) !=
                                           std::string(Aggregates[First]).substr(
                                               std::string(Aggregates[First]).rfind(' ')))
                    List += ", " + std::string(Aggregates[Second]);
                std::string Q = "SELECT " + List + " FROM t1" +
                                MaybeWhere({"K", "A", "B"}, {"S"}, 40) + " GROUP BY " + Group;
                if (Chance(50)) Q += std::string(" HAVING ") + Havings[Pick(5)];
                return Q;
            }
            case 4: {  // aggregates over a whole table or a join
                static const char* const Lists[] = {"COUNT(*) AS N, SUM(C) AS Total",
                                                    "MIN(C) AS Lo, MAX(C) AS Hi, AVG(C) AS Mean",
                                                    "COUNT(C) AS N, MAX(T) AS Hi"};
                if (Chance(50)) {
                    return std::string("SELECT ") + Lists[Pick(3)] + " FROM t2" +
                           MaybeWhere({"K", "C"}, {"T"});
                }
                return "SELECT t1.A, COUNT(*) AS N, SUM(t2.C) AS Total FROM t1 INNER JOIN t2 ON "
                       "t1.K = t2.K GROUP BY t1.A";
            }
            case 5: {  // UNION [ALL], INTERSECT, EXCEPT
                const bool Texts = Chance(40);
                const std::string Left = Texts ? "S" : "A";
                const std::string Right = Texts ? "T" : "C";
                static const char* const Operations[] = {" UNION ALL ", " UNION ", " UNION ",
                                                         " INTERSECT ", " EXCEPT "};
                std::string Q = "SELECT " + Left + " FROM t1" + MaybeWhere({"K", "A", "B"}, {"S"}, 60) +
                                Operations[Pick(5)] + "SELECT " + Right + " FROM t2" +
                                MaybeWhere({"K", "C"}, {"T"}, 60);
                return Q;
            }
            case 6: {  // two columns through a union, the whole result ordered
                // An ORDER BY after an unparenthesised member sorts only that
                // member here, and SQLite refuses members in parentheses:
                // the same query is written both ways.
                const std::string Left = "SELECT K, A FROM t1" + MaybeWhere({"K", "A", "B"}, {"S"}, 60);
                const std::string Operation = Chance(50) ? " UNION ALL " : " UNION ";
                const std::string Right = "SELECT K, C FROM t2" + MaybeWhere({"K", "C"}, {"T"}, 60);
                SqliteText = Left + Operation + Right + " ORDER BY 1, 2";
                Ordered = true;
                return "(" + Left + ")" + Operation + "(" + Right + ") ORDER BY 1, 2";
            }
            case 7: {  // grouping over two columns, DISTINCT aggregates, ordered by an aggregate
                static const char* const Lists[] = {
                    "A, S, COUNT(*) AS N", "A, COUNT(DISTINCT B) AS N, SUM(DISTINCT B) AS Total",
                    "S, COUNT(DISTINCT A) AS N", "A, SUM(B) AS Total, MAX(S) AS Hi"};
                const int L = Pick(4);
                std::string Group = L == 0 ? "A, S" : (L == 2 ? "S" : "A");
                std::string Q = std::string("SELECT ") + Lists[L] + " FROM t1" +
                                MaybeWhere({"K", "A", "B"}, {"S"}, 40) + " GROUP BY " + Group;
                if (Chance(40)) Q += " HAVING COUNT(*) > 1 AND MIN(K) < 9";
                if (L != 2 && Chance(50)) {
                    Q += L == 0 ? " ORDER BY N DESC, A, S" : " ORDER BY A";
                    Ordered = true;
                }
                return Q;
            }
            case 8: {  // subqueries and derived tables
                // SQLite has no ANY or ALL: it is given the same test
                // written with EXISTS.
                static const char* const Tests[][2] = {
                    {"A IN (SELECT C FROM t2 WHERE C IS NOT NULL)", nullptr},
                    {"(A IS NOT NULL AND A NOT IN (SELECT C FROM t2 WHERE C IS NOT NULL))", nullptr},
                    {"EXISTS (SELECT * FROM t2 WHERE t2.K = t1.K)", nullptr},
                    {"NOT EXISTS (SELECT * FROM t2 WHERE t2.K = t1.K AND t2.C > 4)", nullptr},
                    {"B > (SELECT MIN(C) FROM t2)", nullptr},
                    {"K = (SELECT MAX(K) FROM t2)", nullptr},
                    {"(B IS NOT NULL AND B >= ALL (SELECT C FROM t2 WHERE C IS NOT NULL AND K < 4))",
                     "(B IS NOT NULL AND NOT EXISTS (SELECT * FROM t2 WHERE C IS NOT NULL AND K < 4 "
                     "AND NOT (t1.B >= C)))"},
                    // Often over no rows at all, where ALL holds.
                    {"(B IS NOT NULL AND B > ALL (SELECT C FROM t2 WHERE C IS NOT NULL AND K > 8))",
                     "(B IS NOT NULL AND NOT EXISTS (SELECT * FROM t2 WHERE C IS NOT NULL AND K > 8 "
                     "AND NOT (t1.B > C)))"},
                    {"(B IS NOT NULL AND B < ANY (SELECT C FROM t2 WHERE K > 8))",
                     "(B IS NOT NULL AND EXISTS (SELECT * FROM t2 WHERE K > 8 AND t1.B < C))"},
                    {"S IN (SELECT T FROM t2 WHERE T IS NOT NULL)", nullptr}};
                const int T = Pick(static_cast<int>(std::size(Tests)));
                std::string Test = Tests[T][0];
                std::string Theirs = Tests[T][1] != nullptr ? Tests[T][1] : Test;
                if (Chance(40)) {
                    const std::string More = std::string(Chance(50) ? " AND " : " OR ") +
                                             Condition({"K", "A", "B"}, {"S"}) + ")";
                    Test = "(" + Test + More;
                    Theirs = "(" + Theirs + More;
                }
                const bool Derived = Chance(25);
                const auto Text = [Derived](const std::string& Where) {
                    if (!Derived) return "SELECT K, A, B FROM t1 WHERE " + Where;
                    return "SELECT d.K, d.Total FROM (SELECT K, SUM(B) AS Total FROM t1 WHERE " +
                           Where + " GROUP BY K) d WHERE d.Total > 2";
                };
                if (Theirs != Test) SqliteText = Text(Theirs);
                return Text(Test);
            }
            default: {  // joins with more in ON, FULL, three tables
                switch (Pick(4)) {
                    case 0:
                        return "SELECT t1.K, t1.A, t2.C FROM t1 LEFT JOIN t2 ON t1.K = t2.K AND " +
                               Condition({"t2.C"}, {"t2.T"}) + MaybeWhere({"t1.A"}, {"t1.S"}, 40);
                    case 1:
                        return "SELECT t1.A, t2.K, t2.T FROM t1 RIGHT JOIN t2 ON t1.K = t2.K AND " +
                               Condition({"t1.A", "t1.B"}, {"t1.S"});
                    case 2:
                        return std::string("SELECT t1.A, t2.C FROM t1 FULL JOIN t2 ON t1.K = t2.K") +
                               (Chance(50) ? " AND t1.A < t2.C" : "");
                    default:
                        return "SELECT x.A, y.C, z.B FROM t1 x INNER JOIN t2 y ON x.K = y.K INNER "
                               "JOIN t1 z ON y.C = z.A" +
                               MaybeWhere({"x.B", "z.K"}, {"x.S", "y.T"}, 50);
                }
            }
        }
    }

private:
    std::mt19937 Random;
};

class SqliteDifferentialTest : public TSQLTestBed {
protected:
    void SetUp() override {
        TSQLTestBed::SetUp();
        TGenerator Data(7);
        for (const TTableShape& Table : Data.Tables()) {
            std::vector<TBedField> Fields;
            std::string Create = "CREATE TABLE " + Table.Name + "(";
            for (const auto& [Name, IsText] : Table.Columns) {
                Fields.push_back({Name, IsText ? adtString : adtInteger, IsText ? 8 : 0});
                Create += (Fields.size() > 1 ? ", " : "") + Name + (IsText ? " TEXT" : " INTEGER");
            }
            Sqlite.Exec(Create + ")");
            std::vector<std::vector<TBedValue>> Rows;
            for (const std::vector<TCellValue>& Row : Table.Rows) {
                std::vector<TBedValue> Line;
                std::string Insert = "INSERT INTO " + Table.Name + " VALUES(";
                for (size_t I = 0; I < Row.size(); ++I) {
                    Line.push_back(Row[I].Bed());
                    Insert += (I > 0 ? ", " : "") + Row[I].Literal();
                }
                Rows.push_back(Line);
                Sqlite.Exec(Insert + ")");
            }
            CreateTable(Table.Name, Fields, {}, Rows);
        }
    }

    // Our rows of Text, printed as TSqlite::Rows prints them.
    Strings Ours(const std::string& Text) {
        Strings Result;
        try {
            Processor = std::make_unique<TVDBSQLProcessor>(&Query);
            Processor->SetSQLText(Text);
            if (Processor->Execute() == nullptr) return {"<no cursor>"};
            TVDBTable& Table = *Processor->LastCommand()->GetResultTable();
            TVDBVariant Value;
            const int32_t Count = Table.GetCursor()->FieldDefs.GetCount();
            for (Table.First(); !Table.Eof(); Table.Next()) {
                std::string Row;
                for (int32_t I = 0; I < Count; ++I) {
                    Value.Clear(0);
                    Table.GetFieldAsVariant(Value, I, false);
                    if (I > 0) Row += "|";
                    if (Value.IsNull()) {
                        Row += "NULL";
                    } else if (Value.IsNumeric()) {
                        Row += Number(Value.GetAsDouble());
                    } else {
                        Row += Value.GetAsString();
                    }
                }
                Result.push_back(Row);
            }
        } catch (const EVDBException& E) {
            Result.push_back("<error> " + std::to_string(E.NativeError) + " " + E.what());
        }
        return Result;
    }

    // Runs Text on both sides; the mismatch as a message, "" when they agree.
    std::string Compare(const std::string& Text, bool Ordered, const std::string& SqliteText) {
        Strings Mine = Ours(Text);
        Strings Theirs = Sqlite.Rows(SqliteText.empty() ? Text : SqliteText);
        if (!Ordered) {
            std::sort(Mine.begin(), Mine.end());
            std::sort(Theirs.begin(), Theirs.end());
        }
        if (Mine == Theirs) return "";
        std::string Message = Text + "\n  ours:  ";
        for (const std::string& Row : Mine) Message += "[" + Row + "] ";
        Message += "\n  sqlite:";
        for (const std::string& Row : Theirs) Message += " [" + Row + "]";
        return Message;
    }

    TSqlite Sqlite;
};

TEST_P(SqliteDifferentialTest, GeneratedSelectsGiveSQLitesRows) {
    TGenerator Queries(2024);
    int Mismatches = 0;
    for (int N = 0; N < 400 && Mismatches < 10; ++N) {
        bool Ordered = false;
        std::string SqliteText;
        const std::string Text = Queries.Query(Ordered, SqliteText);
        const std::string Mismatch = Compare(Text, Ordered, SqliteText);
        if (!Mismatch.empty()) {
            ++Mismatches;
            ADD_FAILURE() << "query " << N << ": " << Mismatch;
        }
    }
}

// The differences the generator steers around, each shown on one small
// table: the same text, our rows and SQLite's.
TEST_P(SqliteDifferentialTest, DialectDifferencesAreTheListedOnes) {
    CreateTable("d", {{"X", adtInteger}, {"W", adtString, 8}}, {},
                {{Int(1), Text("A")}, {{}, {}}, {Int(3), Text("")}});
    Sqlite.Exec("CREATE TABLE d(X INTEGER, W TEXT)");
    Sqlite.Exec("INSERT INTO d VALUES(1, 'A'), (NULL, NULL), (3, '')");
    struct TCase {
        const char* Text;
        Strings Ours, Sqlite;
    };
    const TCase Cases[] = {
        // The empty text is stored as Null.
        {"SELECT X FROM d WHERE W IS NULL", {"3", "NULL"}, {"NULL"}},
        // A comparison with a Null field is false, so NOT of it is true.
        {"SELECT X FROM d WHERE NOT (X > 1)", {"1", "NULL"}, {"1"}},
        // Against a text constant Null sorts below every text.
        {"SELECT X FROM d WHERE W < 'B'", {"1", "3", "NULL"}, {"1", "3"}},
        // LIKE matches a Null value as an empty text.
        {"SELECT X FROM d WHERE W LIKE '%'", {"1", "3", "NULL"}, {"1", "3"}},
        // A Null in an IN list never matches and leaves the answer false.
        {"SELECT X FROM d WHERE NOT (X IN (1, NULL))", {"3"}, {}},
        // ROUND takes a half to the even neighbour by default.
        {"SELECT ROUND(X - 0.5) AS R FROM d WHERE X = 3", {"2"}, {"3"}},
    };
    for (const TCase& Case : Cases) {
        Strings Mine = Ours(Case.Text), Theirs = Sqlite.Rows(Case.Text);
        std::sort(Mine.begin(), Mine.end());
        std::sort(Theirs.begin(), Theirs.end());
        EXPECT_EQ(Mine, Case.Ours) << Case.Text;
        EXPECT_EQ(Theirs, Case.Sqlite) << Case.Text;
    }
}

// LENGTH of a field counts the text, not the field's size: the value read
// from the record holds the whole zero-padded field buffer.
TEST_P(SqliteDifferentialTest, LengthOfAFieldCountsItsText) {
    CreateTable("w", {{"N", adtString, 20}}, {}, {{Text("KD1")}, {Text("ABCDEFGHIJKLMNOPQRST")}});
    Sqlite.Exec("CREATE TABLE w(N TEXT)");
    Sqlite.Exec("INSERT INTO w VALUES('KD1'), ('ABCDEFGHIJKLMNOPQRST')");
    for (const char* Text : {"SELECT N, LENGTH(N) AS L FROM w",
                             "SELECT N FROM w WHERE LENGTH(N) = 3"}) {
        Strings Mine = Ours(Text), Theirs = Sqlite.Rows(Text);
        std::sort(Mine.begin(), Mine.end());
        std::sort(Theirs.begin(), Theirs.end());
        EXPECT_EQ(Mine, Theirs) << Text;
    }
    EXPECT_EQ(Ours("SELECT LENGTH(N) AS L FROM w WHERE N = 'KD1'"), (Strings{"3"}));
}

INSTANTIATE_TEST_SUITE_P(Databases, SqliteDifferentialTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
