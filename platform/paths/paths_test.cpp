/*
 * Checks joining, case-insensitive lookup and the program folder against real files. The lookup
 * tests share a fixture that makes a temporary folder, points AppDir at it and empties the match
 * cache, so each starts without matches from another. They create files in one spelling, ask for
 * them in another and compare the full resolved path. They need a file system that tells upper
 * from lower case, since some keep two spellings side by side.
 */
#include "platform/paths/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(JoinPath, OneSlashBetweenParts) {
    struct Case {
        const char* head;
        const char* tail;
        const char* joined;
    };
    // The cases cover surplus slashes on both sides, backslashes, an empty part on either side,
    // the root as head, and a trailing separator in the tail, which is kept.
    const Case Cases[] = {
        {"a", "b", "a/b"},     {"a/", "b", "a/b"},       {"a", "/b", "a/b"},
        {"a//", "//b", "a/b"}, {"a\\", "b\\c", "a/b/c"}, {"", "b", "b"},
        {"a", "", "a"},        {"/", "b", "/b"},         {"/x/", "Daten\\", "/x/Daten/"},
    };
    for (const auto& C : Cases) EXPECT_EQ(JoinPath(C.head, C.tail), C.joined) << C.head << C.tail;
    // Uses the variadic overload, which joins from left to right.
    EXPECT_EQ(JoinPath("/app/", "Default", "DE", "x.rdf"), "/app/Default/DE/x.rdf");
}

// A temporary program folder, removed afterwards.
class AppDirFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string Pattern = (fs::temp_directory_path() / "vostral-paths-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, so Pattern holds the real folder
        // afterwards.
        ASSERT_NE(mkdtemp(Pattern.data()), nullptr);
        dir_ = Pattern + "/";
        SetAppDir(dir_);
        ClearPathCache();
    }
    void TearDown() override {
        // The override is global state; left set, it would send later tests to a deleted folder.
        SetAppDir("");
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code Ec;
        fs::remove_all(dir_, Ec);
    }
    void Touch(const std::string& Relative) {
        fs::create_directories(fs::path(dir_ + Relative).parent_path());
        std::ofstream(dir_ + Relative) << "x";
    }
    std::string dir_;
};

TEST_F(AppDirFixture, FindsFilesWhateverTheCase) {
    Touch("default/de/X.RDF");
    Touch("Daten/Vostral23.vdb");
    Touch("\xC3\x84rger/m\xC3\xBC.txt");  // Ärger/mü.txt in UTF-8
    struct Case {
        const char* asked;
        const char* onDisk;
    };
    const Case Cases[] = {
        {"Default/DE/x.rdf", "default/de/X.RDF"},
        {"Default\\DE\\x.rdf", "default/de/X.RDF"},
        {"DATEN/vostral23.VDB", "Daten/Vostral23.vdb"},
        {"\xC3\xA4RGER/M\xC3\x9C.TXT", "\xC3\x84rger/m\xC3\xBC.txt"},
        {"Default/DE/new.rdf", "default/de/new.rdf"},  // to be created: folder resolved
        {"Nix/DE/x.rdf", "Nix/DE/x.rdf"},              // nothing beyond a missing folder
    };
    for (const auto& C : Cases) EXPECT_EQ(AppPath(C.asked), dir_ + C.onDisk) << C.asked;
    EXPECT_EQ(AppDefaultLangDir("DE"), dir_ + "default/de/");
    EXPECT_EQ(AppDataDir(), dir_ + "Daten/");
}

TEST_F(AppDirFixture, ExactSpellingWins) {
    Touch("report/a.psc");
    Touch("Report/a.psc");
    // Folder "x" does not exist, so it is kept as given, below "report", which matches exactly.
    EXPECT_EQ(AppReportDir("x"), dir_ + "report/x/");
    // "Report" matches exactly although "report" sorts after it anyway; only the file name needs
    // the search.
    EXPECT_EQ(AppPath("Report/A.PSC"), dir_ + "Report/a.psc");
    EXPECT_EQ(AppPath("REPORT/A.PSC"), dir_ + "Report/a.psc");  // first in byte order
}

TEST_F(AppDirFixture, StaleCacheEntryIsLookedUpAgain) {
    Touch("help/de/Manual.pdf");
    EXPECT_EQ(AppPath("Help/DE/manual.pdf"), dir_ + "help/de/Manual.pdf");
    // The first lookup cached "help" for this folder. After the rename that name fails the
    // existence check, and a new scan finds "HELP".
    fs::rename(dir_ + "help", dir_ + "HELP");
    EXPECT_EQ(AppPath("Help/DE/manual.pdf"), dir_ + "HELP/de/Manual.pdf");
}

TEST(AppDir, IsTheExecutablesFolderUnlessReplaced) {
    const std::string ExeDir = fs::read_symlink("/proc/self/exe").parent_path().string() + "/";
    EXPECT_EQ(AppDir(), ExeDir);
    // The folder need not exist: SetAppDir only stores the text and adds the slash.
    SetAppDir("/tmp/elsewhere");
    EXPECT_EQ(AppDir(), "/tmp/elsewhere/");
    SetAppDir("");
    EXPECT_EQ(AppDir(), ExeDir);
}

}  // namespace
