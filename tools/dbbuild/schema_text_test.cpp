// Reading schema texts: what a good one gives, and one clear error for each
// kind of fault, naming its line, with nothing read.
#include "tools/dbbuild/schema_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "db/foundation/values/data_types.h"

namespace {

// Most of these tests feed ReadSchemaText a literal text or one built in a loop, then compare
// either the filled TDatabaseSchema or the exact wording of the error. One good text covers the
// accepted forms, a table of bad texts covers the faults, and generated texts go one past each
// cap. The last tests cover LoadSchemaFile and SchemaTypeName. The tests share no state, but
// reading the delivered schemas needs an environment variable that points at the source tree.
TEST(SchemaTextTest, AGoodSchemaGivesTablesFieldsAndIndexes) {
    TDatabaseSchema Schema;
    // The text mixes what the reader has to accept: CRLF and bare LF endings, a comment, an empty
    // line, leading blanks, a tab between words, and index options in the order "nocase unique".
    const auto Fault = ReadSchemaText(
        "# comment\r\n"
        "\n"
        "table People\r\n"
        "  field ID\tINTEGER\n"
        "field Name STRING 40\n"
        "field Note MEMO\n"
        "index PK ID primary\n"
        "index ByName Name;ID nocase unique\n"
        "table Empty_2\n"
        "field When DATETIME\n",
        Schema);
    // The streamed part runs only when the assertion fails, so *Fault is read only when it holds a
    // message.
    ASSERT_FALSE(Fault) << *Fault;
    // The size checks are ASSERTs because the lines below index into the vectors; a wrong count
    // has to end the test first.
    ASSERT_EQ(Schema.Tables.size(), 2u);
    const TSchemaTable& People = Schema.Tables[0];
    EXPECT_EQ(People.Name, "People");
    ASSERT_EQ(People.Fields.size(), 3u);
    EXPECT_EQ(People.Fields[0].AdvancedType, adtInteger);
    EXPECT_EQ(People.Fields[0].Size, 0);
    EXPECT_EQ(People.Fields[1].AdvancedType, adtString);
    EXPECT_EQ(People.Fields[1].Size, 40);
    EXPECT_EQ(People.Fields[2].AdvancedType, adtMemo);
    ASSERT_EQ(People.Indexes.size(), 2u);
    EXPECT_TRUE(People.Indexes[0].Primary);
    EXPECT_TRUE(People.Indexes[0].Unique);
    EXPECT_FALSE(People.Indexes[0].CaseInsensitive);
    // The columns keep the order of the index line, Name before ID, although ID is the field
    // declared first.
    EXPECT_EQ(People.Indexes[1].Fields, (std::vector<std::string>{"Name", "ID"}));
    EXPECT_FALSE(People.Indexes[1].Primary);
    EXPECT_TRUE(People.Indexes[1].Unique);
    EXPECT_TRUE(People.Indexes[1].CaseInsensitive);
    // FindTable returns a pointer into Schema.Tables, so the addresses can be compared. Adding a
    // table could move the elements and leave People dangling.
    EXPECT_EQ(Schema.FindTable("people"), &People);
    EXPECT_EQ(Schema.FindTable("Nobody"), nullptr);
    EXPECT_EQ(Schema.Tables[1].Fields[0].AdvancedType, adtDateTime);
}

// An index names the field by its declared spelling, whatever the line says.
TEST(SchemaTextTest, IndexFieldsTakeTheDeclaredSpelling) {
    TDatabaseSchema Schema;
    ASSERT_FALSE(ReadSchemaText("table T\nfield KndNr STRING 20\nindex Kndnr kndnr\n", Schema));
    EXPECT_EQ(Schema.Tables[0].Indexes[0].Fields, std::vector<std::string>{"KndNr"});
}

using namespace std::string_view_literals;

// Text is a string_view so that a case can contain a zero byte: "table T\0\n"sv carries its full
// length, where a plain C string would end after the T. Error holds only the beginning of the
// expected message.
struct TFaultCase {
    std::string_view Text;
    const char* Error;
};

TEST(SchemaTextTest, EachFaultGivesOneErrorNamingItsLine) {
    const TFaultCase Cases[] = {
        {"", "line 1: the schema declares no table"},
        {"# only a comment\n", "line 1: the schema declares no table"},
        {"field A INTEGER\n", "line 1: the field line comes before any table line"},
        {"table T\nindex I A\n", "line 2: the index I names the field A, which is not declared"},
        {"table\n", "line 1: a table line is: table <name>"},
        {"table A B\n", "line 1: a table line is: table <name>"},
        {"create T\n", "line 1: \"create\" is not a keyword"},
        {"TABLE T\n", "line 1: \"TABLE\" is not a keyword"},
        {"table 1T\n", "line 1: the table name \"1T\" is not made of"},
        {"table T-1\n", "line 1: the table name \"T-1\" is not made of"},
        {"table T\nfield A INTEGER\ntable t\n", "line 3: the table t is already declared"},
        {"table T\ntable U\nfield A INTEGER\n", "line 2: the table T has no field"},
        {"table T\nfield A INTEGER\ntable U\n", "line 3: the table U has no field"},
        {"table T\nfield A\n", "line 2: a field line is: field <name> <TYPE> [<size>]"},
        {"table T\nfield A STRING 2 3\n", "line 2: a field line is"},
        {"table T\nfield A TEXT\n", "line 2: \"TEXT\" is not a type word of the engine"},
        {"table T\nfield A string 10\n", "line 2: \"string\" is not a type word"},
        {"table T\nfield A STRING\n", "line 2: the field A of type STRING needs its size"},
        {"table T\nfield A INTEGER 4\n", "line 2: the field A of type INTEGER takes no size"},
        {"table T\nfield A STRING 0\n", "line 2: the size 0 is not between 1 and 8192"},
        {"table T\nfield A STRING 8193\n", "line 2: the size 8193 is not between 1 and 8192"},
        {"table T\nfield A STRING 99999999999\n",
         "line 2: the size \"99999999999\" is not a number"},
        {"table T\nfield A STRING -5\n", "line 2: the size \"-5\" is not a number"},
        {"table T\nfield A STRING 1e3\n", "line 2: the size \"1e3\" is not a number"},
        {"table T\nfield A INTEGER\nfield a SMALLINT\n",
         "line 3: the field a is already in table T"},
        {"table T\nfield A INTEGER\nindex I\n", "line 3: an index line is"},
        {"table T\nfield A INTEGER\nindex I A primary unique nocase x\n",
         "line 3: an index line is"},
        {"table T\nfield A INTEGER\nindex I A;\n", "line 3: the index I names an empty field"},
        {"table T\nfield A INTEGER\nindex I ;A\n", "line 3: the index I names an empty field"},
        {"table T\nfield A INTEGER\nindex I A;a\n", "line 3: the index I names the field A twice"},
        {"table T\nfield A MEMO\nindex I A\n", "line 3: the index I names the field A, whose type"},
        {"table T\nfield A INTEGER\nindex I A desc\n", "line 3: \"desc\" is not an index option"},
        {"table T\nfield A INTEGER\nindex I A nocase nocase\n",
         "line 3: the option nocase is given twice"},
        {"table T\nfield A INTEGER\nindex I A\nindex i A\n", "line 4: the index i is already in"},
        {"table T\nfield A INTEGER\nindex P A primary\nindex Q A primary\n",
         "line 4: table T already has the primary index P"},
        {"table T\nfield A\xE4 INTEGER\n", "line 2: holds a byte that is not printable ASCII"},
        {"table T\nfield A INTEGER\x01\n", "line 2: holds a byte that is not printable ASCII"},
        {"table T\0\n"sv, "line 1: holds a byte that is not printable ASCII"},
    };
    for (const TFaultCase& Case : Cases) {
        TDatabaseSchema Schema;
        // The schema starts with one table, so the checks below show that a failed read neither
        // adds to it nor clears it.
        Schema.Tables.push_back(TSchemaTable{"Kept", {}, {}});
        const auto Fault = ReadSchemaText(Case.Text, Schema);
        ASSERT_TRUE(Fault) << Case.Text;
        // With a start position of 0, rfind can match only at the beginning: it returns 0 for a
        // matching prefix and npos otherwise.
        EXPECT_EQ(Fault->rfind(Case.Error, 0), 0u) << Case.Text << " gave " << *Fault;
        ASSERT_EQ(Schema.Tables.size(), 1u) << Case.Text;
        EXPECT_EQ(Schema.Tables[0].Name, "Kept");
    }
}

TEST(SchemaTextTest, SizesAndCountsAreCappedBeforeTheWork) {
    TDatabaseSchema Schema;
    // This is also a single overlong line, so getting the size error shows that the total is
    // checked before the lines are.
    const std::string Huge(kSchemaMaxBytes + 1, '#');
    EXPECT_EQ(*ReadSchemaText(Huge, Schema), "the schema is 262145 bytes, at most 262144 are read");
    // The '#' and 512 blanks make 513 bytes; the line break is not counted. Comment lines fall
    // under the cap too.
    const std::string LongLine = "table T\n#" + std::string(kSchemaMaxLineBytes, ' ') + "\n";
    EXPECT_EQ(*ReadSchemaText(LongLine, Schema),
              "line 2: is 513 bytes long, at most 512 are allowed");
    const std::string LongName = "table " + std::string(kSchemaMaxNameLength + 1, 'T') + "\n";
    EXPECT_EQ(ReadSchemaText(LongName, Schema)->rfind("line 1: the table name is 65 characters", 0),
              0u);

    std::string ManyFields = "table T\n";
    for (std::size_t I = 0; I <= kSchemaMaxFields; ++I) {
        ManyFields += "field F" + std::to_string(I) + " INTEGER\n";
    }
    EXPECT_EQ(*ReadSchemaText(ManyFields, Schema), "line 258: table T has more than 256 fields");
    std::string ManyTables;
    for (std::size_t I = 0; I <= kSchemaMaxTables; ++I) {
        ManyTables += "table T" + std::to_string(I) + "\nfield F INTEGER\n";
    }
    EXPECT_EQ(*ReadSchemaText(ManyTables, Schema), "line 129: the schema has more than 64 tables");
    std::string ManyIndexes = "table T\nfield F INTEGER\n";
    for (std::size_t I = 0; I <= kSchemaMaxIndexes; ++I) {
        ManyIndexes += "index I" + std::to_string(I) + " F\n";
    }
    EXPECT_EQ(*ReadSchemaText(ManyIndexes, Schema), "line 35: table T has more than 32 indexes");
    std::string WideIndex = "table T\n";
    std::string Columns;
    for (std::size_t I = 0; I <= kSchemaMaxIndexColumns; ++I) {
        WideIndex += "field F" + std::to_string(I) + " INTEGER\n";
        Columns += (I == 0 ? "F" : ";F") + std::to_string(I);
    }
    WideIndex += "index I " + Columns + "\n";
    EXPECT_EQ(*ReadSchemaText(WideIndex, Schema), "line 19: the index I has more than 16 fields");
    // The same schema went through every failing read above and is still empty.
    EXPECT_TRUE(Schema.Tables.empty());
}

TEST(SchemaTextTest, AFileThatCannotBeReadIsNamed) {
    TDatabaseSchema Schema;
    EXPECT_EQ(*LoadSchemaFile("/nonexistent/x.schema", Schema),
              "/nonexistent/x.schema: cannot be opened");
}

TEST(SchemaTextTest, TheDeliveredSchemasRead) {
    const char* Source = std::getenv("VOSTRAL_SOURCE_DIR");
    // Building a std::string from a null pointer is undefined, so an unset variable fails the test
    // here.
    ASSERT_NE(Source, nullptr);
    for (const char* Name : {"Vostral23.schema", "QL730Lang.schema"}) {
        TDatabaseSchema Schema;
        const auto Fault = LoadSchemaFile(std::string(Source) + "/data/db/" + Name, Schema);
        EXPECT_FALSE(Fault) << *Fault;
    }
}

TEST(SchemaTextTest, TypeWordsComeBackAsWritten) {
    EXPECT_EQ(SchemaTypeName(adtSmallInt), "SMALLINT");
    EXPECT_EQ(SchemaTypeName(adtLogical), "LOGICAL");
    // A type number without a word gives an empty string.
    EXPECT_EQ(SchemaTypeName(0), "");
}

}  // namespace
