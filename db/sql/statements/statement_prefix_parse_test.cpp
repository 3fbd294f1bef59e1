// Statements cut short after every token, pinned: one digest of the error
// (code, message, line and column) each prefix is refused with, or of the
// place the parse stopped at. A statement read past its last token names
// the place of the last token read, which the statement parsers keep as
// they walk the lexer's tokens; work on how they read tokens must leave
// the digest as it is.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/expr/lexer.h"
#include "db/expr/testing/outcome_digest_test_util.h"
#include "db/foundation/errors/exception.h"
#include "db/sql/statements/alter_table_statement.h"
#include "db/sql/statements/create_table_statement.h"
#include "db/sql/statements/delete_statement.h"
#include "db/sql/statements/index_statements.h"
#include "db/sql/statements/insert_statement.h"
#include "db/sql/statements/select_statement.h"
#include "db/sql/statements/update_statement.h"

namespace statement_prefix_parse {

// Statements with a space between every two tokens, so that cutting at a
// space cuts at a token boundary.
const char* const kStatements[] = {
    "SELECT DISTINCT TOP 5 , 2 a , t . b AS x , ( a + 1 ) y INTO MEMORY IMMEDIATE d . n FROM "
    "MEMORY db . t AS tt PASSWORD 'p' , u INNER JOIN v ON u.a = v.b WHERE a = 1 AND b LIKE 'x%' "
    "ESCAPE '!' GROUP BY a , t . b HAVING COUNT ( * ) > 1 ORDER BY a DESC , 2",
    "SELECT * FROM t LEFT OUTER JOIN u USING ( a , b ) WHERE NOT a IS NULL OR b IN ( SELECT c "
    "FROM w ) UNION ALL SELECT a , b FROM x",
    "INSERT INTO db . t ( a , b , c ) VALUES ( 1 , 'x' , - 2 )",
    "INSERT INTO t SELECT a , b FROM u WHERE a > 1",
    "UPDATE t SET a = a + 1 , b = 'y' WHERE c IN ( 1 , 2 )",
    "DELETE FROM t WHERE a BETWEEN 1 AND 5",
    "CREATE TABLE t ( a INTEGER NOT NULL , b VARCHAR ( 20 ) DEFAULT 'x' , c DECIMAL ( 10 , - 2 "
    ") , PRIMARY KEY ( a ) )",
    "CREATE INDEX i ON t ( a , b DESC )",
    "ALTER TABLE t ADD d INTEGER , DROP b , MODIFY c FLOAT",
};

// Makes the statement the first keyword names, as the processor does,
// with the cursor where the processor leaves it.
std::unique_ptr<TVDBSQLCommand> MakeCommand(TVDBLexer& Lexer) {
    const TToken* First = Lexer.PeekToken(0);
    const std::string Word = First != nullptr ? First->Text : std::string();
    if (Word == "INSERT") return std::make_unique<TVDBSQLInsert>(Lexer, nullptr);
    if (Word == "UPDATE") return std::make_unique<TVDBSQLUpdate>(Lexer, nullptr);
    if (Word == "DELETE") return std::make_unique<TVDBSQLDelete>(Lexer, nullptr);
    if (Word == "CREATE" || Word == "ALTER") {
        TToken Second;
        Lexer.GetNextToken(Second);
        if (Second.Text == "INDEX") return std::make_unique<TVDBDDLCreateIndex>(Lexer, nullptr);
        if (Word == "ALTER") return std::make_unique<TVDBDDLAlterTable>(Lexer, nullptr);
        return std::make_unique<TVDBDDLCreateTable>(Lexer, nullptr);
    }
    return std::make_unique<TVDBSQLUnion>(Lexer, nullptr);
}

std::string Outcome(const std::string& Text) {
    try {
        TVDBLexer Lexer(Text, nullptr);
        if (!Lexer.NextCommand()) return "no command";
        std::unique_ptr<TVDBSQLCommand> Command = MakeCommand(Lexer);
        Command->Parse();
        TToken Rest;
        if (Lexer.GetCurrentToken(Rest)) {
            return "rest '" + Rest.Text + "' at " + std::to_string(Rest.LineNum) + ":" +
                   std::to_string(Rest.ColumnNum);
        }
        return "parsed";
    } catch (const EVDBException& E) {
        return ErrorOutcome(E);
    }
}


TEST(StatementPrefixParse, ErrorsAndStopsOfCutStatementsStayAsTheyWere) {
    uint64_t Digest = kOutcomeDigestStart;
    int Prefixes = 0, Parsed = 0;
    for (const char* Statement : kStatements) {
        const std::string Full = Statement;
        // Every prefix that ends before a space, on one line and spread
        // over lines (so that the places name lines as well as columns).
        for (size_t End = 0; End <= Full.size(); ++End) {
            if (End < Full.size() && Full[End] != ' ') continue;
            std::string Prefix = Full.substr(0, End);
            for (int Spread = 0; Spread < 2; ++Spread) {
                if (Spread == 1) {
                    for (size_t I = 0; I < Prefix.size(); I += 7) {
                        if (Prefix[I] == ' ') Prefix[I] = '\n';
                    }
                }
                const std::string Result = Outcome(Prefix);
                if (Result == "parsed") ++Parsed;
                Digest = FoldOutcome(Digest, Result);
                ++Prefixes;
            }
        }
    }
    EXPECT_GT(Parsed, 0);
    EXPECT_LT(Parsed, Prefixes / 2);
    EXPECT_EQ(Digest, 15250985938717457680u) << "parsed " << Parsed << " of " << Prefixes;
}

}  // namespace statement_prefix_parse
