// The global object's start-up configuration and SaveSettings, per user level.
#include "app/shell/glb/glb.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/base/testing/message_box_recorder.h"
#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/ini/ini_file.h"
#include "platform/paths/paths.h"

namespace {

// Checks which configuration keys TGlb reads and writes at each user level, which files it names
// for its databases, and how its database and table components are set up. The fixture points
// SetAppDir at a fresh temporary folder, so Vostral.ini and the Daten folder lie there and no test
// sees another's files. Message boxes land in boxes_, where a test can count and read them. Tests
// set UserLevel before LoadSettings or SaveSettings, because both choose their keys by it.
// TearDown resets the folder, since that setting outlives the single test.
class GlbSettings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        appDir_ = dir_.path().toStdString() + "/";
        SetAppDir(appDir_);
    }
    void TearDown() override { SetAppDir(""); }

    void WriteIni(const std::string& text) {
        // Binary mode keeps each \r\n as given. The temporary stream closes at the end of the
        // statement, so the file is complete when the method returns.
        std::ofstream(appDir_ + "Vostral.ini", std::ios::binary) << text;
    }
    std::string ReadIni() {
        std::ifstream in(appDir_ + "Vostral.ini", std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    // Deletes the folder with all its content when the fixture is destroyed.
    QTemporaryDir dir_;
    std::string appDir_;
    TMessageBoxRecorder boxes_;
};

// HFile and TextDbFile are spelled as SaveSettings writes them, while LoadSettings asks for Hfile
// and TextdbFile. The test therefore also needs key names to match regardless of case.
const char* const kFullIni =
    "[Main]\r\nHexFile_RAM=/x/ram.s24\r\nHexFile=/x/fw.s24\r\nHFile=/x/t.h\r\n"
    "TextDbFile=/x/t.vdb\r\n";

TEST_F(GlbSettings, LoadSettingsReadsKeysByUserLevel) {
    struct Case {
        int level;
        const char *ram, *hex, *header, *textDb;
    };
    // Levels 2 and 3 expect the same values: the header path is read from level 4 on, the other
    // three from level 2 on.
    const Case cases[] = {
        {1, "", "", "", ""},
        {2, "/x/ram.s24", "/x/fw.s24", "", "/x/t.vdb"},
        {3, "/x/ram.s24", "/x/fw.s24", "", "/x/t.vdb"},
        {4, "/x/ram.s24", "/x/fw.s24", "/x/t.h", "/x/t.vdb"},
    };
    WriteIni(kFullIni);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        TGlb glb;
        glb.UserLevel = c.level;
        glb.LoadSettings();
        EXPECT_EQ(glb.HexFileRamPath, c.ram);
        EXPECT_EQ(glb.HexFilePath, c.hex);
        EXPECT_EQ(glb.HeaderFilePath, c.header);
        EXPECT_EQ(glb.TextDbFilePath, c.textDb);
        // Empty at level 1, because vdbText gets its file name in the same branch that reads the
        // keys.
        EXPECT_EQ(glb.vdbText->GetDatabaseFileName(), c.textDb);
        EXPECT_EQ(glb.VdbVostral->GetDatabaseFileName(), appDir_ + "Daten/Vostral23.vdb");
    }
    // All passes share one folder, so from the second pass on Daten already exists, which must not
    // raise a box.
    EXPECT_TRUE(boxes_.Boxes.empty());
}

TEST_F(GlbSettings, WithoutIniLevelTwoTakesTheDefaults) {
    TGlb glb;
    glb.UserLevel = 2;
    glb.LoadSettings();
    // With no file to read, ReadString returns the default it was given: the default folder plus
    // the file name.
    EXPECT_EQ(glb.HexFilePath, appDir_ + "default/QL730.s24");
    EXPECT_EQ(glb.HexFileRamPath, appDir_ + "default/ldr512.s24");
    EXPECT_EQ(glb.vdbText->GetDatabaseFileName(), appDir_ + "default/QL730text.vdb");
    // The header path has a default too, but level 2 does not reach the line that would use it.
    EXPECT_TRUE(glb.HeaderFilePath.empty());
}

