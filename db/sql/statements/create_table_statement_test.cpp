// CREATE TABLE, DROP TABLE and TRUNCATE through the processor: the stored
// structure, the generated index names, defaults, and each parse and
// execution error with its code.
#include "db/sql/statements/create_table_statement.h"

#include <gtest/gtest.h>

#include "db/components/database/database_component.h"
#include "db/expr/expr_node_compute.h"
#include "db/foundation/values/data_types.h"
#include "db/sql/statements/definition_statement_errors.h"
#include "db/sql/statements/sql_statement_errors.h"
#include "db/sql/testing/definition_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

class CreateTableTest : public TDefinitionTestBed {};

TEST_P(CreateTableTest, ColumnsTypesAndAPrimaryKey) {
    EXPECT_EQ(Run("CREATE TABLE t (Id AUTOINC, Name VARCHAR(40) NOT NULL, PRIMARY KEY (Id))"),
              Strings{"<no cursor>"});
    EXPECT_EQ(FieldsOf("t"), (Strings{"Id:12", "Name:2(40) NOT NULL"}));
    EXPECT_EQ(IndexesOf("t"), (Strings{"C_PK$Id(Id) primary"}));
    EXPECT_EQ(Run("SELECT * FROM t"), Strings{});
    EXPECT_EQ(Processor->GetRowsAffected(), 0);
}

TEST_P(CreateTableTest, EveryTypeNameGivesItsType) {
    Run("CREATE TABLE t (a CHAR(3), b STRING(4), c WIDECHAR(5), d WIDESTRING(6), e SHORTINT, "
        "f SMALLINT, g INTEGER, h LARGEINT, i BYTE, j WORD, k CARDINAL, l SINGLE, m FLOAT, "
        "n EXTENDED, o BOOLEAN, p MONEY, q DATE, r TIME, s DATETIME, u TIMESTAMP, v BYTES(7), "
        "w VARBYTES(8), x BLOB, y GRAPHIC, z MEMO, ab WIDEMEMO, ac GUID, "
        "ad VARCHAR2(9), ae INT64, af double, ag AUTOINCWORD)");
    EXPECT_EQ(FieldsOf("t"),
              (Strings{"a:1(3)",  "b:2(4)",  "c:3(5)",  "d:4(6)",  "e:5",     "f:6",
                       "g:7",     "h:8",     "i:9",     "j:10",    "k:11",    "l:20",
                       "m:21",    "n:22",    "o:23",    "p:24",    "q:25",    "r:26",
                       "s:27",    "u:28",    "v:29(7)", "w:30(8)", "x:31",    "y:32",
                       "z:33",    "ab:35",   "ac:36", "ad:2(9)", "ae:8",
                       "af:21",   "ag:18"}));
}

TEST_P(CreateTableTest, AutoincOptionsChooseTheTypeAndSequence) {
    Run("CREATE TABLE s (Id AUTOINC(SMALLINT, INCREMENT 2, STARTVALUE 10), k INTEGER)");
    EXPECT_EQ(FieldsOf("s"), (Strings{"Id:14", "k:7"}));
    Run("INSERT INTO s (k) VALUES (1); INSERT INTO s (k) VALUES (2)");
    TVDBTable& Small = NewTable("s");
    Small.Open();
    EXPECT_EQ(Column(Small, "Id"), (Strings{"12", "14"}));
    Small.Close();
    Run("CREATE TABLE t (Id AUTOINC(LARGEINT, INCREMENT 2, STARTVALUE 10), Name STRING(5))");
    EXPECT_EQ(FieldsOf("t"), (Strings{"Id:16", "Name:2(5)"}));
    TVDBTable& Table = NewTable("t");
    Table.Open();
    const TVDBAdvFieldDef& Id = Table.AdvFieldDefs.GetItem(0);
    EXPECT_EQ(Id.AutoincIncrement, 2);
    EXPECT_EQ(Id.AutoincInitialValue, 10);
    for (const char* Name : {"x", "y"}) {
        Table.Append();
        Table.FieldByName("Name")->SetAsString(Name);
        Table.Post();
    }
    EXPECT_EQ(Column(Table, "Id"), (Strings{"12", "14"}));
    Table.Close();
}

