// The global object's start-up configuration and SaveSettings, per user level.
#include "app/shell/global/glb.h"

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

// Runs TGlb's start-up and saving against a temporary program directory, so that the ini file, the
// data folder and the databases are made there. The fixture points the process-wide program
// directory at it before each test and resets it afterwards. Tests usually write an ini file if
// they need one, create a TGlb, set UserLevel, call LoadSettings or SaveSettings, and then check
// paths, components and recorded boxes. UserLevel has to be set after construction, since the
// constructor sets it to 0, and before the call that depends on it.
class GlbSettings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The trailing slash is needed, as file names are appended directly to this string.
        appDir_ = dir_.path().toStdString() + "/";
        SetAppDir(appDir_);
    }
    void TearDown() override { SetAppDir(""); }

    void WriteIni(const std::string& Text) {
        // Binary mode keeps the CR LF pairs of the text exactly as given on every platform.
        std::ofstream(appDir_ + "Vostral.ini", std::ios::binary) << Text;
    }
    std::string ReadIni() {
        std::ifstream In(appDir_ + "Vostral.ini", std::ios::binary);
        std::stringstream Content;
        Content << In.rdbuf();
        return Content.str();
    }

    QTemporaryDir dir_;
    std::string appDir_;
    // As a fixture member it outlives each TGlb local to a test body, so boxes shown during
    // destruction are recorded too.
    TMessageBoxRecorder boxes_;
};

// LoadSettings asks for "Hfile" and "TextdbFile", so the expected values below also depend on key
// lookup ignoring case.
const char* const kFullIni =
    "[Main]\r\nHexFile_RAM=/x/ram.s24\r\nHexFile=/x/fw.s24\r\nHFile=/x/t.h\r\n"
    "TextDbFile=/x/t.vdb\r\n";

TEST_F(GlbSettings, LoadSettingsReadsKeysByUserLevel) {
    struct Case {
        int level;
        const char *ram, *hex, *header, *textDb;
    };
    // Level 1 reads nothing, level 2 adds both hex files and the text database, level 3 adds
    // nothing more, and level 4 adds the header path.
    const Case Cases[] = {
        {1, "", "", "", ""},
        {2, "/x/ram.s24", "/x/fw.s24", "", "/x/t.vdb"},
        {3, "/x/ram.s24", "/x/fw.s24", "", "/x/t.vdb"},
        {4, "/x/ram.s24", "/x/fw.s24", "/x/t.h", "/x/t.vdb"},
    };
    WriteIni(kFullIni);
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.level);
        TGlb Glb;
        Glb.UserLevel = C.level;
        Glb.LoadSettings();
        EXPECT_EQ(Glb.HexFileRamPath, C.ram);
        EXPECT_EQ(Glb.HexFilePath, C.hex);
        EXPECT_EQ(Glb.HeaderFilePath, C.header);
        EXPECT_EQ(Glb.TextDbFilePath, C.textDb);
        // At level 1 the component is never given a name, so both sides are empty.
        EXPECT_EQ(Glb.vdbText->GetDatabaseFileName(), C.textDb);
        EXPECT_EQ(Glb.VdbVostral->GetDatabaseFileName(), appDir_ + "Daten/Vostral23.vdb");
    }
    EXPECT_TRUE(boxes_.Boxes.empty());
}

// With no ini file each ReadString falls back to its default in the default folder. The header
// path has no such fallback at level 2, because it is read from level 4 on.
TEST_F(GlbSettings, WithoutIniLevelTwoTakesTheDefaults) {
    TGlb Glb;
    Glb.UserLevel = 2;
    Glb.LoadSettings();
    EXPECT_EQ(Glb.HexFilePath, appDir_ + "default/QL730.s24");
    EXPECT_EQ(Glb.HexFileRamPath, appDir_ + "default/ldr512.s24");
    EXPECT_EQ(Glb.vdbText->GetDatabaseFileName(), appDir_ + "default/QL730text.vdb");
    EXPECT_TRUE(Glb.HeaderFilePath.empty());
}

