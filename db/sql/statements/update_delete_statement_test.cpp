// UPDATE and DELETE through the processor: the rows they change and count,
// SET values computed from the row as it was, keys changed without a row
// being met twice, the parse errors, and a statement that fails half-way
// leaving the table as it was, on both kinds of database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/components/local/engine_error.h"
#include "db/expr/expr_errors.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/sql/statements/delete_statement.h"
#include "db/sql/statements/dml_support.h"
#include "db/sql/statements/sql_statement_errors.h"
#include "db/sql/statements/update_statement.h"
#include "db/sql/testing/sql_test_bed.h"
#include "platform/dataset/field.h"
#include "platform/variant/variant.h"

namespace {

using Strings = std::vector<std::string>;

class UpdateDeleteTest : public TSQLTestBed {
protected:
    void SetUp() override {
        TSQLTestBed::SetUp();
        CreateTable("t", {{"A", adtInteger}, {"B", adtInteger}, {"Name", adtString, 8}},
                    {{"PK", {"A"}, true}},
                    {{Int(1), Int(10), Text("one")},
                     {Int(2), Int(20), Text("two")},
                     {Int(3), Int(30), Text("three")}});
        Pauses.clear();
        OldPause = TVDBDMLWaits::Pause;
        TVDBDMLWaits::Pause = [](int32_t Ms) { Pauses.push_back(Ms); };
    }
    void TearDown() override {
        TVDBDMLWaits::Pause = OldPause;
        TSQLTestBed::TearDown();
    }
    Strings All() { return Run("SELECT * FROM t ORDER BY A"); }
    int64_t Affected(const std::string& Text) {
        Run(Text);
        return Processor->GetRowsAffected();
    }

