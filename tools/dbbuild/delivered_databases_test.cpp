// The databases the build puts into the program folder: exactly the tables,
// fields and indexes the program expects, the language texts as records,
// and the main database shared with a second process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "app/lang/lang_tsv.h"
#include "db/components/database/database_component.h"
#include "db/components/database/session_component.h"
#include "db/components/datasets/vdb_table.h"
#include "db/components/local/local_cursor.h"
#include "db/components/local/local_session.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/storage/testing/storage_test_util.h"
#include "platform/dataset/field.h"
#include "platform/variant/variant.h"
#include "tools/dbbuild/schema_text.h"

namespace {

// Opens copies of the built databases and measures them against lists written out in the tests and
// against the schema and text sources. The ShapeOf and IndexText overloads turn an open table and
// a parsed schema table into the same plain texts, so comparing strings covers names, types,
// sizes, order and options at once. The fixture takes its folders from the environment, where an
// unset variable reads as empty, and keeps the connected sessions until teardown. TOpenTable reads
// and inserts rows at cursor level, while the last two tests go through the database and table
// components.
std::string EnvOrEmpty(const char* Name) {
    const char* Value = std::getenv(Name);
    return Value == nullptr ? std::string() : Value;
}

// A cursor open on one table with buffers for its records.
class TOpenTable {
public:
    // The buffers come after Open and InitFieldDefs because their length is the cursor's
    // RecordBufferSize. The cursor then holds bare pointers into both vectors, so neither may be
    // resized while the table is open.
    TOpenTable(TVDBLocalSession& Session, const std::string& Table) {
        Cursor.Session = &Session;
        Cursor.TableName = Table;
        Cursor.Open();
        Cursor.InitFieldDefs();
        Buffer.assign(static_cast<std::size_t>(Cursor.RecordBufferSize), 0);
        OldBuffer.assign(Buffer.size(), 0);
        Cursor.RecordBuffer = Buffer.data();
        Cursor.OldRecordBuffer = OldBuffer.data();
    }
    // Cursor is the first member and so is destroyed last, after the buffers it points into.
    // Closing it in the destructor's body happens while they still exist.
    ~TOpenTable() { Cursor.Close(); }

    // Starts again from the beginning at each call, so a later call on the same open table also
    // shows records added since. Values come as text in field order.
    std::vector<std::vector<std::string>> Rows() {
        std::vector<std::vector<std::string>> Result;
        Cursor.SetToBegin();
        while (Cursor.GetRecord(GetModeNext) == GetResultOK) {
            std::vector<std::string> Row;
            for (int32_t I = 0; I < Cursor.TableFieldDefs.GetCount(); ++I) {
                TVDBVariant Value;
                Cursor.GetFieldValue(Value, I, true);
                Row.push_back(Value.GetAsString());
            }
            Result.push_back(std::move(Row));
        }
        return Result;
    }
    // Inserts texts into the first fields; the cursor's record-level result.
    int32_t Insert(const std::vector<std::string>& Values) {
        // The buffer is initialised before the values are set, so fields without a text keep what
        // InitRecordBuffer gave them. Three values for Component fill windowID, ID and DE and
        // leave EN, IT and SP at that.
        Cursor.BeginInsert();
        Cursor.InitRecordBuffer(Cursor.RecordBuffer, true);
        for (std::size_t I = 0; I < Values.size(); ++I) {
            TVDBVariant Value;
            Value.SetAsString(Values[I]);
            Cursor.SetFieldValue(Value, static_cast<int32_t>(I), nullptr, true);
        }
        Cursor.PostRecord(true);
        // 0 means that the record went in; a refused key shows up as another value, which the
        // callers compare with 0.
        return Cursor.LastErrorCode;
    }

