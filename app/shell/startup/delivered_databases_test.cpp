// The delivered databases a program folder lacks, and the one message for
// them in each interface language.
#include "app/shell/startup/delivered_databases.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

namespace {

// Runs the folder check on temporary folders with each combination of the two files, then the
// message builder on fixed lists of names. The folder cases compare whole lists, so the order of
// the names is tested along with their presence. The message cases look at the opening words, the
// joined names and the quoted command, not at the full text.
TEST(DeliveredDatabases, MissingOnesAreNamedAsTheFolderNamesThem) {
    struct Case {
        bool Main, Language;
        std::vector<std::string> Missing;
    } Cases[] = {
        {true, true, {}},
        {false, true, {"Daten/Vostral23.vdb"}},
        {true, false, {"QL730Lang.vdb"}},
        {false, false, {"Daten/Vostral23.vdb", "QL730Lang.vdb"}},
    };
    for (const Case& C : Cases) {
        // A new folder for each case, so no file is left over from the one before.
        QTemporaryDir Dir;
        const std::string App = Dir.path().toStdString() + "/";
        std::filesystem::create_directories(App + "Daten");
        // The temporary stream closes at the end of the statement, so the file is on disk before
        // the check runs.
        if (C.Main) std::ofstream(App + "Daten/Vostral23.vdb") << "x";
        if (C.Language) std::ofstream(App + "QL730Lang.vdb") << "x";
        EXPECT_EQ(MissingDatabases(App), C.Missing) << C.Main << C.Language;
    }
    // A folder where the file should be is no database.
    QTemporaryDir Dir;
    const std::string App = Dir.path().toStdString() + "/";
    // The path exists but is no regular file, so a plain test for existence would miss this case.
    std::filesystem::create_directories(App + "QL730Lang.vdb");
    std::filesystem::create_directories(App + "Daten");
    std::ofstream(App + "Daten/Vostral23.vdb") << "x";
    EXPECT_EQ(MissingDatabases(App), std::vector<std::string>{"QL730Lang.vdb"});
}

// Both names are passed so that each language's joining word appears; FR has no row and must give
// the English text.
TEST(DeliveredDatabases, OneMessageInTheInterfaceLanguage) {
    const std::vector<std::string> Both = {"Daten/Vostral23.vdb", "QL730Lang.vdb"};
    struct Case {
        const char* Lang;
        const char* Start;
        const char* Joined;
    } Cases[] = {
        {"DE", "Vostral ist nicht fertig eingerichtet", "\"Daten/Vostral23.vdb\" und \"QL730Lang.vdb\""},
        {"EN", "Vostral is not completely installed", "\"Daten/Vostral23.vdb\" and \"QL730Lang.vdb\""},
        {"IT", "Vostral non \xE8 installato", "\"Daten/Vostral23.vdb\" e \"QL730Lang.vdb\""},
        {"SP", "Vostral no est\xE1 instalado", "\"Daten/Vostral23.vdb\" y \"QL730Lang.vdb\""},
        {"FR", "Vostral is not completely installed", "\" and \""},
    };
    for (const Case& C : Cases) {
        const std::string Text = MissingDatabasesText(Both, C.Lang);
        // rfind with position 0 can match only at the start, so this tests how the text begins.
        EXPECT_EQ(Text.rfind(C.Start, 0), 0u) << Text;
        EXPECT_NE(Text.find(C.Joined), std::string::npos) << Text;
        EXPECT_NE(Text.find("\"bash scripts/run\""), std::string::npos) << Text;
    }
    // One name alone must come without the joining word.
    EXPECT_EQ(MissingDatabasesText({"QL730Lang.vdb"}, "DE").find("\" und \""), std::string::npos);
}

}  // namespace