// Values from 2^31 on are no negative numbers, through the table
// component and through a query alike.
TEST_P(CreateTableTest, AnUnsignedAutoincReadsPastTheSignedRange) {
    Run("CREATE TABLE c (Id AUTOINC(CARDINAL, STARTVALUE 2147483646), k INTEGER)");
    EXPECT_EQ(FieldsOf("c"), (Strings{"Id:19", "k:7"}));
    Run("INSERT INTO c (k) VALUES (1); INSERT INTO c (k) VALUES (2)");
    TVDBTable& Table = NewTable("c");
    Table.Open();
    EXPECT_EQ(Column(Table, "Id"), (Strings{"2147483647", "2147483648"}));
    Table.Last();
    EXPECT_EQ(Table.FieldByName("Id")->AsLargeInt(), 2147483648LL);
    Table.Close();
    EXPECT_EQ(Run("SELECT Id FROM c WHERE Id > 2147483647"), Strings{"2147483648"});
}

TEST_P(CreateTableTest, AFormattedMemoOpensThroughTheTableComponent) {
    Run("CREATE TABLE m (Id INTEGER, Notes FORMATTEDMEMO)");
    TVDBTable& Table = NewTable("m");
    Table.Open();
    Table.Append();
    Table.FieldByName("Id")->SetAsInteger(1);
    Table.FieldByName("Notes")->SetAsString("{\\rtf1 bold}");
    Table.Post();
    Table.First();
    EXPECT_EQ(Table.FieldByName("Notes")->AsString(), "{\\rtf1 bold}");
    Table.Close();
    EXPECT_EQ(Run("SELECT Notes FROM m"), Strings{"{\\rtf1 bold}"});
}

// A text is stored as its characters alone, whichever path writes it and
// whichever memo type holds it: the table component reads back the same
// bytes from a row of INSERT, of UPDATE, of INSERT ... SELECT and of its
// own, and SQL reads the same text.
TEST_P(CreateTableTest, AMemoTextHasTheSameBytesWhicheverPathWroteIt) {
    const std::string Text = "{\\rtf1 bold}";
    for (const char* Type : {"MEMO", "FORMATTEDMEMO", "CLOB", "BLOB"}) {
        Run(std::string("CREATE TABLE m (Id INTEGER, Notes ") + Type + ")");
        Run("INSERT INTO m VALUES (1, '" + Text + "'), (2, 'x')");
        Run("UPDATE m SET Notes = '" + Text + "' WHERE Id = 2");
        Run("INSERT INTO m SELECT 3, Notes FROM m WHERE Id = 1");
        TVDBTable& Table = NewTable("m");
        Table.Open();
        Table.Append();
        Table.FieldByName("Id")->SetAsInteger(4);
        Table.FieldByName("Notes")->SetAsString(Text);
        Table.Post();
        int Rows = 0;
        for (Table.First(); !Table.Eof(); Table.Next(), ++Rows) {
            EXPECT_EQ(Table.FieldByName("Notes")->AsString(), Text)
                << Type << ", row " << Table.FieldByName("Id")->AsInteger();
        }
        EXPECT_EQ(Rows, 4) << Type;
        Table.Close();
        if (std::string(Type) != "BLOB") {
            EXPECT_EQ(Run("SELECT Notes FROM m ORDER BY Id"), Strings(4, Text)) << Type;
            EXPECT_EQ(Run("SELECT COUNT(*) FROM m WHERE Notes = '" + Text + "'"), Strings{"4"})
                << Type;
        }
        Run("DROP TABLE m");
    }
}

TEST_P(CreateTableTest, IndexClausesAndColumnKeysAreNamedByTheirColumns) {
    Run("CREATE TABLE t (a INTEGER PRIMARY KEY, b INTEGER UNIQUE, c STRING(9), "
        "INDEX (b, c), INDEX ic (c DESC NOCASE), UNIQUE INDEX (c))");
    EXPECT_EQ(IndexesOf("t"),
              (Strings{"C_PK$a(a) primary", "C_Unique$b(b) unique", "i$b$c(b;c)",
                       "ic(c) desc(c) nocase(c)", "C_Unique$c(c) unique"}));
}

