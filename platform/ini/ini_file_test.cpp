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
        std::string pattern = (fs::temp_directory_path() / "vostral-ini-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ + name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) {
        std::ifstream in(dir_ + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string dir_;
};

TEST_F(IniFileTest, ReadsWithoutRegardToCase) {
    Write("vostral.ini",
          "; paths\r\n[Main]\r\nHexFile = C:\\a.s24 \r\nTextDbFile=M\xFC"
          "ller.vdb\n"
          "Count=$1F\r\n\r\n[Other]\nx=1\n");
    TIniFile ini(dir_ + "Vostral.ini");
    EXPECT_EQ(ini.FileName(), dir_ + "vostral.ini");
    EXPECT_EQ(ini.ReadString("MAIN", "hexfile", "-"), "C:\\a.s24");
    EXPECT_EQ(ini.ReadString("main", "TEXTDBFILE", "-"),
              "M\xFC"
              "ller.vdb");
    EXPECT_EQ(ini.ReadString("Main", "Missing", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("Nix", "HexFile", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadInteger("Main", "Count", 0), 31);
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Main", "Other"}));
    EXPECT_EQ(ini.ReadSectionKeys("other"), (std::vector<std::string>{"x"}));
}

TEST_F(IniFileTest, IntegersOutsideTheRangeGiveTheDefault) {
    Write("a.ini", "[S]\na=-5\nb=12x\nc=99999999999\nd=$\ne=\nf=0\n");
    TIniFile ini(dir_ + "a.ini");
    struct Case {
        const char* key;
        int32_t value;
    };
    for (const Case& c :
         {Case{"a", -5}, Case{"b", 7}, Case{"c", 7}, Case{"d", 7}, Case{"e", 7}, Case{"f", 0}}) {
        EXPECT_EQ(ini.ReadInteger("S", c.key, 7), c.value) << c.key;
    }
    EXPECT_FALSE(ini.ReadBool("S", "f", true));
    EXPECT_TRUE(ini.ReadBool("S", "a", false));
}

TEST_F(IniFileTest, RewriteKeepsCommentsOrderAndCrLf) {
    Write("v.ini", "; comment\n[Main]\nHexFile=old\n\n[Second]\nk=v\n");
    TIniFile ini(dir_ + "v.ini");
    ini.WriteString("MAIN", "hexfile", "new");
    ini.WriteString("main", "HFile", "h.h");
    ini.WriteInteger("Third", "n", -3);
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(Read("v.ini"),
              "; comment\r\n[Main]\r\nHexFile=new\r\nHFile=h.h\r\n\r\n[Second]\r\nk=v\r\n"
              "[Third]\r\nn=-3\r\n");
    EXPECT_EQ(TIniFile(dir_ + "v.ini").ReadInteger("third", "N", 0), -3);
}

TEST_F(IniFileTest, MissingFileReadsDefaultsAndIsCreatedOnWrite) {
    TIniFile ini(dir_ + "Vostral.ini");
    EXPECT_EQ(ini.ReadString("Main", "HexFile", "d"), "d");
    ini.WriteString("Main", "HexFile", "x\r\ny");  // no line break reaches the file
    ini.WriteString("New\nPart", "k\n", "v");
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(Read("Vostral.ini"), "[Main]\r\nHexFile=x  y\r\n[New Part]\r\nk=v\r\n");
}

TEST_F(IniFileTest, DeleteKeyAndEraseSection) {
    Write("d.ini", "[A]\nx=1\ny=2\n[B]\nz=3\n");
    TIniFile ini(dir_ + "d.ini");
    ini.DeleteKey("a", "X");
    ini.EraseSection("b");
    EXPECT_FALSE(ini.ValueExists("A", "x"));
    EXPECT_TRUE(ini.ValueExists("A", "y"));
    EXPECT_FALSE(ini.SectionExists("B"));
    EXPECT_EQ(ini.ToText(), "[A]\r\ny=2\r\n");
}

TEST_F(IniFileTest, FailedWriteLeavesNoTemporaryFile) {
    fs::create_directory(dir_ + "taken.ini");  // rename over a folder fails
    TIniFile ini(dir_ + "taken.ini");
    ini.WriteString("Main", "a", "b");
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

    TIniFile nowhere(dir_ + "no/such/folder.ini");
    nowhere.WriteString("Main", "a", "b");
    EXPECT_FALSE(nowhere.UpdateFile());
}

}  // namespace
