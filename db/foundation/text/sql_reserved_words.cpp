// The SQL reserved-word table and the case-insensitive keyword lookup.
#include "db/foundation/text/sql_reserved_words.h"

#include <array>

const char* const SQLReservedWords[SQLReservedWordCount] = {
    "ABSOLUTE",
    "ACTION",
    "ADD",
    "ALL",
    "ALLOCATE",
    "ALTER",
    "AND",
    "ANY",
    "ARE",
    "AS",
    "ASC",
    "ASSERTION",
    "AT",
    "AUTHORIZATION",
    "AVG",
    "BEGIN",
    "BETWEEN",
    "BIT",
    "BIT_LENGTH",
    "BOTH",
    "BY",
    "CASCADE",
    "CASCADED",
    "CASE",
    "CAST",
    "CATALOG",
    "CHAR",
    "CHARACTER",
    "CHAR_LENGTH",
    "CHARACTER_LENGTH",
    "CHECK",
    "CLOSE",
    "COALESCE",
    "COLLATE",
    "COLLATION",
    "COLUMN",
    "COMMIT",
    "CONNECT",
    "CONNECTION",
    "CONSTRAINT",
    "CONSTRAINTS",
    "CONTINUE",
    "CONVERT",
    "CORRESPONDING",
    "COUNT",
    "CREATE",
    "CROSS",
    "CURRENT",
    "CURRENT_DATE",
    "CURRENT_TIME",
    "CURRENT_TIMESTAMP",
    "CURRENT_USER",
    "CURSOR",
    "DATE",
    "DAY",
    "DEALLOCATE",
    "DEC",
    "DECIMAL",
    "DECLARE",
    "DEFAULT",
    "DEFERRABLE",
    "DEFERRED",
    "DELETE",
    "DESC",
    "DESCRIBE",
    "DESCRIPTOR",
    "DIAGNOSTICS",
    "DISCONNECT",
    "DISTINCT",
    "DOMAIN",
    "DOUBLE",
    "DROP",
    "ELSE",
    "END",
    "END-EXEC",
    "ESCAPE",
    "EXCEPT",
    "EXCEPTION",
    "EXEC",
    "EXECUTE",
    "EXISTS",
    "EXTERNAL",
    "EXTRACT",
    "FALSE",
    "FETCH",
    "FIRST",
    "FLOAT",
    "FOR",
    "FOREIGN",
    "FOUND",
    "FROM",
    "FULL",
    "GET",
    "GLOBAL",
    "GO",
    "GOTO",
    "GRANT",
    "GROUP",
    "HAVING",
    "HOUR",
    "IDENTITY",
    "IMMEDIATE",
    "IN",
    "INDICATOR",
    "INITIALLY",
    "INNER",
    "INPUT",
    "INSENSITIVE",
    "INSERT",
    "INT",
    "INTEGER",
    "INTERSECT",
    "INTERVAL",
    "INTO",
    "IS",
    "ISOLATION",
    "JOIN",
    "KEY",
    "LANGUAGE",
    "LAST",
    "LEADING",
    "LEFT",
    "LEVEL",
    "LIKE",
    "LOCAL",
    "LOWER",
    "MATCH",
    "MAX",
    "MEMORY",
    "MIN",
    "MINUS",
    "MINUTE",
    "MODULE",
    "MONTH",
    "NAMES",
    "NATIONAL",
    "NATURAL",
    "NCHAR",
    "NEXT",
    "NO",
    "NOT",
    "NULL",
    "NULLIF",
    "NUMERIC",
    "OCTET_LENGTH",
    "OF",
    "ON",
    "ONLY",
    "OPEN",
    "OPTION",
    "OR",
    "ORDER",
    "OUTER",
    "OUTPUT",
    "OVERLAPS",
    "PAD",
    "PARTIAL",
    "POSITION",
    "PRECISION",
    "PREPARE",
    "PRESERVE",
    "PRIMARY",
    "PRIOR",
    "PRIVILEGES",
    "PROCEDURE",
    "PUBLIC",
    "READ",
    "REAL",
    "REFERENCES",
    "RELATIVE",
    "RESTRICT",
    "REVOKE",
    "RIGHT",
    "ROLLBACK",
    "ROWS",
    "SCHEMA",
    "SCROLL",
    "SECOND",
    "SECTION",
    "SELECT",
    "SESSION",
    "SESSION_USER",
    "SET",
    "SIZE",
    "SMALLINT",
    "SOME",
    "SPACE",
    "SQL",
    "SQLCODE",
    "SQLERROR",
    "SQLSTATE",
    "SUBSTRING",
    "SUM",
    "SYSTEM_USER",
    "TABLE",
    "TEMPORARY",
    "THEN",
    "TIME",
    "TIMESTAMP",
    "TIMEZONE_HOUR",
    "TIMEZONE_MINUTE",
    "TO",
    "TOP",
    "TRAILING",
    "TRANSACTION",
    "TRANSLATE",
    "TRANSLATION",
    "TRIM",
    "TRUE",
    "UNION",
    "UNIQUE",
    "UNKNOWN",
    "UPDATE",
    "UPPER",
    "USAGE",
    "USER",
    "USING",
    "VALUE",
    "VALUES",
    "VARCHAR",
    "VARYING",
    "VIEW",
    "WHEN",
    "WHENEVER",
    "WHERE",
    "WITH",
    "WORK",
    "WRITE",
    "YEAR",
    "ZONE",
    "PASSWORD",
    "BLOBBLOCKSIZE",
    "BLOBCOMPRESSIONMODE",
    "BLOBCOMPRESSIONALGORITHM",
    "LASTAUTOINC",
    "MODIFY",
    "NEW",
    "INDEX",
    "NOCASE",
    "LTRIM",
    "RTRIM",
    "POS",
    "LENGTH",
    "SYSDATE",
    "NOW",
    "TODATE",
    "TOSTRING",
    "AUTOINDEXES",
    "NOAUTOINDEXES",
    "INCREMENT",
    "LASTVALUE",
    "MAXVALUE",
    "MINVALUE",
    "CYCLED",
    "NOMAXVALUE",
    "NOMINVALUE",
    "NOCYCLED",
    "INITIALVALUE",
    "STARTVALUE",
    "RENAME",
    "START",
    "FLUSH",
    "AUTOINC",
    "MIMETOBIN",
    "ROWNUM",
    "IF",
    "TRUNCATE",
    "ABS",
    "ACOS",
    "ASIN",
    "ATAN",
    "CEIL",
    "COS",
    "EXP",
    "FLOOR",
    "LOG",
    "POWER",
    "RAND",
    "ROUND",
    "SIGN",
    "SIN",
    "SQR",
    "SQRT",
    "HALFEVEN",
    "HALFPOS",
    "HALFNEG",
    "HALFDOWN",
    "HALFUP",
    "RNDNEG",
    "RNDPOS",
    "RNDDOWN",
    "RNDUP",
};