TEST_P(CreateTableTest, DefaultsAreStoredAsTheirText) {
    Run("CREATE TABLE t (s STRING(10) DEFAULT 'x', q STRING(10) DEFAULT 'say \"hi\"', "
        "n INTEGER DEFAULT 2 * 3, d DATETIME DEFAULT NOW, e DATETIME DEFAULT 'now', "
        "z INTEGER DEFAULT NULL, f FLOAT DEFAULT 2.5, m INTEGER DEFAULT -7)");
    EXPECT_EQ(FieldsOf("t"),
              (Strings{"s:2(10) DEFAULT \"x\"", "q:2(10) DEFAULT \"say \"\"hi\"\"\"",
                       "n:7 DEFAULT 6", "d:27 DEFAULT NOW", "e:27 DEFAULT NOW", "z:7", "f:21 DEFAULT 2,5",
                       "m:7 DEFAULT -7"}));
    TVDBTable& Table = NewTable("t");
    Table.Open();
    Table.Append();
    Table.Post();
    EXPECT_EQ(Column(Table, "s"), Strings{"x"});
    EXPECT_EQ(Column(Table, "q"), Strings{"say \"hi\""});
    EXPECT_EQ(Column(Table, "n"), Strings{"6"});
    EXPECT_DOUBLE_EQ(Table.FieldByName("f")->AsFloat(), 2.5);
    EXPECT_EQ(Table.FieldByName("m")->AsInteger(), -7);
    EXPECT_TRUE(Table.FieldByName("z")->IsNull());
    EXPECT_FALSE(Table.FieldByName("d")->IsNull());
    Table.Close();
}

// A default that reads the clock is evaluated for each new record, not
// once when the table is made.
TEST_P(CreateTableTest, ClockDefaultsFollowTheClockOfTheInsert) {
    const TExpressionClock Saved = ExpressionClock;
    ExpressionClock = [] { return 45356.75; };  // 2024-03-05 18:00
    Run("CREATE TABLE t (k INTEGER, a DATE DEFAULT CURRENT_DATE, b TIME DEFAULT CURRENT_TIME, "
        "c TIMESTAMP DEFAULT CURRENT_TIMESTAMP, d DATETIME DEFAULT SYSDATE, "
        "e STRING(30) DEFAULT UPPER('at ' || CAST(current_date AS STRING(10))))");
    EXPECT_EQ(FieldsOf("t"),
              (Strings{"k:7", "a:25 DEFAULT CURRENT_DATE", "b:26 DEFAULT CURRENT_TIME",
                       "c:28 DEFAULT CURRENT_TIMESTAMP", "d:27 DEFAULT SYSDATE",
                       "e:2(30) DEFAULT UPPER ( 'at ' || CAST ( current_date AS STRING ( 10 ) ) )"}));
    ExpressionClock = [] { return 45400.25; };  // 2024-04-18 06:00
    TVDBTable& Table = NewTable("t");
    Table.Open();
    Table.Append();
    Table.FieldByName("k")->SetAsInteger(1);
    Table.Post();
    ExpressionClock = Saved;
    EXPECT_DOUBLE_EQ(Table.FieldByName("a")->AsDateTime(), 45400.0);
    EXPECT_DOUBLE_EQ(Table.FieldByName("b")->AsDateTime(), 0.25);
    EXPECT_DOUBLE_EQ(Table.FieldByName("c")->AsDateTime(), 45400.25);
    EXPECT_DOUBLE_EQ(Table.FieldByName("d")->AsDateTime(), 45400.25);
    EXPECT_EQ(Table.FieldByName("e")->AsString(), "AT 18.04.2024");
    Table.Close();
}

TEST_P(CreateTableTest, AnExistingTableIsRefusedUnlessIfNotExists) {
    Run("CREATE TABLE t (a INTEGER)");
    EXPECT_EQ(CodeOf("CREATE TABLE t (b INTEGER)"), VDBError::DDLTableExists);
    EXPECT_EQ(Run("CREATE TABLE IF NOT EXISTS t (b INTEGER)"), Strings{"<no cursor>"});
    EXPECT_EQ(FieldsOf("t"), Strings{"a:7"});
}