    TVDBLocalCursor Cursor;
    std::vector<unsigned char> Buffer, OldBuffer;
};

// An index as text: "name(field;field) primary unique nocase".
std::string IndexText(const TVDBIndexDef& Index) {
    std::string Text = Index.Name + "(";
    // The engine keeps case-insensitivity per column, the schema per index. The word nocase
    // therefore needs it on all columns: one case-sensitive column is enough to drop it, and an
    // index without columns does not get it either.
    bool NoCase = Index.GetColumnCount() > 0;
    for (int32_t I = 0; I < Index.GetColumnCount(); ++I) {
        const TVDBIndexColumn& Column = Index.GetColumn(I);
        Text += (I == 0 ? "" : ";") + Column.FieldName;
        // The schema side has no such word, so a descending column in a built file makes the two
        // texts differ and the comparison fail.
        if (Column.Descending) Text += " desc";
        NoCase = NoCase && Column.CaseInsensitive;
    }
    Text += ")";
    if (Index.Primary) Text += " primary";
    if (Index.Unique) Text += " unique";
    if (NoCase) Text += " nocase";
    return Text;
}

// Must write the words in the same order and with the same separators as the overload above, since
// the results are compared as strings. A primary index over two fields without regard to case
// gives "PK(windowID;ID) primary unique nocase" on both sides.
std::string IndexText(const TSchemaIndex& Index) {
    std::string Text = Index.Name + "(";
    for (std::size_t I = 0; I < Index.Fields.size(); ++I) {
        Text += (I == 0 ? "" : ";") + Index.Fields[I];
    }
    Text += ")";
    if (Index.Primary) Text += " primary";
    if (Index.Unique) Text += " unique";
    if (Index.CaseInsensitive) Text += " nocase";
    return Text;
}

// A field as text: "name TYPE size".
std::string FieldText(const std::string& Name, uint8_t Type, int32_t Size) {
    // A size of 0 is left out: "Zeit DATETIME", but "KndNr STRING 20".
    return Name + " " + SchemaTypeName(Type) + (Size > 0 ? " " + std::to_string(Size) : "");
}

// Both lists keep the order of declaration, so two equal shapes also agree in field numbers and
// index order.
struct TTableShape {
    std::vector<std::string> Fields;
    std::vector<std::string> Indexes;
};

// The table is open just for the duration of the call; TOpenTable closes it on return.
TTableShape ShapeOf(TVDBLocalSession& Session, const std::string& Table) {
    TOpenTable Open(Session, Table);
    TTableShape Shape;
    for (int32_t I = 0; I < Open.Cursor.TableFieldDefs.GetCount(); ++I) {
        const TVDBFieldDef& Field = Open.Cursor.TableFieldDefs.GetFieldDef(I);
        Shape.Fields.push_back(FieldText(Field.Name, Field.AdvancedType, Field.Size));
    }
    for (int32_t I = 0; I < Open.Cursor.IndexDefs.GetCount(); ++I) {
        Shape.Indexes.push_back(IndexText(Open.Cursor.IndexDefs.GetIndexDef(I)));
    }
    return Shape;
}

TTableShape ShapeOf(const TSchemaTable& Table) {
    TTableShape Shape;
    for (const TSchemaField& Field : Table.Fields) {
        Shape.Fields.push_back(FieldText(Field.Name, Field.AdvancedType, Field.Size));
    }
    for (const TSchemaIndex& Index : Table.Indexes) Shape.Indexes.push_back(IndexText(Index));
    return Shape;
}

// A set, so the order in which the session lists its tables does not matter to the comparisons.
std::set<std::string> TableNames(TVDBLocalSession& Session) {
    std::vector<std::string> List;
    Session.GetTableNames(List);
    return std::set<std::string>(List.begin(), List.end());
}

class DeliveredDatabasesTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        RunDir = EnvOrEmpty("VOSTRAL_RUN_DIR");
        ASSERT_FALSE(RunDir.empty());
        StartSessionLayer();
    }
    void TearDown() override {
        // The order counts: the sessions go first, then the session layer they were opened under,
        // and last the folder with the copies they had open.
        Sessions.clear();
        StopSessionLayer();
        TScratchFolderTest::TearDown();
    }

    // A copy of a delivered file, so the tests never change the program's.
    std::string CopyOf(const std::string& Name) {
        // Keeps the file name alone, so "Daten/Vostral23.vdb" becomes "Vostral23.vdb" directly in
        // the scratch folder, with no subfolder to create. A second copy of the same file
        // overwrites the first.
        const std::string Copy = PathOf(std::filesystem::path(Name).filename().string());
        std::filesystem::copy_file(RunDir + "/" + Name, Copy,
                                   std::filesystem::copy_options::overwrite_existing);
        return Copy;
    }
    // The returned reference stays good while further sessions are added, because the vector holds
    // pointers and not the sessions themselves. It ends with TearDown.
    TVDBLocalSession& Connect(const std::string& Path, bool MultiUser = false) {
        Sessions.push_back(std::make_unique<TVDBLocalSession>());
        TVDBLocalSession& Session = *Sessions.back();
        // The new session is already counted, so the names run Delivered1, Delivered2 and so on,
        // and two sessions of a test do not share one.
        Session.DatabaseName = "Delivered" + std::to_string(Sessions.size());
        Session.DatabaseFileName = Path;
        Session.MultiUser = MultiUser;
        Session.SetConnected(true);
        return Session;
    }
    static TDatabaseSchema Schema(const std::string& Name) {
        TDatabaseSchema Result;
        const auto Fault =
            LoadSchemaFile(EnvOrEmpty("VOSTRAL_SOURCE_DIR") + "/data/db/" + Name, Result);
        // EXPECT and not ASSERT, as ASSERT cannot be used in a function that returns a value;
        // after a fault the caller gets an empty schema. The message is evaluated on failure
        // alone, so an empty Fault is not dereferenced.
        EXPECT_FALSE(Fault) << *Fault;
        return Result;
    }

    std::string RunDir;
    std::vector<std::unique_ptr<TVDBLocalSession>> Sessions;
};