TEST_F(GlbSettings, TheMainDatabaseIgnoresTheIni) {
    // LoadSettings asks for neither key, not even at level 4, where it reads the most.
    WriteIni("[Main]\r\nDatabase=/elsewhere.vdb\r\nVdbVostral=/elsewhere.vdb\r\n");
    TGlb glb;
    glb.UserLevel = 4;
    glb.LoadSettings();
    EXPECT_EQ(glb.VdbVostral->GetDatabaseFileName(), appDir_ + "Daten/Vostral23.vdb");
}

// The data folder exists once the program has started: the table-file
// dialogs propose it and the main database lives there.
TEST_F(GlbSettings, StartUpCreatesTheDataFolder) {
    TGlb glb;
    glb.UserLevel = 1;
    glb.LoadSettings();
    EXPECT_TRUE(std::filesystem::is_directory(appDir_ + "Daten"));
    EXPECT_TRUE(boxes_.Boxes.empty());
    glb.LoadSettings();  // a second start finds it
    EXPECT_TRUE(boxes_.Boxes.empty());
}

TEST_F(GlbSettings, TheTakeoverIsTheLastStepAfterTheMainDatabaseIsNamed) {
    TGlb glb;
    glb.UserLevel = 1;
    std::string named;
    // The hook copies the name at the moment it is called. If it ran before the main database is
    // named, the copy would differ from the path expected below.
    glb.TakeOverPreviousData = [&](TGlb& g) { named = g.VdbVostral->GetDatabaseFileName(); };
    glb.LoadSettings();
    EXPECT_EQ(named, appDir_ + "Daten/Vostral23.vdb");
}

TEST_F(GlbSettings, ATextDatabaseNamedBeforeStartUpIsReported) {
    TGlb glb;
    glb.UserLevel = 1;
    // The constructor leaves vdbText without a file name, so LoadSettings takes any name found
    // there as set too early. It reports that and goes on.
    glb.vdbText->SetDatabaseFileName("x.vdb");
    glb.LoadSettings();
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Message, "VDBText Filename bei Create");
    EXPECT_EQ(boxes_.Boxes[0].Kind, TMessageBoxKind::Error);
}

TEST_F(GlbSettings, SaveSettingsWritesKeysByUserLevel) {
    struct Case {
        int level;
        bool header, textDb;
    };
    // Saving has its own limits: the text database is written from level 1 on, the header from
    // level 3 on, and the two hex files at each level.
    const Case cases[] = {{0, false, false}, {1, false, true}, {2, false, true}, {3, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // Keys of the previous pass would survive the next save. TextDbFile from level 1, for
        // example, would still be found at level 2 even if that pass had not written it.
        std::remove((appDir_ + "Vostral.ini").c_str());
        TGlb glb;
        glb.UserLevel = c.level;
        glb.HexFileRamPath = "r";
        glb.HexFilePath = "h";
        glb.HeaderFilePath = "t.h";
        glb.TextDbFilePath = "t.vdb";
        glb.SaveSettings();
        // A second TIniFile reads what reached the disk. The default "-" differs from each saved
        // value, so a missing key cannot pass.
        const TIniFile ini(appDir_ + "Vostral.ini");
        EXPECT_EQ(ini.ReadString("Main", "HexFile_RAM", "-"), "r");
        EXPECT_EQ(ini.ReadString("Main", "HexFile", "-"), "h");
        EXPECT_EQ(ini.ValueExists("Main", "HFile"), c.header);
        EXPECT_EQ(ini.ValueExists("Main", "TextDbFile"), c.textDb);
    }
    // Looks at the raw bytes, because reading through TIniFile would not show how the lines end.
    EXPECT_NE(ReadIni().find("\r\n"), std::string::npos);
    EXPECT_TRUE(boxes_.Boxes.empty());
}

TEST_F(GlbSettings, SaveSettingsKeepsOtherKeys) {
    WriteIni("[Main]\r\nHexFile=old\r\n[Other]\r\nKeep=1\r\n");
    TGlb glb;
    glb.UserLevel = 1;
    glb.HexFilePath = "new";
    glb.SaveSettings();
    // The old value must be replaced in place, while a section that SaveSettings knows nothing of
    // has to survive the rewriting of the file.
    const TIniFile ini(appDir_ + "Vostral.ini");
    EXPECT_EQ(ini.ReadString("Main", "HexFile", ""), "new");
    EXPECT_EQ(ini.ReadString("Other", "Keep", ""), "1");
}

TEST_F(GlbSettings, AFailedWriteIsReported) {
    // This folder does not exist and SaveSettings does not create it, so UpdateFile cannot write
    // the file and answers false.
    SetAppDir(appDir_ + "missing/folder/");
    TGlb glb;
    glb.UserLevel = 1;
    glb.SaveSettings();
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Kind, TMessageBoxKind::Error);
}