TEST_P(CreateTableTest, AFailedCreateLeavesNoTable) {
    // Checked by the table component, after the statement parsed.
    EXPECT_EQ(CodeOf("CREATE TABLE t (a INTEGER, a INTEGER)"), VDBError::DDLCreateFailed);
    EXPECT_FALSE(Exists("t"));
    EXPECT_EQ(CodeOf("CREATE TABLE t (a INTEGER, INDEX (nosuch))"), VDBError::DDLCreateFailed);
    EXPECT_FALSE(Exists("t"));
    EXPECT_EQ(CodeOf("CREATE TABLE t (a STRING(0))"), VDBError::DDLCreateFailed);
    EXPECT_FALSE(Exists("t"));
    EXPECT_NE(MessageOf("CREATE TABLE t (a STRING(0))").find("30453"), std::string::npos);
}

TEST_P(CreateTableTest, ParseErrorsCarryTheirCodes) {
    ExpectCodes({
        {"CREATE TABLE", VDBError::DDLCreateBlank},
        {"CREATE TABLE IF t (a INTEGER)", VDBError::DDLCreateIfNot},
        {"CREATE TABLE IF NOT t (a INTEGER)", VDBError::DDLCreateIfExists},
        {"CREATE TABLE t a INTEGER", VDBError::DDLUnexpectedToken},
        {"CREATE TABLE t", VDBError::DDLColumnListParenthesis},
        {"CREATE TABLE t (5 INTEGER)", VDBError::DDLColumnName},
        {"CREATE TABLE t (a 5)", VDBError::DDLColumnType},
        {"CREATE TABLE t (a NOSUCH)", VDBError::DDLUnknownType},
        {"CREATE TABLE t (Name CHAR)", VDBError::DDLSizeParenthesis},
        {"CREATE TABLE t (Name CHAR(x))", VDBError::DDLSizeNumber},
        {"CREATE TABLE t (Name CHAR(99999999999))", VDBError::DDLSizeNumber},
        {"CREATE TABLE t (Name CHAR(5 x))", VDBError::DDLSizeClose},
        {"CREATE TABLE t (a INTEGER NOT 5)", VDBError::DDLNotKeyword},
        {"CREATE TABLE t (a INTEGER NOT TABLE)", VDBError::NullExpectedForNotNull},
        {"CREATE TABLE t (a INTEGER NULL 5)", VDBError::DDLColumnOptionEnd},
        {"CREATE TABLE t (a INTEGER, b INTEGER) x", VDBError::DDLUnexpectedToken},
        {"CREATE TABLE IF", VDBError::SQLUnexpectedEnd},
        {"CREATE TABLE t (a INTEGER DEFAULT)", VDBError::DDLDefaultExpression},
        {"CREATE TABLE t (a INTEGER DEFAULT 5 DEFAULT 6)", VDBError::DDLDefaultTwice},
        {"CREATE TABLE t (a INTEGER UNIQUE, b INTEGER DEFAULT 5 DEFAULT 6)",
         VDBError::DDLDefaultTwice},
        {"CREATE TABLE t (a INTEGER DEFAULT ,)", VDBError::DDLDefaultExpression},
        {"CREATE TABLE t (a INTEGER DEFAULT b + 1)", VDBError::DDLDefaultExpression},
        {"CREATE TABLE t (Id AUTOINC(FLOAT))", VDBError::DDLAutoincType},
        {"CREATE TABLE t (Id AUTOINCWORD(FLOAT))", VDBError::DDLAutoincOption},
        {"CREATE TABLE t (Id AUTOINC(INCREMENT x))", VDBError::DDLIntegerExpected},
        {"CREATE TABLE t (Id AUTOINC(INCREMENT 99999999999999999999))", VDBError::DDLIntegerRange},
        {"CREATE TABLE t (IF a INTEGER)", VDBError::DDLColumnIfNot},
        {"CREATE TABLE t (IF NOT a INTEGER)", VDBError::DDLColumnIfExists},
        {"CREATE TABLE t (a INTEGER, UNIQUE (a))", VDBError::DDLIndexKeyword},
        {"CREATE TABLE t (a INTEGER, UNIQUE TABLE (a))", VDBError::DDLIndexExpected},
        {"CREATE TABLE t (a INTEGER, UNIQUE 5)", VDBError::DDLIndexKeyword},
        {"CREATE TABLE t (a INTEGER, INDEX 5 (a))", VDBError::DDLIndexName},
        {"CREATE TABLE t (a INTEGER, INDEX (5))", VDBError::DDLIndexField},
        {"CREATE TABLE t (a BLOB BLOBCOMPRESSIONMODE 300)", VDBError::DDLIntegerRange},
        {"CREATE TABLE MEMORY", VDBError::SQLUnexpectedEnd},
        {"CREATE TABLE MEMORY 5 (a INTEGER)", VDBError::SQLTableNameAfterMemory},
        {"CREATE TABLE t PASSWORD x (a INTEGER)", VDBError::SQLTablePassword},
        {"CREATE TABLE 5 (a INTEGER)", VDBError::SQLTableName},
    });
    EXPECT_FALSE(Exists("t"));
}

