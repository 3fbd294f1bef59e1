// The global object's start-up configuration and SaveSettings, per user level.
#include "app/shell/glb/glb.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/base/testing/message_box_recorder.h"
#include "platform/ini/ini_file.h"
#include "platform/paths/paths.h"

namespace {

class GlbSettings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        appDir_ = dir_.path().toStdString() + "/";
        SetAppDir(appDir_);
    }
    void TearDown() override { SetAppDir(""); }

    void WriteIni(const std::string& text) {
        std::ofstream(appDir_ + "Vostral.ini", std::ios::binary) << text;
    }
    std::string ReadIni() {
        std::ifstream in(appDir_ + "Vostral.ini", std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    QTemporaryDir dir_;
    std::string appDir_;
    TMessageBoxRecorder boxes_;
};

const char* const kFullIni =
    "[Main]\r\nHexFile_RAM=/x/ram.s24\r\nHexFile=/x/fw.s24\r\nHFile=/x/t.h\r\n"
    "TextDbFile=/x/t.vdb\r\n";

TEST_F(GlbSettings, LoadSettingsReadsKeysByUserLevel) {
    struct Case {
        int level;
        const char *ram, *hex, *header, *textDb;
    };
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
        EXPECT_EQ(glb.vdbTextFileName, c.textDb);
        EXPECT_EQ(glb.VdbVostralFileName, appDir_ + "Daten/Vostral23.vdb");
    }
    EXPECT_TRUE(boxes_.Boxes.empty());
}

TEST_F(GlbSettings, WithoutIniLevelTwoTakesTheDefaults) {
    TGlb glb;
    glb.UserLevel = 2;
    glb.LoadSettings();
    EXPECT_EQ(glb.HexFilePath, appDir_ + "default/QL730.s24");
    EXPECT_EQ(glb.HexFileRamPath, appDir_ + "default/ldr512.s24");
    EXPECT_EQ(glb.vdbTextFileName, appDir_ + "default/QL730text.vdb");
    EXPECT_TRUE(glb.HeaderFilePath.empty());
}

TEST_F(GlbSettings, TheMainDatabaseIgnoresTheIni) {
    WriteIni("[Main]\r\nDatabase=/elsewhere.vdb\r\nVdbVostral=/elsewhere.vdb\r\n");
    TGlb glb;
    glb.UserLevel = 4;
    glb.LoadSettings();
    EXPECT_EQ(glb.VdbVostralFileName, appDir_ + "Daten/Vostral23.vdb");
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
    glb.TakeOverPreviousData = [&](TGlb& g) { named = g.VdbVostralFileName; };
    glb.LoadSettings();
    EXPECT_EQ(named, appDir_ + "Daten/Vostral23.vdb");
}

TEST_F(GlbSettings, ATextDatabaseNamedBeforeStartUpIsReported) {
    TGlb glb;
    glb.UserLevel = 1;
    glb.vdbTextFileName = "x.vdb";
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
    const Case cases[] = {{0, false, false}, {1, false, true}, {2, false, true}, {3, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        std::remove((appDir_ + "Vostral.ini").c_str());
        TGlb glb;
        glb.UserLevel = c.level;
        glb.HexFileRamPath = "r";
        glb.HexFilePath = "h";
        glb.HeaderFilePath = "t.h";
        glb.TextDbFilePath = "t.vdb";
        glb.SaveSettings();
        const TIniFile ini(appDir_ + "Vostral.ini");
        EXPECT_EQ(ini.ReadString("Main", "HexFile_RAM", "-"), "r");
        EXPECT_EQ(ini.ReadString("Main", "HexFile", "-"), "h");
        EXPECT_EQ(ini.ValueExists("Main", "HFile"), c.header);
        EXPECT_EQ(ini.ValueExists("Main", "TextDbFile"), c.textDb);
    }
    EXPECT_NE(ReadIni().find("\r\n"), std::string::npos);
    EXPECT_TRUE(boxes_.Boxes.empty());
}

TEST_F(GlbSettings, SaveSettingsKeepsOtherKeys) {
    WriteIni("[Main]\r\nHexFile=old\r\n[Other]\r\nKeep=1\r\n");
    TGlb glb;
    glb.UserLevel = 1;
    glb.HexFilePath = "new";
    glb.SaveSettings();
    const TIniFile ini(appDir_ + "Vostral.ini");
    EXPECT_EQ(ini.ReadString("Main", "HexFile", ""), "new");
    EXPECT_EQ(ini.ReadString("Other", "Keep", ""), "1");
}

TEST_F(GlbSettings, AFailedWriteIsReported) {
    SetAppDir(appDir_ + "missing/folder/");
    TGlb glb;
    glb.UserLevel = 1;
    glb.SaveSettings();
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Kind, TMessageBoxKind::Error);
}

}  // namespace