namespace {

// No keyword is longer than this; longer words cannot match.
constexpr size_t kLongestWord = 24;
// Open addressing over more than three times as many slots as words, so a
// probe run stays short; a power of two, so the hash is cut by a mask.
constexpr size_t kSlotCount = 1024;
static_assert(kSlotCount > 3 * SQLReservedWordCount);

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// FNV-1a over the word with its ASCII letters upper-cased as they are read:
// the lexer asks for every identifier it reads, and a look-up copies nothing.
uint32_t FoldedHash(std::string_view word) {
    uint32_t hash = 2166136261u;
    for (const char c : word) {
        hash ^= static_cast<unsigned char>(UpperAscii(c));
        hash *= 16777619u;
    }
    return hash;
}

struct TWordSlots {
    std::array<int16_t, kSlotCount> ids;
    std::array<uint8_t, SQLReservedWordCount> lengths;
};

// Built once.
const TWordSlots& WordSlots() {
    static const TWordSlots slots = [] {
        TWordSlots built{};
        built.ids.fill(-1);
        for (int32_t id = 0; id < SQLReservedWordCount; ++id) {
            const std::string_view word = SQLReservedWords[id];
            built.lengths[static_cast<size_t>(id)] = static_cast<uint8_t>(word.size());
            size_t slot = FoldedHash(word) & (kSlotCount - 1);
            while (built.ids[slot] >= 0) slot = (slot + 1) & (kSlotCount - 1);
            built.ids[slot] = static_cast<int16_t>(id);
        }
        return built;
    }();
    return slots;
}

bool SameFolded(std::string_view word, const char* upper) {
    for (size_t i = 0; i < word.size(); ++i) {
        if (UpperAscii(word[i]) != upper[i]) return false;
    }
    return true;
}

}  // namespace

int32_t GetSQLReservedWordId(std::string_view word) {
    if (word.empty() || word.size() > kLongestWord) return SQLNoReservedWord;
    const TWordSlots& slots = WordSlots();
    for (size_t slot = FoldedHash(word) & (kSlotCount - 1);; slot = (slot + 1) & (kSlotCount - 1)) {
        const int16_t id = slots.ids[slot];
        if (id < 0) return SQLNoReservedWord;
        if (slots.lengths[static_cast<size_t>(id)] == word.size() &&
            SameFolded(word, SQLReservedWords[id])) {
            return id;
        }
    }
}