TEST_P(CreateTableTest, AMemoryTableIsMadeInTheInMemoryDatabase) {
    Run("CREATE TABLE MEMORY m (a INTEGER)");
    EXPECT_EQ(Run("SELECT * FROM MEMORY m"), Strings{});
    Run("DROP TABLE MEMORY m");
    EXPECT_NE(CodeOf("SELECT * FROM MEMORY m"), 0);
}

TEST_P(CreateTableTest, DropTableDeletesAndIgnoresAMissingTable) {
    Run("CREATE TABLE t (a INTEGER)");
    Run("DROP TABLE t");
    EXPECT_FALSE(Exists("t"));
    EXPECT_EQ(Run("DROP TABLE nosuch"), Strings{"<no cursor>"});
    EXPECT_EQ(Run("DROP TABLE IF EXISTS nosuch"), Strings{"<no cursor>"});
    ExpectCodes({
        {"DROP TABLE", VDBError::DDLDropBlank},
        {"DROP TABLE IF nosuch", VDBError::DDLDropIfExists},
        {"DROP TABLE IF", VDBError::SQLUnexpectedEnd},
        {"DROP TABLE t x", VDBError::DDLUnexpectedToken},
        {"DROP TABLE t, u", VDBError::DDLUnexpectedToken},
    });
}

TEST_P(CreateTableTest, TruncateEmptiesTheTable) {
    CreateRows("t", {"a"}, {{1}, {2}});
    Run("TRUNCATE TABLE t");
    EXPECT_EQ(Run("SELECT * FROM t"), Strings{});
    CreateRows("u", {"a"}, {{1}});
    Run("TRUNCATE u");
    EXPECT_EQ(Run("SELECT * FROM u"), Strings{});
    EXPECT_EQ(CodeOf("TRUNCATE nosuch"), VDBError::DDLTruncateFailed);
    EXPECT_EQ(CodeOf("TRUNCATE"), VDBError::DDLTruncateBlank);
    EXPECT_EQ(CodeOf("TRUNCATE TABLE"), VDBError::DDLTruncateBlank);
    EXPECT_EQ(CodeOf("TRUNCATE t x"), VDBError::DDLUnexpectedToken);
}

// A table of another database file is named by the file before a dot.
TEST_P(CreateTableTest, ATableOfAnotherDatabaseFile) {
    const std::string Other = PathOf("other.vdb");
    {
        TVDBDatabase Db;
        Db.SetDatabaseName("OtherComponent");
        Db.SetDatabaseFileName(Other);
        Db.CreateDatabase();
    }
    const std::string Target = "'" + Other + "'.x";
    Run("CREATE TABLE " + Target + " (a INTEGER, b STRING(4))");
    EXPECT_FALSE(Exists("x"));
    EXPECT_EQ(Run("SELECT * FROM " + Target), Strings{});
    Run("CREATE INDEX ib ON " + Target + " (b)");
    Run("ALTER TABLE " + Target + " ADD (c INTEGER)");
    EXPECT_EQ(Run("SELECT c FROM " + Target), Strings{});
    Run("DROP INDEX " + Target + ".ib");
    Run("DROP TABLE " + Target);
    EXPECT_NE(CodeOf("SELECT * FROM " + Target), 0);
}

INSTANTIATE_TEST_SUITE_P(Databases, CreateTableTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
