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

char UpperAscii(char C) {
    return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
}

// The word's first eight bytes packed into one number, first byte lowest,
// zero past the word's end, with ASCII letters upper-cased all at once:
// the lexer asks for every word it reads, and most keywords are decided by
// this number and the length alone.
// A short word is read as two overlapping loads: their common bytes are the
// same bytes of the word at the same places, so OR-ing them changes nothing.
inline uint64_t PackedPrefix(const char* Bytes, size_t Size) {
    if (Size >= 8) {
        uint64_t Packed;
        std::memcpy(&Packed, Bytes, 8);
        return Packed;
    }
    if (Size >= 4) {
        uint32_t First, Last;
        std::memcpy(&First, Bytes, 4);
        std::memcpy(&Last, Bytes + Size - 4, 4);
        return uint64_t{First} | (uint64_t{Last} << (8 * (Size - 4)));
    }
    if (Size >= 2) {
        uint16_t First, Last;
        std::memcpy(&First, Bytes, 2);
        std::memcpy(&Last, Bytes + Size - 2, 2);
        return uint64_t{First} | (uint64_t{Last} << (8 * (Size - 2)));
    }
    return Size == 1 ? uint64_t{static_cast<unsigned char>(Bytes[0])} : 0;
}

inline uint64_t FoldedPrefix(std::string_view Word) {
    const uint64_t Packed = PackedPrefix(Word.data(), Word.size());
    constexpr uint64_t KOnes = 0x0101010101010101ull;
    constexpr uint64_t KHighBits = 0x8080808080808080ull;
    // Each byte's low seven bits plus a constant sets its high bit when the
    // byte is at least 'a' (resp. above 'z'); no sum carries into the next
    // byte. Bytes past ASCII are left alone.
    const uint64_t Low = Packed & ~KHighBits;
    const uint64_t FromA = Low + KOnes * (0x80 - 'a');
    const uint64_t PastZ = Low + KOnes * (0x80 - 'z' - 1);
    const uint64_t Lower = FromA & ~PastZ & ~Packed & KHighBits;
    return Packed - (Lower >> 2);  // 'a' - 'A' is 0x20, the high bit shifted by two
}

size_t SlotOf(uint64_t Prefix, size_t Length) {
    return static_cast<size_t>(((Prefix ^ Length) * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
}

struct TWordSlots {
    std::array<int16_t, kSlotCount> ids;
    std::array<uint64_t, SQLReservedWordCount> prefixes;
    std::array<uint8_t, SQLReservedWordCount> lengths;
};

// Built once.
const TWordSlots& WordSlots() {
    static const TWordSlots Slots = [] {
        TWordSlots Built{};
        Built.ids.fill(-1);
        for (int32_t Id = 0; Id < SQLReservedWordCount; ++Id) {
            const std::string_view Word = SQLReservedWords[Id];
            const uint64_t Prefix = FoldedPrefix(Word);
            Built.prefixes[static_cast<size_t>(Id)] = Prefix;
            Built.lengths[static_cast<size_t>(Id)] = static_cast<uint8_t>(Word.size());
            size_t Slot = SlotOf(Prefix, Word.size());
            while (Built.ids[Slot] >= 0) Slot = (Slot + 1) & (kSlotCount - 1);
            Built.ids[Slot] = static_cast<int16_t>(Id);
        }
        return Built;
    }();
    return Slots;
}

// The bytes past the first eight, which the packed prefix does not hold.
bool SameFoldedRest(std::string_view Word, const char* Upper) {
    for (size_t I = 8; I < Word.size(); ++I) {
        if (UpperAscii(Word[I]) != Upper[I]) return false;
    }
    return true;
}

}  // namespace

int32_t GetSQLReservedWordId(std::string_view Word) {
    if (Word.empty() || Word.size() > kLongestWord) return SQLNoReservedWord;
    const TWordSlots& Slots = WordSlots();
    const uint64_t Prefix = FoldedPrefix(Word);
    for (size_t Slot = SlotOf(Prefix, Word.size());; Slot = (Slot + 1) & (kSlotCount - 1)) {
        const int16_t Id = Slots.ids[Slot];
        if (Id < 0) return SQLNoReservedWord;
        const auto Index = static_cast<size_t>(Id);
        if (Slots.prefixes[Index] == Prefix && Slots.lengths[Index] == Word.size() &&
            SameFoldedRest(Word, SQLReservedWords[Id])) {
            return Id;
        }
    }
}