// The pointer to member lets one table of cases name a field of TGlb before an object is at hand;
// glb.*c.component then picks it.
struct TDatabaseCase {
    TVDBDatabase* TGlb::*component;
    const char *name, *databaseName;
    bool handleShared;
};

// The three database components with the settings the windows' tables and
// the takeover rely on; none is open after start-up.
TEST_F(GlbSettings, TheDatabaseComponentsCarryTheirSettings) {
    TGlb glb;
    glb.UserLevel = 2;
    glb.LoadSettings();
    const TDatabaseCase cases[] = {
        {&TGlb::vdbText, "vdbText", "vdbtext", false},
        {&TGlb::VdbVostral, "VdbVostral", "QLVDB", true},
        {&TGlb::VdbVostralAlt, "VdbVostralAlt", "QLVDBAlt", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TVDBDatabase& db = *(glb.*c.component);
        EXPECT_EQ(db.Name(), c.name);
        EXPECT_EQ(db.GetDatabaseName(), c.databaseName);
        EXPECT_EQ(db.HandleShared, c.handleShared);
        EXPECT_TRUE(db.MultiUser);
        EXPECT_FALSE(db.Exclusive);
        EXPECT_EQ(db.MaxConnections, 500);
        EXPECT_EQ(db.GetSessionName(), "Default");
        EXPECT_EQ(db.GetCurrentVersion(), "5.11 ");
        EXPECT_FALSE(db.GetConnected());
    }
    // LoadSettings names a file for the other two components but leaves this one without.
    EXPECT_TRUE(glb.VdbVostralAlt->GetDatabaseFileName().empty());
    EXPECT_TRUE(boxes_.Boxes.empty());
}

// Without a main database file the program starts, names the file and
// leaves it to the first table; opening then fails with the engine's error
// and makes no empty file in its place.
TEST_F(GlbSettings, StartUpWithoutTheMainDatabaseFile) {
    TGlb glb;
    glb.UserLevel = 1;
    glb.LoadSettings();
    EXPECT_TRUE(boxes_.Boxes.empty());
    EXPECT_FALSE(glb.VdbVostral->GetConnected());
    EXPECT_THROW(glb.VdbVostral->Open(), std::exception);
    EXPECT_FALSE(glb.VdbVostral->GetConnected());
    EXPECT_FALSE(std::filesystem::exists(appDir_ + "Daten/Vostral23.vdb"));
}

TEST_F(GlbSettings, AConnectedMainDatabaseAtStartUpIsReportedAndRenamed) {
    TGlb glb;
    glb.UserLevel = 1;
    glb.VdbVostral->SetDatabaseFileName(appDir_ + "early.vdb");
    // Open does not create a missing file, so the early database has to be made first.
    glb.VdbVostral->CreateDatabase();
    glb.VdbVostral->Open();
    ASSERT_TRUE(glb.VdbVostral->GetConnected());
    glb.LoadSettings();
    // The report does not end LoadSettings: one box appears, and the main database is still named
    // afterwards.
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Message, "VdbVostral Connected");
    // Naming the main database closed the early one.
    EXPECT_FALSE(glb.VdbVostral->GetConnected());
    EXPECT_EQ(glb.VdbVostral->GetDatabaseFileName(), appDir_ + "Daten/Vostral23.vdb");
}