TEST_F(GlbSettings, TheMainDatabaseIgnoresTheIni) {
    WriteIni("[Main]\r\nDatabase=/elsewhere.vdb\r\nVdbVostral=/elsewhere.vdb\r\n");
    TGlb Glb;
    Glb.UserLevel = 4;
    Glb.LoadSettings();
    EXPECT_EQ(Glb.VdbVostral->GetDatabaseFileName(), appDir_ + "Daten/Vostral23.vdb");
}

// The data folder exists once the program has started: the table-file
// dialogs propose it and the main database lives there.
TEST_F(GlbSettings, StartUpCreatesTheDataFolder) {
    TGlb Glb;
    Glb.UserLevel = 1;
    Glb.LoadSettings();
    EXPECT_TRUE(std::filesystem::is_directory(appDir_ + "Daten"));
    EXPECT_TRUE(boxes_.Boxes.empty());
    // Level 1 matters here: from level 2 on the first call would have named the text database, and
    // the second would report that name in a box.
    Glb.LoadSettings();  // a second start finds it
    EXPECT_TRUE(boxes_.Boxes.empty());
}

TEST_F(GlbSettings, TheTakeoverIsTheLastStepAfterTheMainDatabaseIsNamed) {
    TGlb Glb;
    Glb.UserLevel = 1;
    std::string Named;
    // Copies the file name at the moment of the call; had the hook run before the main database
    // was named, Named would stay empty.
    Glb.TakeOverPreviousData = [&](TGlb& G) { Named = G.VdbVostral->GetDatabaseFileName(); };
    Glb.LoadSettings();
    EXPECT_EQ(Named, appDir_ + "Daten/Vostral23.vdb");
}

TEST_F(GlbSettings, ATextDatabaseNamedBeforeStartUpIsReported) {
    TGlb Glb;
    // Below level 2 LoadSettings leaves the text database's name alone, but the check for an early
    // name runs at every level.
    Glb.UserLevel = 1;
    Glb.vdbText->SetDatabaseFileName("x.vdb");
    Glb.LoadSettings();
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Message, "VDBText Filename bei Create");
    EXPECT_EQ(boxes_.Boxes[0].Kind, TMessageBoxKind::Error);
}

TEST_F(GlbSettings, SaveSettingsWritesKeysByUserLevel) {
    struct Case {
        int level;
        bool header, textDb;
    };
    // Saving starts at lower levels than loading: the text database path is written from level 1
    // and read from 2, the header path is written from 3 and read from 4. The two hex file paths
    // are written even at level 0.
    const Case Cases[] = {{0, false, false}, {1, false, true}, {2, false, true}, {3, true, true}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.level);
        // Saving keeps keys it does not write, so a file left from another case could make
        // ValueExists true for the wrong reason.
        std::remove((appDir_ + "Vostral.ini").c_str());
        TGlb Glb;
        Glb.UserLevel = C.level;
        Glb.HexFileRamPath = "r";
        Glb.HexFilePath = "h";
        Glb.HeaderFilePath = "t.h";
        Glb.TextDbFilePath = "t.vdb";
        Glb.SaveSettings();
        const TIniFile Ini(appDir_ + "Vostral.ini");
        // The default "-" tells a missing key apart from a written value.
        EXPECT_EQ(Ini.ReadString("Main", "HexFile_RAM", "-"), "r");
        EXPECT_EQ(Ini.ReadString("Main", "HexFile", "-"), "h");
        EXPECT_EQ(Ini.ValueExists("Main", "HFile"), C.header);
        EXPECT_EQ(Ini.ValueExists("Main", "TextDbFile"), C.textDb);
    }
    EXPECT_NE(ReadIni().find("\r\n"), std::string::npos);
    EXPECT_TRUE(boxes_.Boxes.empty());
}

// SaveSettings loads the existing file, changes its own keys and writes everything back, so a
// foreign section survives while the old HexFile value is replaced.
TEST_F(GlbSettings, SaveSettingsKeepsOtherKeys) {
    WriteIni("[Main]\r\nHexFile=old\r\n[Other]\r\nKeep=1\r\n");
    TGlb Glb;
    Glb.UserLevel = 1;
    Glb.HexFilePath = "new";
    Glb.SaveSettings();
    const TIniFile Ini(appDir_ + "Vostral.ini");
    EXPECT_EQ(Ini.ReadString("Main", "HexFile", ""), "new");
    EXPECT_EQ(Ini.ReadString("Other", "Keep", ""), "1");
}