    static inline std::vector<int32_t> Pauses;
    void (*OldPause)(int32_t) = nullptr;
};

const Strings Original = {"1|10|one", "2|20|two", "3|30|three"};

// A memo read by an expression is its stored text, and reading it leaves
// the value alone, also in the row being updated.
TEST_P(UpdateDeleteTest, MemoValuesReadInAnUpdateKeepTheirText) {
    Run("CREATE TABLE m (Id INTEGER, Notes MEMO)");
    Run("INSERT INTO m VALUES (1, 'abc'), (2, 'def')");
    const struct {
        const char* Statement;
        Strings Expected;
    } Cases[] = {
        {"UPDATE m SET Notes = Notes WHERE Id = 2", {"1|abc", "2|def"}},
        {"UPDATE m SET Notes = Notes || 'q' WHERE Id = 2", {"1|abc", "2|defq"}},
        {"UPDATE m SET Id = Id + 10 WHERE Notes = 'abc'", {"2|defq", "11|abc"}},
        {"UPDATE m SET Id = 3 WHERE Notes LIKE 'de%'", {"3|defq", "11|abc"}},
    };
    for (const auto& Case : Cases) {
        Run(Case.Statement);
        EXPECT_EQ(Processor->GetRowsAffected(), 1) << Case.Statement;
        EXPECT_EQ(Run("SELECT Id, Notes FROM m ORDER BY Id"), Case.Expected) << Case.Statement;
    }
    // A condition may read a memo the select list leaves out.
    EXPECT_EQ(Run("SELECT Id FROM m WHERE Notes = 'defq'"), Strings{"3"});
    EXPECT_EQ(Run("SELECT Id FROM m WHERE Notes LIKE '%b%'"), Strings{"11"});
}

// UTF-16 text as a wide memo stores it: little-endian units, no terminator.
std::string WideMemoBytes(const std::u16string& Text) {
    std::string Bytes;
    for (char16_t Unit : Text) {
        Bytes += static_cast<char>(Unit & 0xFF);
        Bytes += static_cast<char>(Unit >> 8);
    }
    return Bytes;
}

// A wide memo written through the table component holds UTF-16 text; an
// expression reads it as that text, so characters CP1252 lacks survive a
// select, a condition, a concatenation and an update that writes it back.
TEST_P(UpdateDeleteTest, WideMemoTextOutsideCp1252KeepsItsCharacters) {
    Run("CREATE TABLE w (Id INTEGER, W WIDEMEMO, V WIDESTRING(20), M MEMO)");
    const std::u16string Cyrillic = u"\u0416ar \u20ac \u4e2d";  // Zhe, euro, a CJK sign
    const std::u16string Plain = u"abc";
    {
        TVDBTable& Table = NewTable("w");
        Table.Open();
        int32_t Id = 1;
        for (const std::u16string& Text : {Cyrillic, Plain}) {
            Table.Insert();
            Table.FieldByName("Id")->SetAsInteger(Id++);
            Table.FieldByName("W")->SetAsString(WideMemoBytes(Text));
            std::u16string Fixed = Text;
            Fixed.resize(21, u'\0');
            Table.FieldByName("V")->SetData(Fixed.data());
            Table.Post();
        }
        Table.Close();
    }
    const auto WideColumn = [this](const std::string& Text) {
        Run(Text);
        std::vector<std::u16string> Column;
        TVDBDataSet& Result = *Processor->LastCommand()->GetResultTable();
        TVDBVariant Value;
        for (Result.First(); !Result.Eof(); Result.Next()) {
            Value.Clear(0);
            Result.GetFieldAsVariant(Value, 0, false);
            Column.push_back(Value.GetAsWideString());
        }
        return Column;
    };
    const auto StoredMemo = [this](int32_t Id, const char* Field = "W") {
        TVDBTable& Table = NewTable("w");
        Table.Open();
        EXPECT_TRUE(Table.Locate("Id", TVariant(Id), 0));
        return Table.FieldByName(Field)->AsString();
    };
    using Wide = std::vector<std::u16string>;
    EXPECT_EQ(WideColumn("SELECT W FROM w ORDER BY Id"), (Wide{Cyrillic, Plain}));
    EXPECT_EQ(WideColumn("SELECT W || '!' FROM w ORDER BY Id"), (Wide{Cyrillic + u"!", u"abc!"}));
    EXPECT_EQ(Run("SELECT Id FROM w WHERE W = V ORDER BY Id"), (Strings{"1", "2"}));
    EXPECT_EQ(Run("SELECT Id FROM w WHERE W LIKE '%ar %'"), Strings{"1"});
    EXPECT_EQ(Affected("UPDATE w SET W = W"), 2);
    EXPECT_EQ(StoredMemo(1), WideMemoBytes(Cyrillic));
    EXPECT_EQ(StoredMemo(2), WideMemoBytes(Plain));
    EXPECT_EQ(Affected("UPDATE w SET W = W || '.' WHERE Id = 1"), 1);
    EXPECT_EQ(StoredMemo(1), WideMemoBytes(Cyrillic + u"."));
    // A text of the other kind is stored in the memo's own encoding.
    EXPECT_EQ(Affected("UPDATE w SET W = 'caf\xe9', M = V WHERE Id = 2"), 1);
    EXPECT_EQ(StoredMemo(2), WideMemoBytes(u"caf\u00e9"));
    EXPECT_EQ(StoredMemo(2, "M"), "abc");
    EXPECT_EQ(Run("SELECT Id FROM w WHERE W = 'caf\xe9' AND M = 'abc'"), Strings{"2"});
}

TEST_P(UpdateDeleteTest, UpdateChangesTheRowsTheConditionFinds) {
    EXPECT_EQ(Affected("UPDATE t SET B = B + 1, Name = 'x' WHERE A >= 2"), 2);
    EXPECT_EQ(All(), (Strings{"1|10|one", "2|21|x", "3|31|x"}));
    EXPECT_EQ(Affected("UPDATE t SET t.B = 0"), 3);
    EXPECT_EQ(Run("SELECT B FROM t"), (Strings{"0", "0", "0"}));
    EXPECT_EQ(Affected("UPDATE t SET B = 5 WHERE A = 99"), 0);
    EXPECT_EQ(Affected("UPDATE t x SET B = x.A * 100 WHERE x.A = 1"), 1);
    EXPECT_EQ(Run("SELECT B FROM t WHERE A = 1"), (Strings{"100"}));
    EXPECT_EQ(Affected("UPDATE t SET Name = NULL WHERE A = 1"), 1);
    EXPECT_EQ(Run("SELECT Name FROM t WHERE A = 1"), (Strings{"NULL"}));
}

TEST_P(UpdateDeleteTest, EverySetValueComesFromTheRowAsItWas) {
    CreateRows("p", {"X", "Y"}, {{1, 2}, {3, 4}});
    Run("UPDATE p SET X = Y, Y = X");
    EXPECT_EQ(Run("SELECT X, Y FROM p ORDER BY X"), (Strings{"2|1", "4|3"}));
}

TEST_P(UpdateDeleteTest, ARowQueryGivesEachRowTheValuesOfItsOwnRow) {
    CreateTable("u", {{"Id", adtInteger}, {"C", adtInteger}, {"D", adtString, 8}}, {},
                {{Int(1), Int(100), Text("x")}, {Int(3), Int(300), Text("z")}});
    EXPECT_EQ(Affected("UPDATE t SET (B, Name) = (SELECT C, D FROM u WHERE u.Id = t.A) "
                       "WHERE A <> 2"),
              2);
    EXPECT_EQ(All(), (Strings{"1|100|x", "2|20|two", "3|300|z"}));
    // A scalar query in the list form is evaluated for each row as well.
    EXPECT_EQ(Affected("UPDATE t SET B = (SELECT C + 1 FROM u WHERE u.Id = t.A) WHERE A = 3"), 1);
    EXPECT_EQ(Run("SELECT B FROM t WHERE A = 3"), (Strings{"301"}));
    const std::vector<std::pair<std::string, int32_t>> Cases = {
        {"UPDATE t SET (B Name) = (SELECT C, D FROM u)", VDBError::UpdateRowParenthesis},
        {"UPDATE t SET (B) (SELECT C FROM u)", VDBError::UpdateRowEquals},
        {"UPDATE t SET (B) = 5", VDBError::UpdateRowEquals},
        {"UPDATE t SET (B) = (SELECT C FROM u) ORDER BY A", VDBError::SQLEndExpected},
    };
    for (const auto& [Text, Code] : Cases) EXPECT_EQ(CodeOf(Text), Code) << Text;
}

TEST_P(UpdateDeleteTest, ARowWhoseKeyChangesIsUpdatedOnce) {
    // The rows are walked in key order; a changed key would put each row
    // ahead again, to be met once more.
    EXPECT_EQ(Affected("UPDATE t SET A = A + 10 WHERE A > 0 ORDER BY A"), 3);
    EXPECT_EQ(Run("SELECT A FROM t ORDER BY A"), (Strings{"11", "12", "13"}));
    EXPECT_EQ(Affected("UPDATE t SET A = A - 1 WHERE A > 0 ORDER BY A"), 3);
    EXPECT_EQ(Run("SELECT A FROM t ORDER BY A"), (Strings{"10", "11", "12"}));
}

TEST_P(UpdateDeleteTest, ParseErrorsCarryTheirCodes) {
    const std::vector<std::pair<std::string, int32_t>> Cases = {
        {"UPDATE", VDBError::SQLUnexpectedEnd},
        {"UPDATE ,", VDBError::UpdateTableName},
        {"UPDATE t B = 1", VDBError::UpdateSet},
        {"UPDATE t SET B 1", VDBError::UpdateEquals},
        {"UPDATE t x SET x.B = 1", VDBError::UpdateEquals},
        {"UPDATE t SET B = 1 Name = 'a'", VDBError::UpdateComma},
        {"UPDATE t SET B = 1 ORDER BY A", VDBError::UpdateComma},
        {"UPDATE t SET B = 1,", VDBError::UpdateEndAfterComma},
        {"UPDATE t SET B = ", VDBError::SQLUnexpectedEnd},
        {"UPDATE t SET B = 1 WHERE", VDBError::ParseUnexpectedEndBoolean},
        {"DELETE", VDBError::DeleteUnexpectedEnd},
        {"DELETE t", VDBError::SelectFromKeyword},
        {"DELETE FROM", VDBError::SelectFromFirst},
        {"DELETE FROM t WHERE A = 1 junk", VDBError::SQLEndExpected},
    };
    for (const auto& [Text, Code] : Cases) EXPECT_EQ(CodeOf(Text), Code) << Text;
    // An unknown column is refused at execution, before any row changes.
    EXPECT_THROW(Run("UPDATE t SET Nosuch = 1"), EDatabaseError);
    EXPECT_EQ(All(), Original);
}

TEST_P(UpdateDeleteTest, AnUpdateThatFailsHalfWayLeavesEveryRow) {
    // The third row's new key repeats the first row's key.
    try {
        Run("UPDATE t SET A = 4 - A, B = 0");
        FAIL() << "no error";
    } catch (const EVDBEngineError& E) {
        EXPECT_EQ(E.ErrorCode, VDBEngineResult::CheckFailed);
    }
    EXPECT_EQ(All(), Original);
    EXPECT_EQ(CodeOf("UPDATE t SET B = B + 1, Name = 'far too long' WHERE A > 1"),
              VDBError::VariantBufferSizeExceeded);
    EXPECT_EQ(CodeOf("UPDATE t SET B = 'abc'"), VDBError::ConvertFailed);
    EXPECT_EQ(All(), Original);
    EXPECT_EQ(Processor->GetRowsAffected(), 0);
}

TEST_P(UpdateDeleteTest, AFailureThatWouldRecurIsNotTriedAgain) {
    // Only a lock of another session is worth another attempt: a rule the
    // values break used to be tried fifteen times, a pause after each.
    EXPECT_THROW(Run("UPDATE t SET A = 1"), EVDBEngineError);
    EXPECT_EQ(CodeOf("UPDATE t SET B = 'abc'"), VDBError::ConvertFailed);
    EXPECT_TRUE(Pauses.empty());
    EXPECT_EQ(All(), Original);
}

TEST_P(UpdateDeleteTest, DeleteRemovesTheRowsTheConditionFinds) {
    EXPECT_EQ(Affected("DELETE FROM t WHERE A = 2"), 1);
    EXPECT_EQ(All(), (Strings{"1|10|one", "3|30|three"}));
    EXPECT_EQ(Affected("DELETE FROM t WHERE B > 100"), 0);
    EXPECT_EQ(Affected("DELETE FROM t x WHERE x.Name = 'one'"), 1);
    EXPECT_EQ(Affected("DELETE FROM t"), 1);
    EXPECT_EQ(All(), Strings{});
    EXPECT_EQ(Affected("DELETE FROM t"), 0);
}

TEST_P(UpdateDeleteTest, StatementsAfterOneAnotherSeeEachOthersRows) {
    Processor = std::make_unique<TVDBSQLProcessor>(&Query);
    Processor->SetSQLText(
        "INSERT INTO t VALUES (4, 40, 'four'); UPDATE t SET B = B * 2 WHERE A > 2; "
        "DELETE FROM t WHERE A < 3; SELECT A, B FROM t ORDER BY A");
    ASSERT_NE(Processor->Execute(), nullptr);
    EXPECT_EQ(Processor->GetRowsAffected(), 1 + 2 + 2);
    EXPECT_EQ(Rows(*Processor->LastCommand()->GetResultTable()), (Strings{"3|60", "4|80"}));
}

TEST_P(UpdateDeleteTest, AStatementHoldsTheTableOnlyWhileItRuns) {
    Processor = std::make_unique<TVDBSQLProcessor>(&Query);
    Processor->SetSQLText("UPDATE t SET B = 1; DROP TABLE t");
    Processor->Execute();
    EXPECT_NE(CodeOf("SELECT * FROM t"), 0);
}

TEST_P(UpdateDeleteTest, AnExplicitTransactionTakesAllRowsBack) {
    if (!OnDisk()) GTEST_SKIP() << "records of the MEMORY database change in place";
    Run("START TRANSACTION");
    Run("UPDATE t SET B = 0 WHERE A > 1");
    Run("DELETE FROM t WHERE A = 1");
    EXPECT_EQ(All(), (Strings{"2|0|two", "3|0|three"}));
    Run("ROLLBACK");
    EXPECT_EQ(All(), Original);
    EXPECT_TRUE(Pauses.empty());
}

INSTANTIATE_TEST_SUITE_P(Databases, UpdateDeleteTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
