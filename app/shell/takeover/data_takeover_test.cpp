// The takeover of a previous version's data: a fixture old database written
// by our engine beside a copy of the built main database.
#include "app/shell/takeover/data_takeover.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/base/testing/message_box_recorder.h"
#include "app/instrument/testing/main_database_copy.h"
#include "app/lang/lang_texts.h"
#include "app/lang/lang_tsv.h"
#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/dataset/field.h"
#include "platform/dataset/field_defs.h"

namespace {

namespace fs = std::filesystem;

// Records what the takeover shows; cancels at the given progress position.
class TRecordingView : public TTakeoverView {
public:
    // Besides the title, notes that the window is open, so that a test can tell whether each way
    // out of the takeover closes it again.
    void ProgressStart(const std::string& Title) override {
        Titles.push_back(Title);
        ProgressOpen = true;
    }
    void ProgressInfo(const std::string& Text) override { Infos.push_back(Text); }
    void ProgressMax(int Value) override { Maxima.push_back(Value); }
    void ProgressPosition(int Value) override { Position = Value; }
    // With CancelAt at 0 nothing is ever cancelled. The takeover sets the position before it asks,
    // so a value of 2 stops at the second row of the first table that has two.
    bool ProgressCancelled() override { return CancelAt > 0 && Position >= CancelAt; }
    void ProgressClose() override { ProgressOpen = false; }
    void LogClear() override { Log.clear(); }
    void LogAdd(const std::string& Line) override { Log.push_back(Line); }
    // Counts only when there are lines, as the program's own view opens its log only when it holds
    // some.
    void ShowLog() override {
        if (!Log.empty()) ++LogShown;
    }

    std::vector<std::string> Titles, Infos, Log;
    std::vector<int> Maxima;
    int Position = 0;
    int CancelAt = 0;
    bool ProgressOpen = false;
    // How often a log with content was shown: 1 after a completed copy, 0 after a refused, failed
    // or cancelled one.
    int LogShown = 0;
};

// One column of a fixture table. Size matters for the text fields; the number fields leave it at
// 0.
struct TFixtureField {
    std::string Name;
    TFieldType Type;
    int Size = 0;
};
// One table of the old database. Each row gives its values in the order of Fields, since they are
// written by position and not by name.
struct TFixtureTable {
    std::string Name;
    std::vector<TFixtureField> Fields;
    std::vector<std::vector<std::string>> Rows;  // values as text, "" = none
};

// Spelled out again instead of shared with the takeover, so that a changed question makes the test
// fail. The literal is split so that "be" is not read as part of the hex escape.
const std::string kQuestion = "Messdaten aus Vorg\xE4ngerversion \xFC" "bernehmen ?";

// The previous version's tables: Anlagen with fewer fields and one the
// current version dropped, two measurements with their values, an empty
// counter table, and a table the current version no longer has. It lacks
// archiv and Hcheck.
std::vector<TFixtureTable> OldTables() {
    // The order counts: the language test reaches messwert as element 2. Its three rows are the
    // largest row count here, which the progress maximum is checked against.
    return {
        {"Anlagen",
         {{"KndNr", ftString, 20}, {"AName", ftString, 40}, {"Altfeld", ftString, 10}},
         {{"100", "Anna Heiz", "x"}, {"200", "Bert Bau", "y"}}},
        {"messung",
         {{"Typ", ftSmallint}, {"ID", ftInteger}, {"Bezeichnung", ftString, 30}},
         {{"1", "7", "Abgas"}, {"2", "8", "Dichtheit"}}},
        {"messwert",
         {{"MasterID", ftInteger}, {"Nr", ftSmallint}, {"Wert", ftString, 20}},
         {{"7", "1", "12,5"}, {"7", "2", "0,3"}, {"8", "1", "980"}}},
        {"Id", {{"Name", ftString, 20}, {"Wert", ftString, 30}}, {}},
        {"Verworfen", {{"X", ftString, 10}}, {{"weg"}}},
    };
}

// Gives every test a scratch folder with its own copy of the main database, the takeover's four
// components wired to it, a message box recorder and a recording view. A test writes the old
// database it needs, runs the takeover and then reads the main tables back.
class DataTakeover : public ::testing::Test {
protected:
    void SetUp() override {
        std::string MainFile;
        Current = CopyMainDatabase(Dir, "QLVDB", MainFile);
        ASSERT_NE(Current, nullptr) << "the built main database is missing";
        // As the program's components: shared, multi-user.
        Current->MultiUser = true;
        Current->HandleShared = true;
        Previous = std::make_unique<TVDBDatabase>();
        Previous->SetName("VdbVostralAlt");
        // Tables find their database by this name: TableAlt uses "QLVDBAlt" and so reads from
        // Previous, while Table uses "QLVDB" and works on Current.
        Previous->SetDatabaseName("QLVDBAlt");
        Previous->SetSessionName("Default");
        Previous->MultiUser = true;
        Previous->HandleShared = true;
        Table = std::make_unique<TVDBTable>();
        Table->SetDatabaseName("QLVDB");
        Table->SetExclusive(true);
        TableAlt = std::make_unique<TVDBTable>();
        TableAlt->SetDatabaseName("QLVDBAlt");
        // The closing slash is needed because Path() only appends the file name.
        Databases.DataDir = Dir.path().toStdString() + "/";
        Databases.Current = Current.get();
        Databases.Previous = Previous.get();
        Databases.Table = Table.get();
        Databases.TableAlt = TableAlt.get();
        // Questions are answered with yes unless a test sets this to false.
        Boxes.DefaultAnswer = true;
        // The current database's own rows before the takeover.
        AddRows("Anlagen", {"KndNr", "AName", "AOrt"}, {{"900", "Neu", "Linz"}});
        // The old database has no Hcheck, so this row must outlive every takeover.
        AddRows("Hcheck", {"id", "adr1name1"}, {{"5", "Bleibt"}});
        // The old Id table exists but is empty, so a complete copy must remove this row.
        AddRows("Id", {"Name", "Wert"}, {{"MessungID", "42"}});
    }
    void TearDown() override {
        // Tables are freed before the databases they work on. The pointers in Databases are stale
        // from here on.
        Table.reset();
        TableAlt.reset();
        // Current is null when SetUp stopped at its assertion, and TearDown still runs then.
        if (Current) Current->Close();
        Previous.reset();
        Current.reset();
    }

