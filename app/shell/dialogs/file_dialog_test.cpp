// The file-path dialog: edits by user level, OK stores and saves.
#include "app/shell/dialogs/file_dialog.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QTemporaryDir>

#include "app/base/testing/message_box_recorder.h"
#include "app/shell/global/glb.h"
#include "platform/ini/ini_file.h"
#include "platform/paths/paths.h"

namespace {

// Drives the dialog without its modal loop, by calling Prepare and Accept directly on a local
// TGlb. The fixture points the application directory at a temporary one, so the Vostral.ini that
// Accept saves lands there and can be read back.
class FileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The slash is needed because the tests append "Vostral.ini" directly.
        appDir_ = dir_.path().toStdString() + "/";
        SetAppDir(appDir_);
    }
    // The directory is global state and is reset before dir_ is destroyed, so a later test does
    // not inherit a deleted path.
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
    // The levels lie on both sides of the two thresholds, 1 for the group and 3 for the header
    // file.
    for (const Case C :
         {Case{0, false, false}, Case{1, true, false}, Case{2, true, false}, Case{3, true, true}}) {
        SCOPED_TRACE(C.level);
        TGlb Glb;
        Glb.UserLevel = C.level;
        TformFiledialog Dialog;
        Dialog.Prepare(Glb);
        EXPECT_EQ(Dialog.GbText->isEnabled(), C.textGroup);
        // isEnabledTo leaves the group's own state out, so this tests the header edit's own flag
        // even at level 0.
        EXPECT_EQ(Dialog.EditHfile->isEnabledTo(Dialog.GbText), C.header);
    }
}

TEST_F(FileDialog, OkAtLevelTwoWritesAllButTheHeaderFile) {
    TGlb Glb;
    Glb.UserLevel = 2;
    Glb.HexFilePath = "/fw/QL730.s24";
    TformFiledialog Dialog;
    Dialog.Prepare(Glb);
    EXPECT_EQ(Dialog.editHexfile->text(), QStringLiteral("/fw/QL730.s24"));
    EXPECT_EQ(Dialog.editHexfile->toolTip(), QStringLiteral("/fw/QL730.s24"));
    Dialog.editHexfile->setText(QStringLiteral("/neu/QL730.s24"));
    Dialog.edithexfile_ram->setText(QStringLiteral("/neu/ldr512.s24"));
    Dialog.Edittextdbfile->setText(QStringLiteral("/neu/text.vdb"));
    // Set from code, which works on a disabled edit too, so that the last check has a value that
    // could have been saved.
    Dialog.EditHfile->setText(QStringLiteral("/neu/text.h"));
    Dialog.Accept(Glb);
    EXPECT_EQ(Glb.HexFilePath, "/neu/QL730.s24");
    const TIniFile Ini(appDir_ + "Vostral.ini");
    EXPECT_EQ(Ini.ReadString("Main", "HexFile", ""), "/neu/QL730.s24");
    EXPECT_EQ(Ini.ReadString("Main", "HexFile_RAM", ""), "/neu/ldr512.s24");
    EXPECT_EQ(Ini.ReadString("Main", "TextDbFile", ""), "/neu/text.vdb");
    // Accept puts the header path into Glb, but at level 2 the saved file has no entry for it.
    EXPECT_FALSE(Ini.ValueExists("Main", "HFile"));
}

TEST_F(FileDialog, OkKeepsPathsLongerThanTheTypingLimit) {
    TGlb Glb;
    Glb.UserLevel = 3;
    // The path has 1 + 300 + 10 = 311 characters, over the typing limit of 255. Had Prepare left
    // the limit alone, the edit would cut the path and Accept would store the short one.
    const std::string Deep = "/" + std::string(300, 'a') + "/QL730.s24";
    Glb.HexFilePath = Glb.HexFileRamPath = Glb.HeaderFilePath = Glb.TextDbFilePath = Deep;
    TformFiledialog Dialog;
    Dialog.Prepare(Glb);
    Dialog.Accept(Glb);
    for (const std::string* Path :
         {&Glb.HexFilePath, &Glb.HexFileRamPath, &Glb.HeaderFilePath, &Glb.TextDbFilePath}) {
        EXPECT_EQ(*Path, Deep);
    }
    EXPECT_EQ(TIniFile(appDir_ + "Vostral.ini").ReadString("Main", "HexFile", ""), Deep);
}

}  // namespace