// The engine opens files by their names on disk (UTF-8), while the program
// keeps its paths in CP1252: the database components get the disk names.
TEST_F(GlbSettings, DatabaseFileNamesAreTheNamesOnDisk) {
    const std::string folder = appDir_ + "Pr\u00FCfstand/";
    std::filesystem::create_directories(folder);
    SetAppDir(folder);
    TGlb glb;
    glb.UserLevel = 2;
    glb.LoadSettings();
    // This path is turned into CP1252 for TextDbFilePath and back again for the component, whereas
    // the main database's path stays in UTF-8 throughout.
    EXPECT_EQ(glb.vdbText->GetDatabaseFileName(), folder + "default/QL730text.vdb");
    EXPECT_EQ(glb.VdbVostral->GetDatabaseFileName(), folder + "Daten/Vostral23.vdb");
    EXPECT_TRUE(std::filesystem::is_directory(folder + "Daten"));
    EXPECT_TRUE(boxes_.Boxes.empty());
}

struct TTableCase {
    TVDBTable* TGlb::*component;
    const char *name, *databaseName;
    bool exclusive;
};

TEST_F(GlbSettings, TheTakeoverTablesCarryTheirSettings) {
    TGlb glb;
    // LoadSettings is not called here, as the tables get these settings in TGlb's constructor.
    const TTableCase cases[] = {
        {&TGlb::VdbTableAlt, "VdbTableAlt", "QLVDBAlt", false},
        {&TGlb::VdbTable, "VdbTable", "QLVDB", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TVDBTable& table = *(glb.*c.component);
        EXPECT_EQ(table.Name(), c.name);
        EXPECT_EQ(table.GetDatabaseName(), c.databaseName);
        EXPECT_EQ(table.GetExclusive(), c.exclusive);
        EXPECT_FALSE(table.ReadOnly);
        EXPECT_FALSE(table.GetInMemory());
        EXPECT_FALSE(table.Active());
    }
}

// Without the file a table's open fails with the engine's error: the
// program reports it and goes on, and no empty database takes its place.
TEST_F(GlbSettings, ATableOfAMissingMainDatabaseFailsToOpen) {
    TGlb glb;
    glb.UserLevel = 1;
    glb.LoadSettings();
    // The table knows only the database name QLVDB. VdbVostral carries the same name, and through
    // it the table reaches the file.
    glb.VdbTable->SetTableName("messung");
    EXPECT_THROW(glb.VdbTable->Open(), std::exception);
    EXPECT_FALSE(glb.VdbTable->Active());
    EXPECT_FALSE(glb.VdbVostral->GetConnected());
    EXPECT_FALSE(std::filesystem::exists(appDir_ + "Daten/Vostral23.vdb"));
}

// The delivered main database opens on the first use by a table, shared
// with other processes.
TEST_F(GlbSettings, TheDeliveredMainDatabaseOpensWithItsFirstTable) {
    // The folder with the delivered files comes from the environment; without the variable the
    // test fails instead of being skipped.
    const char* runDir = std::getenv("VOSTRAL_RUN_DIR");
    ASSERT_NE(runDir, nullptr);
    TGlb glb;
    glb.UserLevel = 1;
    glb.LoadSettings();
    // Copied only now because LoadSettings creates Daten and copy_file makes no folders. It is
    // still in time, since the file is first opened by the table below.
    std::filesystem::copy_file(std::string(runDir) + "/Daten/Vostral23.vdb",
                               appDir_ + "Daten/Vostral23.vdb");
    glb.VdbTable->SetTableName("Anlagen");
    glb.VdbTable->Open();
    EXPECT_TRUE(glb.VdbTable->Active());
    EXPECT_EQ(glb.VdbTable->RecordCount(), 0);
    ASSERT_TRUE(glb.VdbVostral->GetConnected());
    // The setting must have reached the opened engine database, not just the component. The ASSERT
    // before it ends the test if there is no connection to ask.
    EXPECT_TRUE(glb.VdbVostral->GetHandle()->MultiUser);
    std::vector<std::string> names;
    glb.VdbVostral->GetTableNames(names);
    EXPECT_EQ(names.size(), 6u);
    EXPECT_TRUE(glb.VdbVostral->TableExists("messung"));
}

}  // namespace