    std::string Path(const std::string& Name) const { return Databases.DataDir + Name; }

    // Writes an old database file with our engine.
    void WriteOldDatabase(const std::string& FileName, const std::vector<TFixtureTable>& Tables) {
        // A separate component under its own name, so the fixture file is written without touching
        // Previous, which the takeover must set up itself.
        TVDBDatabase Old;
        Old.SetName("OldFixture");
        Old.SetDatabaseName("OldFixture");
        Old.SetSessionName("Default");
        Old.SetDatabaseFileName(Path(FileName));
        Old.CreateDatabase();
        for (const TFixtureTable& Fixture : Tables) {
            TVDBTable T;
            T.SetDatabaseName("OldFixture");
            T.SetTableName(Fixture.Name);
            // The field definitions have to be complete before CreateTable, which builds the table
            // from them.
            for (const TFixtureField& F : Fixture.Fields) T.FieldDefs().Add(F.Name, F.Type, F.Size);
            T.CreateTable();
            T.Open();
            for (const auto& Row : Fixture.Rows) {
                T.Append();
                for (std::size_t I = 0; I < Row.size(); ++I) {
                    // An empty text leaves the field unset instead of storing an empty value.
                    if (!Row[I].empty()) T.Fields()[static_cast<int>(I)]->SetAsString(Row[I]);
                }
                T.Post();
            }
            T.Close();
        }
        // Closed here so that the takeover finds a finished file that nobody holds open.
        Old.Close();
    }

    // Adds rows to the main database by field name. Each row needs at least as many values as
    // there are Fields; fields not named stay unset.
    void AddRows(const std::string& TableName, const std::vector<std::string>& Fields,
                 const std::vector<std::vector<std::string>>& Rows) {
        TVDBTable T;
        T.SetDatabaseName("QLVDB");
        T.SetTableName(TableName);
        T.Open();
        for (const auto& Row : Rows) {
            T.Append();
            for (std::size_t I = 0; I < Fields.size(); ++I) T.FieldByName(Fields[I])->SetAsString(Row[I]);
            T.Post();
        }
        // The takeover opens its Table exclusively, so no other handle may stay open on it.
        T.Close();
    }