TEST_F(GlbSettings, AFailedWriteIsReported) {
    // The folder does not exist and saving does not create it, so UpdateFile fails and the box
    // appears.
    SetAppDir(appDir_ + "missing/folder/");
    TGlb Glb;
    Glb.UserLevel = 1;
    Glb.SaveSettings();
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Kind, TMessageBoxKind::Error);
}

// Holds a pointer to a TGlb member that is itself a pointer, so one loop can check several
// components; reading it takes two steps, first the member of a given Glb, then the object it
// points to.
struct TDatabaseCase {
    TVDBDatabase* TGlb::*component;
    const char *name, *databaseName;
    bool handleShared;
};

// The three database components with the settings the windows' tables and
// the takeover rely on; none is open after start-up.
TEST_F(GlbSettings, TheDatabaseComponentsCarryTheirSettings) {
    TGlb Glb;
    // Level 2 makes LoadSettings name the text database as well, which shows that naming a file
    // does not connect it.
    Glb.UserLevel = 2;
    Glb.LoadSettings();
    const TDatabaseCase Cases[] = {
        {&TGlb::vdbText, "vdbText", "vdbtext", false},
        {&TGlb::VdbVostral, "VdbVostral", "QLVDB", true},
        {&TGlb::VdbVostralAlt, "VdbVostralAlt", "QLVDBAlt", true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.name);
        const TVDBDatabase& Db = *(Glb.*C.component);
        EXPECT_EQ(Db.Name(), C.name);
        EXPECT_EQ(Db.GetDatabaseName(), C.databaseName);
        EXPECT_EQ(Db.HandleShared, C.handleShared);
        EXPECT_TRUE(Db.MultiUser);
        EXPECT_FALSE(Db.Exclusive);
        EXPECT_EQ(Db.MaxConnections, 500);
        EXPECT_EQ(Db.GetSessionName(), "Default");
        EXPECT_EQ(Db.GetCurrentVersion(), "5.11 ");
        EXPECT_FALSE(Db.GetConnected());
    }
    // LoadSettings names the other two databases; this one stays without a file.
    EXPECT_TRUE(Glb.VdbVostralAlt->GetDatabaseFileName().empty());
    EXPECT_TRUE(boxes_.Boxes.empty());
}

// Without a main database file the program starts, names the file and
// leaves it to the first table; opening then fails with the engine's error
// and makes no empty file in its place.
TEST_F(GlbSettings, StartUpWithoutTheMainDatabaseFile) {
    TGlb Glb;
    Glb.UserLevel = 1;
    Glb.LoadSettings();
    EXPECT_TRUE(boxes_.Boxes.empty());
    EXPECT_FALSE(Glb.VdbVostral->GetConnected());
    EXPECT_THROW(Glb.VdbVostral->Open(), std::exception);
    EXPECT_FALSE(Glb.VdbVostral->GetConnected());
    EXPECT_FALSE(std::filesystem::exists(appDir_ + "Daten/Vostral23.vdb"));
}

TEST_F(GlbSettings, AConnectedMainDatabaseAtStartUpIsReportedAndRenamed) {
    TGlb Glb;
    Glb.UserLevel = 1;
    Glb.VdbVostral->SetDatabaseFileName(appDir_ + "early.vdb");
    // The file has to exist first, since Open fails on a missing one instead of creating it.
    Glb.VdbVostral->CreateDatabase();
    Glb.VdbVostral->Open();
    ASSERT_TRUE(Glb.VdbVostral->GetConnected());
    Glb.LoadSettings();
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Message, "VdbVostral Connected");
    // Naming the main database closed the early one.
    EXPECT_FALSE(Glb.VdbVostral->GetConnected());
    EXPECT_EQ(Glb.VdbVostral->GetDatabaseFileName(), appDir_ + "Daten/Vostral23.vdb");
}

