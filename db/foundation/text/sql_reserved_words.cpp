// The SQL reserved-word table and the case-insensitive keyword lookup.
#include "db/foundation/text/sql_reserved_words.h"

#include <array>
#include <cstring>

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
// probe run stays short; a power of two, so the hash is cut by a shift.
constexpr int kSlotBits = 10;
constexpr size_t kSlotCount = size_t{1} << kSlotBits;
static_assert(kSlotCount > 3 * SQLReservedWordCount);

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The word's first eight bytes packed into one number, first byte lowest,
// zero past the word's end, with ASCII letters upper-cased all at once:
// the lexer asks for every word it reads, and most keywords are decided by
// this number and the length alone.
// A short word is read as two overlapping loads: their common bytes are the
// same bytes of the word at the same places, so OR-ing them changes nothing.
inline uint64_t PackedPrefix(const char* bytes, size_t size) {
    if (size >= 8) {
        uint64_t packed;
        std::memcpy(&packed, bytes, 8);
        return packed;
    }
    if (size >= 4) {
        uint32_t first, last;
        std::memcpy(&first, bytes, 4);
        std::memcpy(&last, bytes + size - 4, 4);
        return uint64_t{first} | (uint64_t{last} << (8 * (size - 4)));
    }
    if (size >= 2) {
        uint16_t first, last;
        std::memcpy(&first, bytes, 2);
        std::memcpy(&last, bytes + size - 2, 2);
        return uint64_t{first} | (uint64_t{last} << (8 * (size - 2)));
    }
    return size == 1 ? uint64_t{static_cast<unsigned char>(bytes[0])} : 0;
}

inline uint64_t FoldedPrefix(std::string_view word) {
    const uint64_t packed = PackedPrefix(word.data(), word.size());
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    // Each byte's low seven bits plus a constant sets its high bit when the
    // byte is at least 'a' (resp. above 'z'); no sum carries into the next
    // byte. Bytes past ASCII are left alone.
    const uint64_t low = packed & ~kHighBits;
    const uint64_t fromA = low + kOnes * (0x80 - 'a');
    const uint64_t pastZ = low + kOnes * (0x80 - 'z' - 1);
    const uint64_t lower = fromA & ~pastZ & ~packed & kHighBits;
    return packed - (lower >> 2);  // 'a' - 'A' is 0x20, the high bit shifted by two
}

size_t SlotOf(uint64_t prefix, size_t length) {
    return static_cast<size_t>(((prefix ^ length) * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
}

struct TWordSlots {
    std::array<int16_t, kSlotCount> ids;
    std::array<uint64_t, SQLReservedWordCount> prefixes;
    std::array<uint8_t, SQLReservedWordCount> lengths;
};

// Built once.
const TWordSlots& WordSlots() {
    static const TWordSlots slots = [] {
        TWordSlots built{};
        built.ids.fill(-1);
        for (int32_t id = 0; id < SQLReservedWordCount; ++id) {
            const std::string_view word = SQLReservedWords[id];
            const uint64_t prefix = FoldedPrefix(word);
            built.prefixes[static_cast<size_t>(id)] = prefix;
            built.lengths[static_cast<size_t>(id)] = static_cast<uint8_t>(word.size());
            size_t slot = SlotOf(prefix, word.size());
            while (built.ids[slot] >= 0) slot = (slot + 1) & (kSlotCount - 1);
            built.ids[slot] = static_cast<int16_t>(id);
        }
        return built;
    }();
    return slots;
}

// The bytes past the first eight, which the packed prefix does not hold.
bool SameFoldedRest(std::string_view word, const char* upper) {
    for (size_t i = 8; i < word.size(); ++i) {
        if (UpperAscii(word[i]) != upper[i]) return false;
    }
    return true;
}

}  // namespace

int32_t GetSQLReservedWordId(std::string_view word) {
    if (word.empty() || word.size() > kLongestWord) return SQLNoReservedWord;
    const TWordSlots& slots = WordSlots();
    const uint64_t prefix = FoldedPrefix(word);
    for (size_t slot = SlotOf(prefix, word.size());; slot = (slot + 1) & (kSlotCount - 1)) {
        const int16_t id = slots.ids[slot];
        if (id < 0) return SQLNoReservedWord;
        const auto index = static_cast<size_t>(id);
        if (slots.prefixes[index] == prefix && slots.lengths[index] == word.size() &&
            SameFoldedRest(word, SQLReservedWords[id])) {
            return id;
        }
    }
}