    // "a|b|c" of the given fields of every row of a current table, sorted.
    std::vector<std::string> Rows(const std::string& TableName,
                                  const std::vector<std::string>& Fields) {
        // Reads through a table component of its own, so the result shows what is stored and not
        // the state of the takeover's Table.
        TVDBTable T;
        T.SetDatabaseName("QLVDB");
        T.SetTableName(TableName);
        T.Open();
        std::vector<std::string> Result;
        for (T.First(); !T.Eof(); T.Next()) {
            std::string Row;
            // The values 100, Anna Heiz and an empty AOrt give "100|Anna Heiz|"; the closing bar
            // shows that the last field is empty.
            for (const std::string& F : Fields) Row += (Row.empty() ? "" : "|") + T.FieldByName(F)->AsString();
            Result.push_back(Row);
        }
        T.Close();
        // Sorting makes the comparison independent of the order in which the engine returns the
        // rows.
        std::sort(Result.begin(), Result.end());
        return Result;
    }

    bool Exists(const std::string& Name) const { return fs::exists(Path(Name)); }

    // The state every failed or cancelled takeover must leave.
    void ExpectNothingChanged() {
        // Expects the old file under exactly this name, so only tests that wrote Vostral22.vdb can
        // use this check.
        EXPECT_TRUE(Exists("Vostral22.vdb"));
        EXPECT_FALSE(Exists("Vostral22.bak"));
        EXPECT_EQ(Rows("Anlagen", {"KndNr", "AName", "AOrt"}),
                  (std::vector<std::string>{"900|Neu|Linz"}));
        EXPECT_EQ(Rows("Id", {"Name", "Wert"}), (std::vector<std::string>{"MessungID|42"}));
        // The copied main database starts without measurements, so any row here would be left over
        // from the copy.
        EXPECT_TRUE(Rows("messung", {"ID"}).empty());
        EXPECT_TRUE(Rows("messwert", {"MasterID"}).empty());
        // The table lines are held back until the commit, so a takeover that did not get there
        // logs nothing at all.
        EXPECT_TRUE(View.Log.empty());
        EXPECT_EQ(View.LogShown, 0);
        EXPECT_FALSE(View.ProgressOpen);
        // An old database still connected would keep its file in use after the takeover.
        EXPECT_FALSE(Previous->GetConnected());
    }

