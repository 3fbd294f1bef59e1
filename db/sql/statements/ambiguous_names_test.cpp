// An unqualified name that two FROM tables hold is refused wherever the
// operators would pick one of the tables themselves, with one message
// naming the column and the tables; the select list keeps taking the first
// table's field, and qualified names, USING and NATURAL keys still run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/sql/statements/sql_statement_errors.h"
#include "db/sql/testing/sql_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

class AmbiguousNamesTest : public TSQLTestBed {
protected:
    std::string MessageOf(const std::string& Text) {
        try {
            Run(Text);
        } catch (const std::exception& Error) {
            return Error.what();
        }
        return {};
    }
    void SetUp() override {
        TSQLTestBed::SetUp();
        CreateTable("a", {{"ID", adtInteger}, {"V", adtInteger}}, {},
                    {{Int(1), Int(10)}, {Int(2), Int(20)}});
        CreateTable("b", {{"ID", adtInteger}, {"V", adtInteger}, {"W", adtInteger}}, {},
                    {{Int(1), Int(20), Int(5)}, {Int(2), Int(20), Int(6)}});
    }
};

TEST_P(AmbiguousNamesTest, ANameOfTwoTablesIsRefusedOutsideTheSelectList) {
    const char* const Refused[] = {
        "SELECT a.id FROM a JOIN b ON a.id = b.id WHERE id = 1",
        "SELECT a.id FROM a JOIN b ON id = b.id",
        "SELECT a.id FROM a JOIN b ON a.id = b.id AND v = 20",
        "SELECT a.id FROM a, b WHERE a.id = b.id AND v > 10",
        "SELECT b.v, COUNT(*) FROM a JOIN b ON a.id = b.id GROUP BY v",
        "SELECT a.v, COUNT(*) FROM a JOIN b ON a.id = b.id GROUP BY a.v HAVING MAX(v) > 0",
        "SELECT a.id FROM a JOIN b ON a.id = b.id ORDER BY v",
        "SELECT * FROM a JOIN b ON a.id = b.id ORDER BY id",
        "SELECT SUM(v) FROM a JOIN b ON a.id = b.id",
        "SELECT COUNT(*) FROM a JOIN b ON a.id = b.id WHERE a.id IN (SELECT id FROM b) AND id > 0",
        "SELECT a.id + v AS s FROM a JOIN b ON a.id = b.id",
        "SELECT a.id FROM a LEFT JOIN b ON a.id = b.id WHERE v IS NULL",
    };
    for (const char* Text : Refused) {
        EXPECT_EQ(CodeOf(Text), VDBError::SelectAmbiguousName) << Text;
    }
}

TEST_P(AmbiguousNamesTest, TheMessageNamesTheColumnAndItsTables) {
    const std::string Message = MessageOf("SELECT x.id FROM a x JOIN b ON x.id = b.id WHERE v = 1");
    EXPECT_NE(Message.find("Ambiguous column name 'v'"), std::string::npos) << Message;
    EXPECT_NE(Message.find("x and b"), std::string::npos) << Message;
}

TEST_P(AmbiguousNamesTest, QualifiedNamesAliasesAndPairedKeysRun) {
    const struct {
        const char* Text;
        Strings Rows;
    } Cases[] = {
        // The select list takes the first table's field, as it always did.
        {"SELECT v FROM a JOIN b ON a.id = b.id ORDER BY a.id", {"10", "20"}},
        {"SELECT a.v FROM a JOIN b ON a.id = b.id WHERE b.v = 20 ORDER BY a.id", {"10", "20"}},
        {"SELECT a.v, COUNT(*) FROM a JOIN b ON a.id = b.id GROUP BY a.v ORDER BY a.v",
         {"10|1", "20|1"}},
        {"SELECT b.v, COUNT(*) FROM a JOIN b ON a.id = b.id GROUP BY b.v", {"20|2"}},
        {"SELECT SUM(a.v) FROM a JOIN b ON a.id = b.id", {"30"}},
        {"SELECT a.id, w FROM a JOIN b ON a.id = b.id WHERE w > 5 ORDER BY a.id", {"2|6"}},
        // An alias or a shown field is the result's column in ORDER BY.
        {"SELECT a.v AS x FROM a JOIN b ON a.id = b.id ORDER BY x DESC", {"20", "10"}},
        {"SELECT a.v FROM a JOIN b ON a.id = b.id ORDER BY v DESC", {"20", "10"}},
        {"SELECT a.v FROM a JOIN b ON a.id = b.id ORDER BY 1 DESC", {"20", "10"}},
        {"SELECT a.v AS g, COUNT(*) FROM a JOIN b ON a.id = b.id GROUP BY g ORDER BY g",
         {"10|1", "20|1"}},
        // USING and NATURAL make the key one column.
        {"SELECT a.v FROM a JOIN b USING (id) WHERE id = 2", {"20"}},
        {"SELECT COUNT(*) FROM a NATURAL JOIN b WHERE v = 20", {"1"}},
        // A subquery's own table takes the name first.
        {"SELECT a.id FROM a JOIN b ON a.id = b.id WHERE a.id IN (SELECT id FROM b WHERE id = 1)",
         {"1"}},
    };
    for (const auto& Case : Cases) EXPECT_EQ(Run(Case.Text), Case.Rows) << Case.Text;
}

// A select-list alias stands for its field in a condition only where the
// name is unqualified: a.id in ON is a's id, though the list calls a.v id.
TEST_P(AmbiguousNamesTest, AnAliasDoesNotRewriteAQualifiedName) {
    EXPECT_EQ(Run("SELECT a.v AS id, b.w FROM a JOIN b ON a.id = b.id ORDER BY a.id"),
              (Strings{"10|5", "20|6"}));
    EXPECT_EQ(Run("SELECT a.v AS id FROM a WHERE a.id = 2"), (Strings{"20"}));
    EXPECT_EQ(Run("SELECT a.v AS id FROM a WHERE id = 20"), (Strings{"20"}));
}

INSTANTIATE_TEST_SUITE_P(Databases, AmbiguousNamesTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
