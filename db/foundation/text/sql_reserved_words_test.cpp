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
    const Case Cases[] = {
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
    for (const Case& C : Cases) EXPECT_EQ(GetSQLReservedWordId(C.text), C.id) << C.text;
}

TEST(SQLReservedWords, NonKeywordsGetTheMarker) {
    for (const char* Text :
         {"", "SELECTX", "KUNDE", "END_EXEC", "\xC4ND", "BLOBCOMPRESSIONALGORITHMS"}) {
        EXPECT_EQ(GetSQLReservedWordId(Text), SQLNoReservedWord) << Text;
    }
    EXPECT_EQ(SQLNoReservedWord, 292);
}

TEST(SQLReservedWords, EveryWordFindsItsOwnId) {
    for (int32_t Id = 0; Id < SQLReservedWordCount; ++Id) {
        EXPECT_EQ(GetSQLReservedWordId(SQLReservedWords[Id]), Id) << SQLReservedWords[Id];
    }
}

namespace reserved_word_lookup {

// Every word compared with every keyword, letters folded as the lexer's
// keyword rule says: ASCII letters only.
int32_t ScannedId(const std::string& Word) {
    std::string Upper = Word;
    for (char& C : Upper) {
        if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
    }
    for (int32_t Id = 0; Id < SQLReservedWordCount; ++Id) {
        if (Upper == SQLReservedWords[Id]) return Id;
    }
    return SQLNoReservedWord;
}

}  // namespace reserved_word_lookup

// Near misses of keywords (a letter changed, dropped or added, the case
// mixed, bytes above 127) and plain random words find what a scan of the
// table finds.
TEST(SQLReservedWords, LookupAgreesWithAScanOfTheTable) {
    std::mt19937 Random(29);
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_-0\xC4\xE4";
    auto Pick = [&] { return letters[Random() % letters.size()]; };
    for (int Round = 0; Round < 20000; ++Round) {
        std::string Word;
        if (Round % 2 == 0) {
            Word = SQLReservedWords[Random() % SQLReservedWordCount];
            for (char& C : Word) {
                if (Random() % 2 == 0 && C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
            }
            switch (Random() % 4) {
                case 0: Word[Random() % Word.size()] = Pick(); break;
                case 1: Word.erase(Random() % Word.size(), 1); break;
                case 2: Word.insert(Random() % (Word.size() + 1), 1, Pick()); break;
                default: break;
            }
        } else {
            for (size_t Length = Random() % 27; Length > 0; --Length) Word += Pick();
        }
        EXPECT_EQ(GetSQLReservedWordId(Word), reserved_word_lookup::ScannedId(Word)) << Word;
    }
}

// The look-up upper-cases eight bytes at once: the bytes next to the
// letters' ranges ('@', '[', '`', '{', DEL), the letters with the high bit
// set, and a NUL, put in place of each of a keyword's first ten
// characters (or added after it), must fold as a scan folds them.
TEST(SQLReservedWords, BytesBesideTheLetterRangesAreNoLetters) {
    const std::string Beside("@[`{\x7f\xc1\xe1\xda\xfa\x80\xff", 11);
    const std::string WithNul("A\0", 2);
    for (int32_t Id = 0; Id < SQLReservedWordCount; ++Id) {
        const std::string Keyword = SQLReservedWords[Id];
        for (const char C : Beside + WithNul) {
            for (size_t At = 0; At <= Keyword.size() && At < 10; ++At) {
                std::string Word = Keyword;
                if (At < Word.size()) {
                    Word[At] = C;
                } else {
                    Word += C;
                }
                EXPECT_EQ(GetSQLReservedWordId(Word), reserved_word_lookup::ScannedId(Word))
                    << Id << " at " << At;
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
