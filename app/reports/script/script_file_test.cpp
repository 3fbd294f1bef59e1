// Script files: the path, the caps on what is read, line splitting and the
// save that replaces the file whole.
#include "app/reports/script/script_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "platform/paths/paths.h"

namespace {

using TLines = std::vector<std::string>;

// GoogleTest builds a new fixture for each test, so each works in its own temporary folder, which
// goes with its contents when Dir_ is destroyed.
class ScriptFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir_.isValid());
        // The slash at the end lets the tests append a file name directly.
        Root_ = Dir_.path().toStdString() + "/";
    }
    std::string Write(const std::string& Name, const std::string& Text) const {
        const std::string Path = Root_ + Name;
        // The unnamed stream closes at the end of the statement, so the bytes are on disk before
        // the path is returned. Binary mode keeps CR LF as given.
        std::ofstream(Path, std::ios::binary) << Text;
        return Path;
    }
    std::string Read(const std::string& Path) const {
        std::ifstream In(Path, std::ios::binary);
        std::stringstream Text;
        Text << In.rdbuf();
        return Text.str();
    }

    QTemporaryDir Dir_;
    std::string Root_;
};

TEST_F(ScriptFileTest, ThePathLiesInTheLanguagesReportFolderWhateverTheCase) {
    SetAppDir(Root_);
    ASSERT_TRUE(QDir().mkpath(Dir_.path() + "/Report/de"));
    // "DE" finds "de" and "report" finds "Report": the path carries the spelling on disk. The
    // script itself need not exist.
    EXPECT_EQ(ScriptFilePath("DE", "abgas.psc"), Root_ + "Report/de/abgas.psc");
    SetAppDir("");
}

TEST_F(ScriptFileTest, OnlyPlainNamesArePlainScriptNames) {
    EXPECT_TRUE(IsPlainScriptName("abgas.psc"));
    EXPECT_TRUE(IsPlainScriptName("Druck test 2.psc"));
    // "." and ".." contain no separator, so they need a check of their own, and the backslash
    // counts as a separator on each platform.
    for (const char* Name : {"", ".", "..", "../x.psc", "a/b.psc", "a\\b.psc", "/etc/passwd"})
        EXPECT_FALSE(IsPlainScriptName(Name)) << Name;
}

TEST_F(ScriptFileTest, ReadsTheTextAsItIs) {
    std::string Text;
    // A lone E4 byte is not valid UTF-8, so a conversion on the way in would show up here.
    const std::string Path = Write("a.psc", "TEXT L 5 '\xe4'\r\nNL");
    ASSERT_EQ(ReadScriptText(Path, Text), std::nullopt);
    EXPECT_EQ(Text, "TEXT L 5 '\xe4'\r\nNL");
}

TEST_F(ScriptFileTest, AMissingFileOrAFolderDoesNotExist) {
    std::string Text = "kept";
    EXPECT_EQ(ReadScriptText(Root_ + "none.psc", Text),
              "File " + Root_ + "none.psc does not exist");
    EXPECT_EQ(ReadScriptText(Dir_.path().toStdString(), Text),
              "File " + Dir_.path().toStdString() + " does not exist");
    EXPECT_EQ(Text, "kept");
}

TEST_F(ScriptFileTest, AFileLargerThanTheCapIsRefusedBeforeItIsRead) {
    std::string Text = "kept";
    // One byte over the cap is refused; the file of exactly 1048576 bytes below is still read.
    const std::string Path = Write("big.psc", std::string(kScriptMaxFileBytes + 1, ';'));
    const auto Error = ReadScriptText(Path, Text);
    ASSERT_TRUE(Error);
    EXPECT_EQ(*Error, "File " + Path + " is larger than 1024 KB");
    EXPECT_EQ(Text, "kept");
    EXPECT_EQ(ReadScriptText(Write("edge.psc", std::string(kScriptMaxFileBytes, ';')), Text),
              std::nullopt);
}

TEST_F(ScriptFileTest, SplitsAtEveryKindOfLineEnd) {
    const struct {
        const char* Text;
        TLines Lines;
    } Cases[] = {
        {"", {}},
        {"NL", {"NL"}},
        {"NL\r\n", {"NL"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\n\r\nb\n\n", {"a", "", "b", ""}},
        {"\r\n", {""}},
    };
    for (const auto& Case : Cases) {
        // Old content shows that a success replaces the lines and does not append to them.
        TLines Lines{"old"};
        ASSERT_EQ(SplitScriptLines(Case.Text, Lines), std::nullopt);
        EXPECT_EQ(Lines, Case.Lines) << Case.Text;
    }
}

TEST_F(ScriptFileTest, AScriptOfTooManyLinesIsRefusedWhole) {
    std::string Text;
    for (size_t I = 0; I < kScriptMaxLines; ++I) Text += "NL\n";
    TLines Lines;
    ASSERT_EQ(SplitScriptLines(Text, Lines), std::nullopt);
    EXPECT_EQ(Lines.size(), kScriptMaxLines);
    Lines = {"old"};
    EXPECT_EQ(SplitScriptLines(Text + "NL", Lines), "Script has more than 10000 lines");
    EXPECT_EQ(Lines, TLines{"old"});
}

TEST_F(ScriptFileTest, SavingReplacesTheFileWithCrLfLines) {
    const std::string Path = Write("s.psc", "old text that is longer than the new one\r\n");
    // LF, CR LF and CR each become one CR LF; the pair already there is not doubled.
    ASSERT_EQ(WriteScriptText(Path, WithCrLf("NL\nTEXT L 5 'x'\r\nNL\r")), std::nullopt);
    EXPECT_EQ(Read(Path), "NL\r\nTEXT L 5 'x'\r\nNL\r\n");
    // The file written beside the script must be gone after the save.
    EXPECT_EQ(QDir(Dir_.path()).entryList(QDir::Files), QStringList{"s.psc"});
}

TEST_F(ScriptFileTest, AFailedSaveLeavesNoFileBehind) {
    const std::string Path = Root_ + "missing/s.psc";
    const auto Error = WriteScriptText(Path, "NL\r\n");
    ASSERT_TRUE(Error);
    // rfind from position 0 compares only the start, which leaves the rest of the message open.
    EXPECT_EQ(Error->rfind("File " + Path + " cannot be saved", 0), 0u) << *Error;
    EXPECT_TRUE(QDir(Dir_.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)
                    .isEmpty());
}

}  // namespace
