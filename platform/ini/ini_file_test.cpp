/*
 * Checks TIniFile through real files in a temporary folder: the tests put exact bytes there, load
 * them, and compare what the reads answer or what a rewrite leaves on disk. The fixture makes a
 * fresh folder before each test and removes it afterwards, so the tests share no files. Files are
 * read back in binary, which lets the expected texts spell out the CR LF ends that a rewrite puts
 * in place of LF. Failed rewrites are provoked with a target that cannot be replaced and one that
 * cannot be created.
 */
#include "platform/ini/ini_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string Pattern = (fs::temp_directory_path() / "vostral-ini-XXXXXX").string();
        // mkdtemp writes the real name over the X's in Pattern, so dir_ can be set only after it.
        ASSERT_NE(mkdtemp(Pattern.data()), nullptr);
        dir_ = Pattern + "/";
    }
    void TearDown() override {
        std::error_code Ec;
        fs::remove_all(dir_, Ec);
    }
    void Write(const std::string& Name, const std::string& Bytes) {
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // a test opens the file.
        std::ofstream(dir_ + Name, std::ios::binary) << Bytes;
    }
    std::string Read(const std::string& Name) {
        std::ifstream In(dir_ + Name, std::ios::binary);
        return {std::istreambuf_iterator<char>(In), {}};
    }
    std::string dir_;
};

TEST_F(IniFileTest, ReadsWithoutRegardToCase) {
    Write("vostral.ini",
          "; paths\r\n[Main]\r\nHexFile = C:\\a.s24 \r\nTextDbFile=M\xFC"
          "ller.vdb\n"
          "Count=$1F\r\n\r\n[Other]\nx=1\n");
    TIniFile Ini(dir_ + "Vostral.ini");
    EXPECT_EQ(Ini.FileName(), dir_ + "vostral.ini");
    EXPECT_EQ(Ini.ReadString("MAIN", "hexfile", "-"), "C:\\a.s24");
    EXPECT_EQ(Ini.ReadString("main", "TEXTDBFILE", "-"),
              "M\xFC"
              "ller.vdb");
    EXPECT_EQ(Ini.ReadString("Main", "Missing", "dflt"), "dflt");
    EXPECT_EQ(Ini.ReadString("Nix", "HexFile", "dflt"), "dflt");
    EXPECT_EQ(Ini.ReadInteger("Main", "Count", 0), 31);
    EXPECT_EQ(Ini.ReadSections(), (std::vector<std::string>{"Main", "Other"}));
    EXPECT_EQ(Ini.ReadSectionKeys("other"), (std::vector<std::string>{"x"}));
}

TEST_F(IniFileTest, IntegersOutsideTheRangeGiveTheDefault) {
    Write("a.ini", "[S]\na=-5\nb=12x\nc=99999999999\nd=$\ne=\nf=0\n");
    TIniFile Ini(dir_ + "a.ini");
    struct Case {
        const char* key;
        int32_t value;
    };
    // 7 stands nowhere in the file, so it can only be the default: for a trailing letter, a number
    // too large for int32, "$" without digits and an empty value.
    for (const Case& C :
         {Case{"a", -5}, Case{"b", 7}, Case{"c", 7}, Case{"d", 7}, Case{"e", 7}, Case{"f", 0}}) {
        EXPECT_EQ(Ini.ReadInteger("S", C.key, 7), C.value) << C.key;
    }
    EXPECT_FALSE(Ini.ReadBool("S", "f", true));
    EXPECT_TRUE(Ini.ReadBool("S", "a", false));
}

TEST_F(IniFileTest, RewriteKeepsCommentsOrderAndCrLf) {
    Write("v.ini", "; comment\n[Main]\nHexFile=old\n\n[Second]\nk=v\n");
    TIniFile Ini(dir_ + "v.ini");
    Ini.WriteString("MAIN", "hexfile", "new");
    Ini.WriteString("main", "HFile", "h.h");
    Ini.WriteInteger("Third", "n", -3);
    ASSERT_TRUE(Ini.UpdateFile());
    // HFile goes in above the blank line that ends [Main]; the new section follows without a blank
    // line of its own.
    EXPECT_EQ(Read("v.ini"),
              "; comment\r\n[Main]\r\nHexFile=new\r\nHFile=h.h\r\n\r\n[Second]\r\nk=v\r\n"
              "[Third]\r\nn=-3\r\n");
    EXPECT_EQ(TIniFile(dir_ + "v.ini").ReadInteger("third", "N", 0), -3);
}

TEST_F(IniFileTest, MissingFileReadsDefaultsAndIsCreatedOnWrite) {
    TIniFile Ini(dir_ + "Vostral.ini");
    EXPECT_EQ(Ini.ReadString("Main", "HexFile", "d"), "d");
    Ini.WriteString("Main", "HexFile", "x\r\ny");  // no line break reaches the file
    Ini.WriteString("New\nPart", "k\n", "v");
    ASSERT_TRUE(Ini.UpdateFile());
    // CR and LF turn into one blank each, hence the two in "x  y"; the blank left at the end of
    // "k" is trimmed off.
    EXPECT_EQ(Read("Vostral.ini"), "[Main]\r\nHexFile=x  y\r\n[New Part]\r\nk=v\r\n");
}

TEST_F(IniFileTest, DeleteKeyAndEraseSection) {
    Write("d.ini", "[A]\nx=1\ny=2\n[B]\nz=3\n");
    TIniFile Ini(dir_ + "d.ini");
    Ini.DeleteKey("a", "X");
    Ini.EraseSection("b");
    EXPECT_FALSE(Ini.ValueExists("A", "x"));
    EXPECT_TRUE(Ini.ValueExists("A", "y"));
    EXPECT_FALSE(Ini.SectionExists("B"));
    EXPECT_EQ(Ini.ToText(), "[A]\r\ny=2\r\n");
}

TEST_F(IniFileTest, FailedWriteLeavesNoTemporaryFile) {
    fs::create_directory(dir_ + "taken.ini");  // rename over a folder fails
    TIniFile Ini(dir_ + "taken.ini");
    Ini.WriteString("Main", "a", "b");
    EXPECT_FALSE(Ini.UpdateFile());
    // The one entry is the folder taken.ini itself, so the temporary file is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

    // Here the folder is missing, so mkstemp already fails and there is nothing to remove.
    TIniFile Nowhere(dir_ + "no/such/folder.ini");
    Nowhere.WriteString("Main", "a", "b");
    EXPECT_FALSE(Nowhere.UpdateFile());
}

}  // namespace
