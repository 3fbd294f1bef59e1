// Keyword ids are shared with the query language's parsers; a shifted table
// would silently turn SELECT into another keyword.
#include "db/foundation/text/sql_reserved_words.h"

#include <gtest/gtest.h>

#include <string>

#include "db/foundation/text/page_type_names.h"

TEST(SQLReservedWords, IdsOfFixedWords) {
    struct Case {
        const char* text;
        int32_t id;
    };
    const Case cases[] = {
        {"select", 179},
        {"SELECT", 179},
        {"SeLeCt", 179},
        {"ABSOLUTE", 0},
        {"RNDUP", 291},
        {"END-EXEC", 74},
        {"CHAR_LENGTH", 28},
        {"CHARACTER_LENGTH", 29},
        {"MEMORY", 128},
        {"MINUS", 130},
        {"TOP", 202},
        {"ZONE", 229},
        {"PASSWORD", 230},
        {"TRUNCATE", 266},
        {"HALFEVEN", 283},
        {"RNDDOWN", 290},
        {"blobcompressionalgorithm", 233},
    };
    for (const Case& c : cases) EXPECT_EQ(GetSQLReservedWordId(c.text), c.id) << c.text;
}

TEST(SQLReservedWords, NonKeywordsGetTheMarker) {
    for (const char* text :
         {"", "SELECTX", "KUNDE", "END_EXEC", "\xC4ND", "BLOBCOMPRESSIONALGORITHMS"}) {
        EXPECT_EQ(GetSQLReservedWordId(text), SQLNoReservedWord) << text;
    }
    EXPECT_EQ(SQLNoReservedWord, 292);
}

TEST(SQLReservedWords, EveryWordFindsItsOwnId) {
    for (int32_t id = 0; id < SQLReservedWordCount; ++id) {
        EXPECT_EQ(GetSQLReservedWordId(SQLReservedWords[id]), id) << SQLReservedWords[id];
    }
}

TEST(PageTypeNames, NamesByType) {
    EXPECT_STREQ(GetPageTypeName(0), "Unknown Page");
    EXPECT_STREQ(GetPageTypeName(10), "TableRecord Page");
    EXPECT_STREQ(GetPageTypeName(12), "TableIndex Page");
    EXPECT_STREQ(GetPageTypeName(13), "Unknown Page");
    EXPECT_STREQ(GetPageTypeName(0xFFFF), "Unknown Page");
}