// The engine opens files by their names on disk (UTF-8), while the program
// keeps its paths in CP1252: the database components get the disk names.
TEST_F(GlbSettings, DatabaseFileNamesAreTheNamesOnDisk) {
    // The umlaut takes two bytes in UTF-8 but one in CP1252, so a path handed over in the wrong
    // encoding would not match. The text database path goes to CP1252 and back on its way to the
    // component, while the main database path is passed on unconverted.
    const std::string Folder = appDir_ + "Pr\u00FCfstand/";
    std::filesystem::create_directories(Folder);
    SetAppDir(Folder);
    TGlb Glb;
    Glb.UserLevel = 2;
    Glb.LoadSettings();
    EXPECT_EQ(Glb.vdbText->GetDatabaseFileName(), Folder + "default/QL730text.vdb");
    EXPECT_EQ(Glb.VdbVostral->GetDatabaseFileName(), Folder + "Daten/Vostral23.vdb");
    EXPECT_TRUE(std::filesystem::is_directory(Folder + "Daten"));
    EXPECT_TRUE(boxes_.Boxes.empty());
}

struct TTableCase {
    TVDBTable* TGlb::*component;
    const char *name, *databaseName;
    bool exclusive;
};

// LoadSettings is not called: the constructor alone gives the tables these settings.
TEST_F(GlbSettings, TheTakeoverTablesCarryTheirSettings) {
    TGlb Glb;
    const TTableCase Cases[] = {
        {&TGlb::VdbTableAlt, "VdbTableAlt", "QLVDBAlt", false},
        {&TGlb::VdbTable, "VdbTable", "QLVDB", true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.name);
        const TVDBTable& Table = *(Glb.*C.component);
        EXPECT_EQ(Table.Name(), C.name);
        EXPECT_EQ(Table.GetDatabaseName(), C.databaseName);
        EXPECT_EQ(Table.GetExclusive(), C.exclusive);
        EXPECT_FALSE(Table.ReadOnly);
        EXPECT_FALSE(Table.GetInMemory());
        EXPECT_FALSE(Table.Active());
    }
}

// Without the file a table's open fails with the engine's error: the
// program reports it and goes on, and no empty database takes its place.
TEST_F(GlbSettings, ATableOfAMissingMainDatabaseFailsToOpen) {
    TGlb Glb;
    Glb.UserLevel = 1;
    Glb.LoadSettings();
    // The table finds VdbVostral through the shared database name "QLVDB", so opening it tries to
    // open the main database, and that failure comes out of the table's Open.
    Glb.VdbTable->SetTableName("messung");
    EXPECT_THROW(Glb.VdbTable->Open(), std::exception);
    EXPECT_FALSE(Glb.VdbTable->Active());
    EXPECT_FALSE(Glb.VdbVostral->GetConnected());
    EXPECT_FALSE(std::filesystem::exists(appDir_ + "Daten/Vostral23.vdb"));
}

// The delivered main database opens on the first use by a table, shared
// with other processes.
TEST_F(GlbSettings, TheDeliveredMainDatabaseOpensWithItsFirstTable) {
    const char* RunDir = std::getenv("VOSTRAL_RUN_DIR");
    // Without the variable the test fails rather than being skipped.
    ASSERT_NE(RunDir, nullptr);
    TGlb Glb;
    Glb.UserLevel = 1;
    Glb.LoadSettings();
    // Has to follow LoadSettings, which creates the Daten folder that copy_file needs as its
    // target.
    std::filesystem::copy_file(std::string(RunDir) + "/Daten/Vostral23.vdb",
                               appDir_ + "Daten/Vostral23.vdb");
    Glb.VdbTable->SetTableName("Anlagen");
    Glb.VdbTable->Open();
    EXPECT_TRUE(Glb.VdbTable->Active());
    EXPECT_EQ(Glb.VdbTable->RecordCount(), 0);
    ASSERT_TRUE(Glb.VdbVostral->GetConnected());
    // The table is exclusive, yet the database handle it opened is still multi-user; the two
    // settings are independent.
    EXPECT_TRUE(Glb.VdbVostral->GetHandle()->MultiUser);
    std::vector<std::string> Names;
    Glb.VdbVostral->GetTableNames(Names);
    EXPECT_EQ(Names.size(), 6u);
    EXPECT_TRUE(Glb.VdbVostral->TableExists("messung"));
}

}  // namespace
