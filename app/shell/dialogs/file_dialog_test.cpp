// The file-path dialog: edits by user level, OK stores and saves.
#include "app/shell/dialogs/file_dialog.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QTemporaryDir>

#include "app/base/testing/message_box_recorder.h"
#include "app/shell/glb/glb.h"
#include "platform/ini/ini_file.h"
#include "platform/paths/paths.h"

namespace {

class FileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        appDir_ = dir_.path().toStdString() + "/";
        SetAppDir(appDir_);
    }
    void TearDown() override { SetAppDir(""); }
    QTemporaryDir dir_;
    std::string appDir_;
    TMessageBoxRecorder boxes_;
};

TEST_F(FileDialog, EditsAreEnabledByUserLevel) {
    struct Case {
        int level;
        bool textGroup, header;
    };
    for (const Case c :
         {Case{0, false, false}, Case{1, true, false}, Case{2, true, false}, Case{3, true, true}}) {
        SCOPED_TRACE(c.level);
        TGlb glb;
        glb.UserLevel = c.level;
        TformFiledialog dialog;
        dialog.Prepare(glb);
        EXPECT_EQ(dialog.GbText->isEnabled(), c.textGroup);
        EXPECT_EQ(dialog.EditHfile->isEnabledTo(dialog.GbText), c.header);
    }
}

TEST_F(FileDialog, OkAtLevelTwoWritesAllButTheHeaderFile) {
    TGlb glb;
    glb.UserLevel = 2;
    glb.HexFilePath = "/fw/QL730.s24";
    TformFiledialog dialog;
    dialog.Prepare(glb);
    EXPECT_EQ(dialog.editHexfile->text(), QStringLiteral("/fw/QL730.s24"));
    EXPECT_EQ(dialog.editHexfile->toolTip(), QStringLiteral("/fw/QL730.s24"));
    dialog.editHexfile->setText(QStringLiteral("/neu/QL730.s24"));
    dialog.edithexfile_ram->setText(QStringLiteral("/neu/ldr512.s24"));
    dialog.Edittextdbfile->setText(QStringLiteral("/neu/text.vdb"));
    dialog.EditHfile->setText(QStringLiteral("/neu/text.h"));
    dialog.Accept(glb);
    EXPECT_EQ(glb.HexFilePath, "/neu/QL730.s24");
    const TIniFile ini(appDir_ + "Vostral.ini");
    EXPECT_EQ(ini.ReadString("Main", "HexFile", ""), "/neu/QL730.s24");
    EXPECT_EQ(ini.ReadString("Main", "HexFile_RAM", ""), "/neu/ldr512.s24");
    EXPECT_EQ(ini.ReadString("Main", "TextDbFile", ""), "/neu/text.vdb");
    EXPECT_FALSE(ini.ValueExists("Main", "HFile"));
}

TEST_F(FileDialog, OkKeepsPathsLongerThanTheTypingLimit) {
    TGlb glb;
    glb.UserLevel = 3;
    const std::string deep = "/" + std::string(300, 'a') + "/QL730.s24";
    glb.HexFilePath = glb.HexFileRamPath = glb.HeaderFilePath = glb.TextDbFilePath = deep;
    TformFiledialog dialog;
    dialog.Prepare(glb);
    dialog.Accept(glb);
    for (const std::string* path :
         {&glb.HexFilePath, &glb.HexFileRamPath, &glb.HeaderFilePath, &glb.TextDbFilePath}) {
        EXPECT_EQ(*path, deep);
    }
    EXPECT_EQ(TIniFile(appDir_ + "Vostral.ini").ReadString("Main", "HexFile", ""), deep);
}

}  // namespace
