// The text source's reader: good files, and one clear error per bad line.
#include "app/lang/lang_tsv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kHeader = std::string(kLangTsvHeader) + "\n";

// Mixes what a hand-edited file may hold: a byte order mark, CRLF and plain LF, an empty line
// between records and a last line without a newline. The empty line makes no record, so three
// remain.
TEST(LangTsv, ReadsRecordsAsCodePageText) {
    TLangTable Table;
    const std::string Text =
        "\xEF\xBB\xBF" + std::string(kLangTsvHeader) +
        "\r\n"
        "FormMain\tBtExit\\CAPTION\tBeenden\tExit\tEsci\tSalir\r\n"
        "\r\n"
        "FormMain\t@Ja\tJa\t\t\t\n"
        "FormBrennstoffe\t@Brennstoffe\tBrennstoffe \xC3\xA4\xE2\x82\xAC\tFuels\t"
        "Combustibili\tCombustibles";
    ASSERT_EQ(ReadLangTsv(Text, Table), std::nullopt);
    EXPECT_EQ(Table.Size(), 3u);
    const TLangRecord* Exit = Table.FindKey("FormMain", "BtExit\\CAPTION");
    ASSERT_NE(Exit, nullptr);
    EXPECT_EQ(Exit->SP, "Salir");  // the CR of the line end is not part of the text
    // Written in other letter cases than in the source; the lookup must find the record all the
    // same.
    const TLangRecord* Yes = Table.FindKey("FORMMAIN", "@ja");
    ASSERT_NE(Yes, nullptr);
    EXPECT_EQ(Yes->DE, "Ja");
    // An empty field is valid and is stored empty; choosing another language for it is not the
    // reader's work.
    EXPECT_EQ(Yes->EN, "");
    // UTF-8 in the file, CP1252 in the program: a-umlaut and the euro sign.
    EXPECT_EQ(Table.FindKey("FormBrennstoffe", "@Brennstoffe")->DE, "Brennstoffe \xE4\x80");
}

TEST(LangTsv, TextsFillTheTableFieldsExactly) {
    TLangTable Table;
    // 120 umlauts are 240 bytes of UTF-8 but 120 characters of the table.
    std::string Umlauts;
    for (int I = 0; I < 120; ++I) Umlauts += "\xC3\xBC";
    // Window name of 60, ID and texts of 120 characters, and two empty fields at the end. With its
    // five tabs the line has 545 bytes, far below the limit for a line.
    const std::string Text = kHeader + std::string(60, 'W') + "\t" + std::string(120, 'I') + "\t" +
                             Umlauts + "\t" + std::string(120, 'e') + "\t\t";
    ASSERT_EQ(ReadLangTsv(Text, Table), std::nullopt);
    EXPECT_EQ(Table.FindKey(std::string(60, 'w'), std::string(120, 'i'))->DE,
              std::string(120, '\xFC'));
}

TEST(LangTsv, EachBadLineGivesOneErrorNamingItAndAddsNothing) {
    const std::string Good = "W\tA\\CAPTION\tDe\tEn\tIt\tSp\n";
    // Each case holds a label for the failure output, the source and the start or middle of the
    // expected message. The long line has 13 bytes before its 5000 letters, hence 5013; the
    // newline is not counted. The C1 case passes the conversion as byte 0x81 and is refused by the
    // check for control characters. A source that is too large is refused before lines are
    // counted, so its message names none.
    const struct {
        const char* what;
        std::string text;
        std::string error;
    } Cases[] = {
        {"empty source", "", "line 1: the column line is missing"},
        {"no column line", Good, "line 1: is not the column line"},
        {"five fields", kHeader + Good + "W\tB\tDe\tEn\tIt\n",
         "line 3: has 5 fields, a record has 6"},
        {"seven fields", kHeader + "W\tB\tDe\tEn\tIt\tSp\tX\n", "line 2: has 7 fields"},
        {"window name too long", kHeader + std::string(61, 'W') + "\tB\t\t\t\t\n",
         "line 2: windowID is 61 characters long, at most 60 fit"},
        {"ID too long", kHeader + "W\t" + std::string(121, 'I') + "\t\t\t\t\n",
         "line 2: ID is 121 characters long, at most 120 fit"},
        {"text too long", kHeader + "W\tB\t\t\t\t" + std::string(121, 's') + "\n",
         "line 2: SP is 121 characters long"},
        {"broken UTF-8", kHeader + "W\tB\tDe\xC3\tEn\tIt\tSp\n", "line 2: DE is not UTF-8 text"},
        {"character outside the code page", kHeader + "W\tB\tDe\tEn \xCE\xA9\tIt\tSp\n",
         "line 2: EN is not UTF-8 text of characters the program's code page holds"},
        {"control character", kHeader + "W\tB\tDe\tEn\tI\x01t\tSp\n",
         "line 2: IT holds a control character"},
        {"C1 control", kHeader + "W\tB\tDe\tEn\tIt\tS\xC2\x81p\n",
         "line 2: SP holds a control character"},
        {"empty window name", kHeader + "\tB\tDe\tEn\tIt\tSp\n", "line 2: windowID is empty"},
        {"empty ID", kHeader + "W\t\tDe\tEn\tIt\tSp\n", "line 2: ID is empty"},
        {"blank at a key's end", kHeader + "W\tB \tDe\tEn\tIt\tSp\n",
         "line 2: ID begins or ends with a blank"},
        {"key twice, case apart", kHeader + Good + "w\ta\\caption\tX\tX\tX\tX\n",
         "line 3: the key w a\\caption is already taken"},
        {"overlong line", kHeader + "W\tB\tDe\tEn\tIt\t" + std::string(5000, 's') + "\n",
         "line 2: is 5013 bytes long"},
        {"source too large", std::string(kLangTsvMaxBytes + 1, 'x'), "the text source is"},
    };
    for (const auto& C : Cases) {
        TLangTable Table;
        // One record is there beforehand, so a size of 1 afterwards shows that nothing was added.
        // This matters most where a good line comes before the bad one, as in the case with five
        // fields.
        Table.Add({"Kept", "K", "k", "", "", ""});
        const auto Error = ReadLangTsv(C.text, Table);
        ASSERT_TRUE(Error.has_value()) << C.what;
        // Searches for a part of the message, which lets the cases leave out its end.
        EXPECT_NE(Error->find(C.error), std::string::npos) << C.what << ": " << *Error;
        EXPECT_EQ(Table.Size(), 1u) << C.what;
    }
}

// The path comes in front of the reason, so that a message shown alone still tells which file was
// meant.
TEST(LangTsv, AFileThatIsNotThereNamesItself) {
    TLangTable Table;
    const auto Error = LoadLangTsvFile("/nonexistent/QL730Lang.tsv", Table);
    ASSERT_TRUE(Error.has_value());
    EXPECT_NE(Error->find("/nonexistent/QL730Lang.tsv: cannot be opened"), std::string::npos);
}

}  // namespace
