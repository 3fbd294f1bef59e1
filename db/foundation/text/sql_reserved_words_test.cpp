// Keyword ids are shared with the query language's parsers; a shifted table
// would silently turn SELECT into another keyword.
#include "db/foundation/text/sql_reserved_words.h"

#include <gtest/gtest.h>

#include <random>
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

namespace reserved_word_lookup {

// Every word compared with every keyword, letters folded as the lexer's
// keyword rule says: ASCII letters only.
int32_t ScannedId(const std::string& word) {
    std::string upper = word;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    for (int32_t id = 0; id < SQLReservedWordCount; ++id) {
        if (upper == SQLReservedWords[id]) return id;
    }
    return SQLNoReservedWord;
}

}  // namespace reserved_word_lookup

// Near misses of keywords (a letter changed, dropped or added, the case
// mixed, bytes above 127) and plain random words find what a scan of the
// table finds.
TEST(SQLReservedWords, LookupAgreesWithAScanOfTheTable) {
    std::mt19937 random(29);
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_-0\xC4\xE4";
    auto pick = [&] { return letters[random() % letters.size()]; };
    for (int round = 0; round < 20000; ++round) {
        std::string word;
        if (round % 2 == 0) {
            word = SQLReservedWords[random() % SQLReservedWordCount];
            for (char& c : word) {
                if (random() % 2 == 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            }
            switch (random() % 4) {
                case 0: word[random() % word.size()] = pick(); break;
                case 1: word.erase(random() % word.size(), 1); break;
                case 2: word.insert(random() % (word.size() + 1), 1, pick()); break;
                default: break;
            }
        } else {
            for (size_t length = random() % 27; length > 0; --length) word += pick();
        }
        EXPECT_EQ(GetSQLReservedWordId(word), reserved_word_lookup::ScannedId(word)) << word;
    }
}

// The look-up upper-cases eight bytes at once: the bytes next to the
// letters' ranges ('@', '[', '`', '{', DEL), the letters with the high bit
// set, and a NUL, put in place of each of a keyword's first ten
// characters (or added after it), must fold as a scan folds them.
TEST(SQLReservedWords, BytesBesideTheLetterRangesAreNoLetters) {
    const std::string beside("@[`{\x7f\xc1\xe1\xda\xfa\x80\xff", 11);
    const std::string withNul("A\0", 2);
    for (int32_t id = 0; id < SQLReservedWordCount; ++id) {
        const std::string keyword = SQLReservedWords[id];
        for (const char c : beside + withNul) {
            for (size_t at = 0; at <= keyword.size() && at < 10; ++at) {
                std::string word = keyword;
                if (at < word.size()) {
                    word[at] = c;
                } else {
                    word += c;
                }
                EXPECT_EQ(GetSQLReservedWordId(word), reserved_word_lookup::ScannedId(word))
                    << id << " at " << at;
            }
        }
    }
}

TEST(PageTypeNames, NamesByType) {
    EXPECT_STREQ(GetPageTypeName(0), "Unknown Page");
    EXPECT_STREQ(GetPageTypeName(10), "TableRecord Page");
    EXPECT_STREQ(GetPageTypeName(12), "TableIndex Page");
    EXPECT_STREQ(GetPageTypeName(13), "Unknown Page");
    EXPECT_STREQ(GetPageTypeName(0xFFFF), "Unknown Page");
}