TEST_F(DeliveredDatabasesTest, BothFilesLieInTheProgramFolder) {
    EXPECT_TRUE(std::filesystem::is_regular_file(RunDir + "/Daten/Vostral23.vdb"));
    EXPECT_TRUE(std::filesystem::is_regular_file(RunDir + "/QL730Lang.vdb"));
    // The build leaves nothing half-made behind.
    EXPECT_FALSE(std::filesystem::exists(RunDir + "/Daten/Vostral23.vdb.build"));
    EXPECT_FALSE(std::filesystem::exists(RunDir + "/QL730Lang.vdb.build"));
}

// Indexes holds texts in the form of IndexText, in the table's own order. A text without a suffix,
// such as "DateTime(Zeit)", also states that the index is neither unique nor case-insensitive.
struct TExpectedTable {
    const char* Table;
    std::size_t FieldCount;
    std::vector<std::string> Indexes;
};

TEST_F(DeliveredDatabasesTest, TheMainDatabaseHoldsExactlyItsTablesAndIndexes) {
    const TExpectedTable Expected[] = {
        {"Anlagen", 19, {"Kndnr(KndNr)"}},
        {"messung", 13, {"DateTime(Zeit)", "KndNrZeit(KndNr;Zeit)"}},
        {"archiv", 13, {"DateTime(Zeit)", "KndNrZeit(KndNr;Zeit)"}},
        {"messwert", 7, {"MasterNr(MasterID;Nr)"}},
        {"Id", 2, {"Name(Name)"}},
        {"Hcheck", 56, {"PK(id) primary unique"}},
    };
    TVDBLocalSession& Session = Connect(CopyOf("Daten/Vostral23.vdb"));
    std::set<std::string> Names;
    for (const TExpectedTable& Table : Expected) Names.insert(Table.Table);
    // Equality works both ways: a table too many fails just as a missing one does. Letter case
    // counts as well.
    EXPECT_EQ(TableNames(Session), Names);
    for (const TExpectedTable& Table : Expected) {
        const TTableShape Shape = ShapeOf(Session, Table.Table);
        EXPECT_EQ(Shape.Fields.size(), Table.FieldCount) << Table.Table;
        EXPECT_EQ(Shape.Indexes, Table.Indexes) << Table.Table;
    }
}

// FieldNo is the position counted from 0, so a field inserted further up in the schema shifts the
// numbers of those after it.
struct TExpectedField {
    const char* Table;
    int32_t FieldNo;
    const char* Field;  // "name TYPE size"
};

