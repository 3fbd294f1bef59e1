// The real file layer's operations on names and folders, and the plain
// file the engine's streams use: what each answers when the file is there,
// when it is not, and when the folder is not.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/file_handle.h"
#include "platform/files/plain_file.h"

namespace {

// Runs the real file layer and the plain file against a fresh folder for each test, so a test
// starts from an empty folder and its names cannot meet another test's. The helpers write and read
// whole files through the standard streams, apart from the code under test, so an error there
// cannot hide itself. Nearly all checks compare an exact errno value, with 0 for success.
class FileLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the name it made over the X's, so the pattern must be a writable array
        // and not a literal.
        char Pattern[] = "/tmp/vostral-layer-XXXXXX";
        ASSERT_NE(mkdtemp(Pattern), nullptr);
        Folder = Pattern;
    }
    void TearDown() override { std::filesystem::remove_all(Folder); }

    std::string PathOf(const std::string& Name) const { return Folder + "/" + Name; }
    static void Write(const std::string& Path, const std::string& Text) {
        std::ofstream(Path, std::ios::binary) << Text;
    }
    static std::string Read(const std::string& Path) {
        std::ifstream In(Path, std::ios::binary);
        return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
    }

    std::string Folder;
    TFileLayer& Files = RealFileLayer();
};

TEST_F(FileLayerTest, LookMakeRemoveAndRenameAnswerForWhatIsThere) {
    const std::string Path = PathOf("a-journal");
    EXPECT_EQ(Files.Look(Path), ENOENT);
    EXPECT_EQ(Files.Look(PathOf("no/such/file")), ENOENT);
    ASSERT_EQ(Files.MakeIfMissing(Path), 0);
    EXPECT_EQ(Files.Look(Path), 0);
    // A missing file would read as "" too; the Look before this is what proves the file was made.
    EXPECT_EQ(Read(Path), "");
    // A file already there keeps what it holds.
    Write(Path, "records");
    ASSERT_EQ(Files.MakeIfMissing(Path), 0);
    EXPECT_EQ(Read(Path), "records");
    EXPECT_EQ(Files.MakeIfMissing(PathOf("no/such/file")), ENOENT);

    Write(PathOf("copy"), "new");
    ASSERT_EQ(Files.Rename(PathOf("copy"), Path), 0);
    EXPECT_EQ(Read(Path), "new");
    EXPECT_EQ(Files.Look(PathOf("copy")), ENOENT);
    EXPECT_EQ(Files.Rename(PathOf("copy"), Path), ENOENT);

    ASSERT_EQ(Files.Remove(Path), 0);
    EXPECT_EQ(Files.Look(Path), ENOENT);
    // Nothing there is nothing to remove.
    EXPECT_EQ(Files.Remove(Path), 0);
    // unlink refuses a folder. Which error it gives depends on the system, so the test asks only
    // for one other than 0.
    EXPECT_NE(Files.Remove(Folder), 0);
}

TEST_F(FileLayerTest, AFolderSyncFailsWhereThereIsNoFolder) {
    EXPECT_EQ(Files.SyncFolderOf(PathOf("x")), 0);
    EXPECT_EQ(Files.SyncFolderOf(PathOf("no/such/x")), ENOENT);
    // An empty factory falls back to the one static layer, hence the same address.
    EXPECT_EQ(&FileLayerOf({}), &Files);
}

TEST_F(FileLayerTest, APlainFileReadsWritesSeeksAndSizes) {
    TPlainFile File;
    EXPECT_EQ(File.Open(PathOf("none"), TPlainFile::TAccess::Read), ENOENT);
    EXPECT_FALSE(File.IsOpen());
    ASSERT_EQ(File.Create(PathOf("f")), 0);
    EXPECT_EQ(File.Write("abcdef", 6), 6);
    EXPECT_EQ(File.Seek(1, TPlainFile::TOrigin::Begin), 1);
    char Buffer[8] = {};
    // Eight bytes are asked for, but only five follow offset 1 of six; the zeroed buffer ends the
    // string.
    EXPECT_EQ(File.Read(Buffer, 8), 5);
    EXPECT_STREQ(Buffer, "bcdef");
    EXPECT_EQ(File.Seek(-2, TPlainFile::TOrigin::End), 4);
    EXPECT_EQ(File.SetSize(3), 0);
    int64_t Size = 0;
    ASSERT_EQ(File.GetSize(Size), 0);
    EXPECT_EQ(Size, 3);
    EXPECT_EQ(File.SetSize(-1), EINVAL);
    File.Close();
    EXPECT_EQ(Read(PathOf("f")), "abc");

    // Read-only: a write moves nothing.
    ASSERT_EQ(File.Open(PathOf("f"), TPlainFile::TAccess::Read), 0);
    // Write answers a count of bytes, not an errno, so a refused write is 0.
    EXPECT_EQ(File.Write("x", 1), 0);
    // Created again: emptied.
    ASSERT_EQ(File.Create(PathOf("f")), 0);
    // Size still holds 3 from before, so a call that left it alone would fail the next check.
    ASSERT_EQ(File.GetSize(Size), 0);
    EXPECT_EQ(Size, 0);
}

TEST_F(FileLayerTest, ATemporaryPlainFileLeavesNoNameBehind) {
    TPlainFile File;
    std::string Name;
    ASSERT_EQ(File.CreateTemporary(Folder, "VDB", Name), 0);
    EXPECT_EQ(File.Write("data", 4), 4);
    // Looked at while the file is still open: the name goes at creation, not at Close.
    EXPECT_TRUE(std::filesystem::is_empty(Folder)) << Name;
    EXPECT_EQ(Name.rfind(PathOf("VDB"), 0), 0U) << Name;
    EXPECT_EQ(File.CreateTemporary(PathOf("none"), "VDB", Name), ENOENT);
}

TEST_F(FileLayerTest, ACanonicalPathAndASmallFile) {
    Write(PathOf("f"), "MemAvailable: 12 kB\n");
    std::filesystem::create_symlink(PathOf("f"), PathOf("link"));
    EXPECT_EQ(CanonicalFilePath(PathOf("link")), CanonicalFilePath(PathOf("./f")));
    EXPECT_EQ(CanonicalFilePath(""), "");
    char Text[8];
    // Eight bytes of room give seven of text and the closing zero.
    EXPECT_EQ(ReadSmallFile(PathOf("f"), Text, sizeof Text), 7);
    EXPECT_STREQ(Text, "MemAvai");
    EXPECT_EQ(ReadSmallFile(PathOf("none"), Text, sizeof Text), -1);
}

}  // namespace
