// The keyword ids the statement parsers compare tokens with are the lexer's
// ids of those words: a wrong one would let a statement's word pass unseen.
#include "db/sql/statements/sql_keywords.h"

#include <gtest/gtest.h>

#include "db/foundation/text/sql_reserved_words.h"

namespace sql_keywords_test {

// Pairs a keyword constant from sql_keywords.h with the spelling it has to stand for. Word points
// at a string literal, so a row owns nothing.
struct TKeywordCase {
    int32_t Id;
    const char* Word;
};

// Asks GetSQLReservedWordId for the id of each spelling and compares it with the constant. The
// parsers match on ReservedWordId and not on text: were kwCreate off,
// TVDBSQLProcessor::ParseNextStatement would not take its CREATE branch, and a correct CREATE
// TABLE would end in an error.
TEST(SQLKeywordsTest, EachIdIsTheLexersIdOfItsWord) {
    // The rows are written by hand, so a constant newly added to sql_keywords.h stays unchecked
    // until it gets a row here. The order of the rows has no effect, since each is looked up by
    // itself.
    const TKeywordCase Cases[] = {
        {kwAdd, "ADD"},
        {kwAlter, "ALTER"},
        {kwAsc, "ASC"},
        {kwBy, "BY"},
        {kwColumn, "COLUMN"},
        {kwCommit, "COMMIT"},
        {kwCorresponding, "CORRESPONDING"},
        {kwCreate, "CREATE"},
        {kwCross, "CROSS"},
        {kwDefault, "DEFAULT"},
        {kwDelete, "DELETE"},
        {kwDesc, "DESC"},
        {kwDrop, "DROP"},
        {kwExcept, "EXCEPT"},
        {kwFull, "FULL"},
        {kwGroup, "GROUP"},
        {kwHaving, "HAVING"},
        {kwImmediate, "IMMEDIATE"},
        {kwInner, "INNER"},
        {kwInsert, "INSERT"},
        {kwIntersect, "INTERSECT"},
        {kwInto, "INTO"},
        {kwJoin, "JOIN"},
        {kwKey, "KEY"},
        {kwLeft, "LEFT"},
        {kwMinus, "MINUS"},
        {kwNatural, "NATURAL"},
        {kwOn, "ON"},
        {kwOrder, "ORDER"},
        {kwOuter, "OUTER"},
        {kwPrimary, "PRIMARY"},
        {kwRight, "RIGHT"},
        {kwRollback, "ROLLBACK"},
        {kwSet, "SET"},
        {kwTable, "TABLE"},
        {kwTo, "TO"},
        {kwTop, "TOP"},
        {kwTransaction, "TRANSACTION"},
        {kwUnion, "UNION"},
        {kwUnique, "UNIQUE"},
        {kwUpdate, "UPDATE"},
        {kwUsing, "USING"},
        {kwValues, "VALUES"},
        {kwWhere, "WHERE"},
        {kwPassword, "PASSWORD"},
        {kwBlobBlockSize, "BLOBBLOCKSIZE"},
        {kwBlobCompressionMode, "BLOBCOMPRESSIONMODE"},
        {kwBlobCompressionAlgorithm, "BLOBCOMPRESSIONALGORITHM"},
        {kwModify, "MODIFY"},
        {kwIndex, "INDEX"},
        {kwNoCase, "NOCASE"},
        {kwIncrement, "INCREMENT"},
        {kwMaxValue, "MAXVALUE"},
        {kwMinValue, "MINVALUE"},
        {kwCycled, "CYCLED"},
        {kwNoMaxValue, "NOMAXVALUE"},
        {kwNoMinValue, "NOMINVALUE"},
        {kwNoCycled, "NOCYCLED"},
        {kwInitialValue, "INITIALVALUE"},
        {kwStartValue, "STARTVALUE"},
        {kwRename, "RENAME"},
        {kwStart, "START"},
        {kwFlush, "FLUSH"},
        {kwIf, "IF"},
        {kwTruncate, "TRUNCATE"},
        {kwAll, "ALL"},
        {kwAs, "AS"},
        {kwCase, "CASE"},
        {kwCurrentDate, "CURRENT_DATE"},
        {kwCurrentTime, "CURRENT_TIME"},
        {kwCurrentTimestamp, "CURRENT_TIMESTAMP"},
        {kwDistinct, "DISTINCT"},
        {kwExists, "EXISTS"},
        {kwFrom, "FROM"},
        {kwMemory, "MEMORY"},
        {kwNot, "NOT"},
        {kwNow, "NOW"},
        {kwNull, "NULL"},
        {kwSelect, "SELECT"},
        {kwSysdate, "SYSDATE"},
    };
    for (const TKeywordCase& Case : Cases) {
        // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each wrong id. The
        // word is streamed into the message because two bare numbers would not tell which row
        // failed.
        EXPECT_EQ(GetSQLReservedWordId(Case.Word), Case.Id) << Case.Word;
    }
}

}  // namespace sql_keywords_test