// One field of every kind the tables use, as the program reads it.
TEST_F(DeliveredDatabasesTest, FieldsHaveTheEngineTypesOfTheirKinds) {
    const TExpectedField Expected[] = {
        {"Anlagen", 0, "KndNr STRING 20"},
        {"Anlagen", 14, "AnlagenArt STRING 120"},
        {"Anlagen", 15, "LetzteMessung DATETIME"},
        {"Anlagen", 16, "NaechsteMessung DATE"},
        {"Anlagen", 17, "Notizen MEMO"},
        {"Anlagen", 18, "Mark LOGICAL"},
        {"messung", 0, "Typ SMALLINT"},
        {"messung", 2, "ID INTEGER"},
        {"messung", 3, "Zeit DATETIME"},
        {"messung", 12, "Messnr STRING 20"},
        {"archiv", 12, "MessNr STRING 20"},
        {"messwert", 0, "MasterID INTEGER"},
        {"messwert", 6, "Dez SMALLINT"},
        {"Id", 1, "Wert STRING 30"},
        {"Hcheck", 0, "id INTEGER"},
        {"Hcheck", 14, "gebgeschosshoehe FLOAT"},
        {"Hcheck", 30, "empfehlung MEMO"},
        {"Hcheck", 55, "zregelung LOGICAL"},
    };
    TVDBLocalSession& Session = Connect(CopyOf("Daten/Vostral23.vdb"));
    std::map<std::string, TTableShape> Shapes;
    for (const TExpectedField& Field : Expected) {
        // ShapeOf opens the table, so its result is kept and the several entries for one table
        // share it.
        if (!Shapes.count(Field.Table)) Shapes[Field.Table] = ShapeOf(Session, Field.Table);
        const std::vector<std::string>& Fields = Shapes[Field.Table].Fields;
        // Stops the test before the next line could index past the end of a table that has too few
        // fields.
        ASSERT_LT(static_cast<std::size_t>(Field.FieldNo), Fields.size()) << Field.Table;
        EXPECT_EQ(Fields[static_cast<std::size_t>(Field.FieldNo)], Field.Field) << Field.Table;
    }
    // The archive takes its rows field by field from the measurements.
    std::vector<std::string> Archive = Shapes["archiv"].Fields;
    // The loop above has filled both shapes because Expected names both tables. Without such an
    // entry the map would hand out an empty list, and position 12 below would not exist.
    std::vector<std::string> Current = Shapes["messung"].Fields;
    // Field 12 is spelt Messnr in one table and MessNr in the other. It is blanked on both sides
    // so that the rest can be compared to the letter; the list above checks its two spellings.
    Archive[12] = Current[12] = "";
    EXPECT_EQ(Archive, Current);
}

TEST_F(DeliveredDatabasesTest, EachBuiltFileIsItsSchemaExactly) {
    for (const auto& [File, SchemaName] : {std::pair{"Daten/Vostral23.vdb", "Vostral23.schema"},
                                           std::pair{"QL730Lang.vdb", "QL730Lang.schema"}}) {
        const TDatabaseSchema Expected = Schema(SchemaName);
        TVDBLocalSession& Session = Connect(CopyOf(File));
        // The number of tables is enough here: the loop opens each declared table by name, so with
        // equal counts there is no room for an extra one.
        EXPECT_EQ(TableNames(Session).size(), Expected.Tables.size()) << File;
        for (const TSchemaTable& Table : Expected.Tables) {
            const TTableShape Built = ShapeOf(Session, Table.Name);
            const TTableShape Want = ShapeOf(Table);
            EXPECT_EQ(Built.Fields, Want.Fields) << File << " " << Table.Name;
            EXPECT_EQ(Built.Indexes, Want.Indexes) << File << " " << Table.Name;
        }
    }
}

TEST_F(DeliveredDatabasesTest, TheLanguageTableHoldsExactlyTheTextSourceRecords) {
    TVDBLocalSession& Session = Connect(CopyOf("QL730Lang.vdb"));
    EXPECT_EQ(TableNames(Session), std::set<std::string>{"Component"});
    const TTableShape Shape = ShapeOf(Session, "Component");
    EXPECT_EQ(Shape.Fields,
              (std::vector<std::string>{"windowID STRING 60", "ID STRING 120", "DE STRING 120",
                                        "EN STRING 120", "IT STRING 120", "SP STRING 120"}));
    EXPECT_EQ(Shape.Indexes, std::vector<std::string>{"PK(windowID;ID) primary unique nocase"});

    TLangTable Texts;
    const auto Fault =
        LoadLangTsvFile(EnvOrEmpty("VOSTRAL_SOURCE_DIR") + "/data/lang/QL730Lang.tsv", Texts);
    ASSERT_FALSE(Fault) << *Fault;
    TOpenTable Component(Session, "Component");
    const auto Rows = Component.Rows();
    ASSERT_EQ(Rows.size(), Texts.Size());
    // Equal counts alone would let one text appear twice and another be absent. Finding each row
    // in the source and meeting no key a second time makes the match one to one.
    std::set<std::pair<std::string, std::string>> Seen;
    for (const std::vector<std::string>& Row : Rows) {
        const TLangRecord* Record = Texts.FindKey(Row[0], Row[1]);
        ASSERT_NE(Record, nullptr) << Row[0] << " " << Row[1];
        EXPECT_EQ(Row, (std::vector<std::string>{Record->windowID, Record->ID, Record->DE,
                                                 Record->EN, Record->IT, Record->SP}));
        EXPECT_TRUE(Seen.insert({Row[0], Row[1]}).second) << Row[0] << " " << Row[1];
    }
}