    // Declared first and so destroyed last: the folder is deleted after everything that may hold
    // files in it.
    QTemporaryDir Dir;
    TMessageBoxRecorder Boxes;
    std::unique_ptr<TVDBDatabase> Current, Previous;
    std::unique_ptr<TVDBTable> Table, TableAlt;
    TTakeoverDatabases Databases;
    TRecordingView View;
};

TEST(DataTakeoverLine, PadsTheNameAndRightAlignsTheCount) {
    // "messwert" has 8 letters, so 32 blanks fill the 40 columns. The 6 blanks before 12 are the
    // two separating ones and four from the six-wide count.
    EXPECT_EQ(TakeoverTableLine("messwert", 12),
              "Tabelle messwert" + std::string(32, ' ') + "      12 Datens\xE4tze");
    // Cut to 40 characters, and a count wider than six is never cut.
    EXPECT_EQ(TakeoverTableLine(std::string(45, 'T'), 1234567),
              "Tabelle " + std::string(40, 'T') + "  1234567 Datens\xE4tze");
}

// With no old file the takeover ends before the question and before the progress window is
// started.
TEST_F(DataTakeover, WithoutAnOldFileNothingIsAsked) {
    EXPECT_EQ(TakeOverPreviousData(Databases, View), TTakeoverResult::NothingFound);
    EXPECT_TRUE(Boxes.Boxes.empty());
    EXPECT_TRUE(View.Titles.empty());
}

TEST_F(DataTakeover, AnsweringNoKeepsTheFileForTheNextStart) {
    WriteOldDatabase("Vostral22.vdb", OldTables());
    Boxes.DefaultAnswer = false;
    EXPECT_EQ(TakeOverPreviousData(Databases, View), TTakeoverResult::Declined);
    // One box is the question alone: a refusal is not reported as an error.
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    EXPECT_EQ(Boxes.Boxes[0].Kind, TMessageBoxKind::Question);
    EXPECT_EQ(Boxes.Boxes[0].Message, kQuestion);
    ExpectNothingChanged();
}

// The complete run, checked from every side: the rows, the log, the progress calls, the files on
// disk, the closed old database and a second start that finds nothing.
TEST_F(DataTakeover, CopiesEveryCommonTableByFieldNameAndRenamesTheOldFile) {
    WriteOldDatabase("Vostral22.vdb", OldTables());
    EXPECT_EQ(TakeOverPreviousData(Databases, View), TTakeoverResult::Done);

    // Replaced by the old rows; a field only the old table had is dropped,
    // one the old table lacks stays empty.
    EXPECT_EQ(Rows("Anlagen", {"KndNr", "AName", "AOrt"}),
              (std::vector<std::string>{"100|Anna Heiz|", "200|Bert Bau|"}));
    EXPECT_EQ(Rows("messung", {"Typ", "ID", "Bezeichnung", "SerNr"}),
              (std::vector<std::string>{"1|7|Abgas|", "2|8|Dichtheit|"}));
    EXPECT_EQ(Rows("messwert", {"MasterID", "Nr", "Wert"}),
              (std::vector<std::string>{"7|1|12,5", "7|2|0,3", "8|1|980"}));
    // Empty in the old database: empty now, with a line of 0 records.
    EXPECT_TRUE(Rows("Id", {"Name"}).empty());
    // Missing in the old database: kept as it was, no line.
    EXPECT_EQ(Rows("Hcheck", {"id", "adr1name1"}), (std::vector<std::string>{"5|Bleibt"}));

    std::vector<std::string> Log = View.Log;
    // An assertion and not an expectation, because back() on an empty vector is undefined.
    ASSERT_FALSE(Log.empty());
    EXPECT_EQ(Log.back(), "Datenbank Vostral22.vdb ist in Vostral22.bak umbenannt worden");
    Log.pop_back();
    // The engine decides the order of the tables, so only the renaming line has a fixed place, the
    // last one; the others are compared sorted.
    std::sort(Log.begin(), Log.end());
    // Four lines for five old tables: Verworfen has no counterpart in the main database and is
    // never copied.
    std::vector<std::string> Expected = {
        TakeoverTableLine("Anlagen", 2), TakeoverTableLine("messung", 2),
        TakeoverTableLine("messwert", 3), TakeoverTableLine("Id", 0)};
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(Log, Expected);
    EXPECT_EQ(View.LogShown, 1);
    EXPECT_EQ(View.Titles, (std::vector<std::string>{"Daten\xFC" "bernahme"}));
    EXPECT_FALSE(View.ProgressOpen);
    EXPECT_NE(std::find(View.Infos.begin(), View.Infos.end(), "Tabelle messwert"), View.Infos.end());
    // The 3 is the row count of messwert, which the takeover passes on as the maximum.
    EXPECT_NE(std::find(View.Maxima.begin(), View.Maxima.end(), 3), View.Maxima.end());

    EXPECT_FALSE(Exists("Vostral22.vdb"));
    EXPECT_TRUE(Exists("Vostral22.bak"));
    EXPECT_FALSE(Previous->GetConnected());
    ASSERT_EQ(Boxes.Boxes.size(), 1u);  // only the question

    // The next start finds nothing to take over.
    View = TRecordingView();
    EXPECT_EQ(TakeOverPreviousData(Databases, View), TTakeoverResult::NothingFound);
}

// Two old files at once, told apart by their single Id row: only the file whose name comes first
// in the list may arrive in the main database.
TEST_F(DataTakeover, OnlyTheFirstOldFileIsTakenAndAnOldBakIsReplaced) {
    WriteOldDatabase("Vostral11.vdb", {{"Id", {{"Name", ftString, 20}, {"Wert", ftString, 30}},
                                        {{"Aus11", "1"}}}});
    WriteOldDatabase("Vostral22.vdb", {{"Id", {{"Name", ftString, 20}, {"Wert", ftString, 30}},
                                        {{"Aus22", "2"}}}});
    // The temporary stream is destroyed at the end of this statement, so the five bytes are on
    // disk before the takeover looks for the file.
    std::ofstream(Path("Vostral11.bak")) << "stale";
    EXPECT_EQ(TakeOverPreviousData(Databases, View), TTakeoverResult::Done);
    EXPECT_EQ(Rows("Id", {"Name", "Wert"}), (std::vector<std::string>{"Aus11|1"}));
    EXPECT_FALSE(Exists("Vostral11.vdb"));
    // The second file is neither read nor renamed, so a later start would still offer it.
    EXPECT_TRUE(Exists("Vostral22.vdb"));
    EXPECT_FALSE(Exists("Vostral22.bak"));
    ASSERT_TRUE(Exists("Vostral11.bak"));
    EXPECT_GT(fs::file_size(Path("Vostral11.bak")), 5u);  // the database, not the stale file
}

// A text that does not convert to the field's type fails the copy half-way:
// the tables copied before it and the one it broke in are as they were.
TEST_F(DataTakeover, AFailedCopyChangesNothingAndKeepsTheOldFile) {
    std::vector<TFixtureTable> Tables = OldTables();
    for (TFixtureTable& T : Tables) {
        if (T.Name != "messwert") continue;
        // As a text field Nr can hold "keine Zahl" in the old database; the current field cannot
        // take it.
        T.Fields[1] = {"Nr", ftString, 10};
        // Becomes the fourth row of messwert, so three rows have already been posted when the copy
        // breaks and must be taken back as well.
        T.Rows.push_back({"8", "keine Zahl", "1"});
    }
    WriteOldDatabase("Vostral22.vdb", Tables);
    EXPECT_EQ(TakeOverPreviousData(Databases, View), TTakeoverResult::Failed);
    // The question and then the error; the index 1 below relies on this count.
    ASSERT_EQ(Boxes.Boxes.size(), 2u);
    EXPECT_EQ(Boxes.Boxes[1].Kind, TMessageBoxKind::Error);
    // rfind with position 0 finds the text only at the very start, so this compares the beginning
    // of the message and leaves the rest open.
    EXPECT_EQ(Boxes.Boxes[1].Message.rfind("Daten\xFC" "bernahme abgebrochen", 0), 0u)
        << Boxes.Boxes[1].Message;
    EXPECT_NE(Boxes.Boxes[1].Message.find('\r'), std::string::npos);  // with the error
    ExpectNothingChanged();
    // The next start offers it again.
    Boxes.Boxes.clear();
    // Answering no is enough here: Declined can only come back when the old file was found and the
    // question asked again.
    Boxes.DefaultAnswer = false;
    EXPECT_EQ(TakeOverPreviousData(Databases, View), TTakeoverResult::Declined);
}

TEST_F(DataTakeover, AMainDatabaseThatCannotBeOpenedChangesNothing) {
    WriteOldDatabase("Vostral22.vdb", OldTables());
    // The folder does not exist, so Open raises before the progress window is started and before
    // there is a transaction to roll back.
    Current->SetDatabaseFileName(Path("fehlt/Vostral23.vdb"));
    EXPECT_EQ(TakeOverPreviousData(Databases, View), TTakeoverResult::Failed);
    ASSERT_EQ(Boxes.Boxes.size(), 2u);
    EXPECT_EQ(Boxes.Boxes[1].Kind, TMessageBoxKind::Error);
    // Checked singly instead of with ExpectNothingChanged, whose reading of the tables would need
    // the main database that cannot be opened here.
    EXPECT_TRUE(Exists("Vostral22.vdb"));
    EXPECT_FALSE(Exists("Vostral22.bak"));
    EXPECT_TRUE(View.Log.empty());
    EXPECT_FALSE(View.ProgressOpen);
}

TEST_F(DataTakeover, ACancelTakesEverythingBack) {
    WriteOldDatabase("Vostral22.vdb", OldTables());
    // Stops at the second row of the first table with two or more, when that table has been
    // emptied and one old row posted, so the rollback has both to undo.
    View.CancelAt = 2;
    EXPECT_EQ(TakeOverPreviousData(Databases, View), TTakeoverResult::Cancelled);
    // A cancel also ends in a box saying that nothing was taken over, although the user asked for
    // it.
    ASSERT_EQ(Boxes.Boxes.size(), 2u);
    EXPECT_EQ(Boxes.Boxes[1].Kind, TMessageBoxKind::Error);
    ExpectNothingChanged();
}

TEST_F(DataTakeover, AFailedRenameIsReportedAfterTheCopy) {
    WriteOldDatabase("Vostral22.vdb", OldTables());
    // A folder of the .bak name that holds a file cannot be replaced.
    fs::create_directories(Path("Vostral22.bak/inhalt"));
    EXPECT_EQ(TakeOverPreviousData(Databases, View), TTakeoverResult::RenameFailed);
    // The three rows show that the commit stands: a failed rename does not take the copy back.
    EXPECT_EQ(Rows("messwert", {"MasterID"}).size(), 3u);
    EXPECT_TRUE(Exists("Vostral22.vdb"));
    ASSERT_EQ(Boxes.Boxes.size(), 2u);
    EXPECT_EQ(Boxes.Boxes[1].Kind, TMessageBoxKind::Error);
    // The text ends in the carriage return that separates it from the system's reason, which is
    // not compared because it depends on the platform.
    EXPECT_EQ(Boxes.Boxes[1].Message.rfind("Datenbank Vostral22.vdb kann nicht in Vostral22.bak "
                                           "umbenannt werden:\r",
                                           0),
              0u);
    // The table lines are shown, the renaming line is not.
    EXPECT_EQ(View.Log.size(), 4u);
    EXPECT_EQ(View.LogShown, 1);
}

// The messages the takeover adds read in the interface language: a copy
// that fails and a rename that fails, in English.
TEST_F(DataTakeover, ItsMessagesReadInTheInterfaceLanguage) {
    const char* Source = std::getenv("VOSTRAL_SOURCE_DIR");
    // The language table is read from the source tree, so this test fails when the variable is not
    // set.
    ASSERT_NE(Source, nullptr);
    auto Texts = std::make_shared<TLangTable>();
    ASSERT_EQ(LoadLangTsvFile(std::string(Source) + "/data/lang/QL730Lang.tsv", *Texts),
              std::nullopt);
    // The texts are shared by the whole process, so both the store and the language set here would
    // reach later tests.
    LangTexts().SetStore(Texts);
    LangTexts().LangCode = [] { return std::string("EN"); };
    // Resets the texts in its destructor, which also runs when a failed ASSERT leaves the test
    // early.
    struct TEnglishBack {
        ~TEnglishBack() {
            LangTexts().SetStore(nullptr);
            LangTexts().LangCode = nullptr;
        }
    } Back;

    // A measurement value that is no number fails the copy.
    std::vector<TFixtureTable> Tables = OldTables();
    // Element 2 is messwert; its Nr becomes text so that the value on the next line can be stored.
    Tables[2].Fields[1] = {"Nr", ftString, 10};
    Tables[2].Rows.push_back({"8", "keine Zahl", "1"});
    WriteOldDatabase("Vostral22.vdb", Tables);
    EXPECT_EQ(TakeOverPreviousData(Databases, View), TTakeoverResult::Failed);
    ASSERT_EQ(Boxes.Boxes.size(), 2u);
    EXPECT_EQ(Boxes.Boxes[1].Message.rfind("Data takeover stopped, nothing was taken over.\r", 0),
              0u)
        << Boxes.Boxes[1].Message;

    // The failed first run left its file in place, and it still holds the row that does not
    // convert.
    fs::remove(Path("Vostral22.vdb"));
    // Without the broken row the copy now succeeds, so the run gets as far as the rename.
    WriteOldDatabase("Vostral22.vdb", OldTables());
    fs::create_directories(Path("Vostral22.bak/inhalt"));
    // Starts the count anew, so that the second run's question and error are again boxes 0 and 1.
    Boxes.Boxes.clear();
    EXPECT_EQ(TakeOverPreviousData(Databases, View), TTakeoverResult::RenameFailed);
    ASSERT_EQ(Boxes.Boxes.size(), 2u);
    EXPECT_EQ(Boxes.Boxes[1].Message.rfind("Database Vostral22.vdb cannot be renamed to "
                                           "Vostral22.bak:\r",
                                           0),
              0u)
        << Boxes.Boxes[1].Message;
}

}  // namespace
