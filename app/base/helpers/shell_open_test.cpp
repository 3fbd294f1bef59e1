/*
 * Checks how names become addresses for the desktop and how failures become codes and message
 * boxes. Each fixture test gets its own temporary directory with one file in it and an opener that
 * records the address it is handed. The tests then look at three things: the recorded addresses,
 * the returned code and the boxes caught by a recorder. The error texts are checked separately,
 * without the fixture.
 */
#include "app/base/helpers/shell_open.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/base/testing/message_box_recorder.h"

namespace {

namespace fs = std::filesystem;

// Records what would be opened instead of starting a program.
class ShellOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SetShellOpener([this](const std::string& Url) {
            opened_.push_back(Url);
            // Read at the time of the call, so a test can still turn acceptance off after SetUp.
            return accept_;
        });
        std::string Pattern = (fs::temp_directory_path() / "vostral-open-XXXXXX").string();
        // mkdtemp writes the directory's real name over the X characters, which is why it needs
        // the string's own writable buffer.
        ASSERT_NE(mkdtemp(Pattern.data()), nullptr);
        dir_ = Pattern;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the test body runs.
        std::ofstream(dir_ + "/Vostral.pdf") << "%PDF";
    }
    void TearDown() override {
        SetShellOpener(previous_);
        std::error_code Ec;
        fs::remove_all(dir_, Ec);
    }
    TShellOpener previous_;
    std::vector<std::string> opened_;
    bool accept_ = true;
    std::string dir_;
};

TEST_F(ShellOpenTest, OpensFilesFoundWithoutRegardToCase) {
    TMessageBoxRecorder boxes;
    EXPECT_TRUE(OpenDocument(dir_ + "/vostral.PDF"));
    ASSERT_EQ(opened_.size(), 1u);
    // Asked for as vostral.PDF, the file must reach the opener under the spelling it has on disk.
    EXPECT_EQ(opened_[0], "file://" + dir_ + "/Vostral.pdf");
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(ShellOpenTest, OpensWebAddresses) {
    EXPECT_EQ(ShellOpen("https://www.example.com/x"), ShellOpenSucceeded);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], "https://www.example.com/x");
}

TEST_F(ShellOpenTest, MissingFileIsCodeTwoAndShownInAnInfoBox) {
    TMessageBoxRecorder boxes;
    EXPECT_FALSE(OpenDocument(dir_ + "/Handbuch.pdf"));
    // A missing file is found out before the opener is asked.
    EXPECT_TRUE(opened_.empty());
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Kind, TMessageBoxKind::Info);
    EXPECT_EQ(boxes.Boxes[0].Message, "Datei nicht gefunden");
}

TEST_F(ShellOpenTest, RefusalIsTheGenericCode) {
    accept_ = false;
    TMessageBoxRecorder boxes;
    EXPECT_EQ(ShellOpen(dir_ + "/Vostral.pdf"), ShellErrorNoHandler);
    EXPECT_FALSE(OpenDocument(dir_ + "/Vostral.pdf"));
    // Two refusals but one box: ShellOpen just returns the code, and OpenDocument is the one that
    // shows it.
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Message, "Ausf\xFChrungsfehler 31");
}

TEST(ShellErrorText, Codes) {
    struct Case {
        int32_t code;
        const char* text;
    };
    // 7 and 32 lie in the error range without a text of their own, and 33 is the first code with
    // an empty text.
    const Case Cases[] = {
        {0, "Zuwenig Speicher, Anwendung zerst\xF6rt oder Relokationswerte ung\xFCltig"},
        {2, "Datei nicht gefunden"},
        {3, "Verzeichnis nicht gefunden."},
        {11, "Ung\xFCltige ausf\xFChrbare Anwendnung."},
        {21, "Anwendung ben\xF6tigt Windows-32-Bit-Erweiterungen."},
        {7, "Ausf\xFChrungsfehler 7"},
        {32, "Ausf\xFChrungsfehler 32"},
        {-1, "Ausf\xFChrungsfehler -1"},
        {33, ""},
        {42, ""},
    };
    for (const auto& C : Cases) EXPECT_EQ(ShellErrorText(C.code), C.text) << C.code;
}

}  // namespace