// The key does not tell case apart: a second record whose key differs only
// in case is refused, and the table keeps what it had.
TEST_F(DeliveredDatabasesTest, TheLanguageKeyRefusesAKeyDifferingOnlyInCase) {
    TVDBLocalSession& Session = Connect(CopyOf("QL730Lang.vdb"));
    TOpenTable Component(Session, "Component");
    const std::size_t Before = Component.Rows().size();
    // In an empty table there would be no key to collide with, and the refusal below would prove
    // nothing.
    ASSERT_GT(Before, 0u);
    EXPECT_NE(Component.Insert({"GLB", "BUTTON1\\CAPTION", "x"}), 0);
    // The counterpart to the refusal: the same three fields filled, but a key that is new in more
    // than case. That it goes in shows that the key was the reason above, not the fields left
    // unset.
    EXPECT_EQ(Component.Insert({"Glb", "Button1\\CAPTION2", "x"}), 0);
    EXPECT_EQ(Component.Rows().size(), Before + 1);
}

struct TIndexUse {
    const char* File;
    const char* Table;
    const char* IndexFieldNames;  // empty: IndexName instead
    const char* IndexName;        // the index that serves them
};

// The windows' tables order by field lists or index names; each must find
// its index, or the table refuses to open.
TEST_F(DeliveredDatabasesTest, TheWindowsIndexSettingsFindTheirIndexes) {
    const TIndexUse Uses[] = {
        {"Daten/Vostral23.vdb", "Anlagen", "", "Kndnr"},
        {"Daten/Vostral23.vdb", "Anlagen", "KndNr", "Kndnr"},
        {"Daten/Vostral23.vdb", "messung", "Zeit", "DateTime"},
        {"Daten/Vostral23.vdb", "messung", "KndNr;Zeit", "KndNrZeit"},
        {"Daten/Vostral23.vdb", "archiv", "Zeit", "DateTime"},
        {"Daten/Vostral23.vdb", "archiv", "KndNr;Zeit", "KndNrZeit"},
        {"Daten/Vostral23.vdb", "messwert", "MasterID;Nr", "MasterNr"},
        {"Daten/Vostral23.vdb", "Id", "Name", "Name"},
        {"Daten/Vostral23.vdb", "Hcheck", "id", "PK"},
        {"QL730Lang.vdb", "Component", "windowID;ID", "PK"},
    };
    // One database component per file, kept for the whole loop, so that several uses share a
    // connection and the file is copied once.
    std::map<std::string, std::unique_ptr<TVDBDatabase>> Databases;
    for (const TIndexUse& Use : Uses) {
        SCOPED_TRACE(std::string(Use.Table) + " " + Use.IndexFieldNames);
        auto& Db = Databases[Use.File];
        if (!Db) {
            Db = std::make_unique<TVDBDatabase>();
            // The map entry exists by now and is counted, so the first file gets Delivered1 and
            // the second Delivered2.
            Db->SetDatabaseName(std::string("Delivered") + std::to_string(Databases.size()));
            Db->SetDatabaseFileName(CopyOf(Use.File));
        }
        TVDBTable Table;
        // The table is tied to its database by name, not by pointer, so the name has to be set
        // before Open.
        Table.SetDatabaseName(Db->GetDatabaseName());
        Table.SetTableName(Use.Table);
        if (*Use.IndexFieldNames != '\0') {
            Table.SetIndexFieldNames(Use.IndexFieldNames);
        } else {
            Table.SetIndexName(Use.IndexName);
        }
        ASSERT_NO_THROW(Table.Open());
        // The cursor reports the index it settled on: the field list "KndNr;Zeit" has to lead to
        // KndNrZeit, not merely to some index that lets the table open.
        EXPECT_EQ(Table.GetCursor()->IndexName, Use.IndexName);
        if (std::string(Use.Table) == "Component") {
            // A text is found whatever the case of its key.
            ASSERT_TRUE(Table.FindKey({TVariant("glb"), TVariant("BUTTON1\\caption")}));
            EXPECT_EQ(Table.FieldByName("DE")->AsString(), "Clear");
        }
        Table.Close();
    }
}

// The program holds the main database multi-user, as its global object
// opens it; a second process opens the same file meanwhile, sees the first
// one's record and adds its own, which the first then sees.
TEST_F(DeliveredDatabasesTest, ASecondProcessSharesTheMainDatabase) {
    const std::string Path = CopyOf("Daten/Vostral23.vdb");
    // Both processes open the file through this function, so they agree on the sharing settings.
    // These are set before Open, and the child runs it on its own copy of Path.
    auto Open = [&Path]() {
        auto Db = std::make_unique<TVDBDatabase>();
        Db->SetName("VdbVostral");
        Db->SetDatabaseName("QLVDB");
        Db->MultiUser = true;
        Db->HandleShared = true;
        Db->Exclusive = false;
        Db->MaxConnections = 500;
        Db->SetSessionName("Default");
        Db->SetDatabaseFileName(Path);
        Db->Open();
        return Db;
    };
    // Go carries the parent's signal to the child, Back the child's result to the parent. The
    // course is fixed by them: the parent inserts TID and signals, the child checks and inserts
    // MID and answers, the parent reads again.
    int Go[2], Back[2];
    ASSERT_EQ(pipe(Go), 0);
    ASSERT_EQ(pipe(Back), 0);
    // The child is made before this process opens anything, so it starts
    // with no engine object of the file.
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        char Byte = 0;
        // Blocks until the parent's record is in; without this wait the child could count the rows
        // too early.
        if (read(Go[0], &Byte, 1) != 1) _exit(10);
        // Tells the parent which step failed: 11 the number of tables, 12 the number of records,
        // 13 the insert, 14 an exception. 10 and 15 stand for the pipes.
        int Code = 0;
        try {
            auto Db = Open();
            std::vector<std::string> Names;
            Db->GetTableNames(Names);
            TOpenTable Counters(*Db->GetHandle(), "Id");
            if (Names.size() != 6)
                Code = 11;
            else if (Counters.Rows().size() != 1)
                Code = 12;
            else if (Counters.Insert({"MID", "7"}) != 0)
                Code = 13;
        } catch (...) {
            Code = 14;
        }
        // The table and the database were closed when the try block ended, so the parent hears of
        // the result after the child has let go of the file.
        Byte = static_cast<char>(Code);
        if (write(Back[1], &Byte, 1) != 1) _exit(15);
        // _exit ends the child on the spot, without exit handlers and without returning into the
        // test runner, which would otherwise carry on with the tests in two processes.
        _exit(Code);
    }
    auto Db = Open();
    ASSERT_TRUE(Db->GetConnected());
    ASSERT_TRUE(Db->GetHandle()->MultiUser);
    {
        TOpenTable Counters(*Db->GetHandle(), "Id");
        // Id is delivered without records, so this is the single one the child expects to count.
        ASSERT_EQ(Counters.Insert({"TID", "3"}), 0);
        char Byte = 'G';
        ASSERT_EQ(write(Go[1], &Byte, 1), 1);
        ASSERT_EQ(read(Back[0], &Byte, 1), 1);
        EXPECT_EQ(Byte, 0);
        int Status = -1;
        ASSERT_EQ(waitpid(Child, &Status, 0), Child);
        // WIFEXITED comes first because a child ended by a signal has no exit code to read.
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
        // Read through the cursor that was open before the child wrote, so the new record has to
        // become visible without reopening the table.
        const auto Rows = Counters.Rows();
        ASSERT_EQ(Rows.size(), 2u);
        EXPECT_EQ(Rows[1], (std::vector<std::string>{"MID", "7"}));
    }
    for (int Fd : {Go[0], Go[1], Back[0], Back[1]}) close(Fd);
}

}  // namespace
