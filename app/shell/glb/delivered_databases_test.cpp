// The delivered databases a program folder lacks, and the one message for
// them in each interface language.
#include "app/shell/glb/delivered_databases.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

namespace {

// Checks which database files are reported missing from a program folder and how the message about
// them reads. The first test builds each folder in a fresh temporary directory and compares the
// exact list, order included. The second hands fixed lists straight to the text function, so it
// needs no files.
TEST(DeliveredDatabases, MissingOnesAreNamedAsTheFolderNamesThem) {
    struct Case {
        bool Main, Language;
        std::vector<std::string> Missing;
    } cases[] = {
        {true, true, {}},
        {false, true, {"Daten/Vostral23.vdb"}},
        {true, false, {"QL730Lang.vdb"}},
        {false, false, {"Daten/Vostral23.vdb", "QL730Lang.vdb"}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const std::string app = dir.path().toStdString() + "/";
        std::filesystem::create_directories(app + "Daten");
        // The content is just "x", so a file counts as present without being a valid database.
        if (c.Main) std::ofstream(app + "Daten/Vostral23.vdb") << "x";
        if (c.Language) std::ofstream(app + "QL730Lang.vdb") << "x";
        EXPECT_EQ(MissingDatabases(app), c.Missing) << c.Main << c.Language;
    }
    // A folder where the file should be is no database.
    QTemporaryDir dir;
    const std::string app = dir.path().toStdString() + "/";
    std::filesystem::create_directories(app + "QL730Lang.vdb");
    std::filesystem::create_directories(app + "Daten");
    std::ofstream(app + "Daten/Vostral23.vdb") << "x";
    EXPECT_EQ(MissingDatabases(app), std::vector<std::string>{"QL730Lang.vdb"});
}

TEST(DeliveredDatabases, OneMessageInTheInterfaceLanguage) {
    const std::vector<std::string> both = {"Daten/Vostral23.vdb", "QL730Lang.vdb"};
    struct Case {
        const char* Lang;
        const char* Start;
        const char* Joined;
    } cases[] = {
        {"DE", "Vostral ist nicht fertig eingerichtet", "\"Daten/Vostral23.vdb\" und \"QL730Lang.vdb\""},
        {"EN", "Vostral is not completely installed", "\"Daten/Vostral23.vdb\" and \"QL730Lang.vdb\""},
        {"IT", "Vostral non \xE8 installato", "\"Daten/Vostral23.vdb\" e \"QL730Lang.vdb\""},
        {"SP", "Vostral no est\xE1 instalado", "\"Daten/Vostral23.vdb\" y \"QL730Lang.vdb\""},
        {"FR", "Vostral is not completely installed", "\" and \""},
    };
    // FR has no text of its own here and expects the English one. The Italian and Spanish starts
    // hold single CP1252 bytes, so the text is not expected in UTF-8.
    for (const Case& c : cases) {
        const std::string text = MissingDatabasesText(both, c.Lang);
        // rfind with position 0 can match only at the very start, so the message has to begin with
        // this text.
        EXPECT_EQ(text.rfind(c.Start, 0), 0u) << text;
        EXPECT_NE(text.find(c.Joined), std::string::npos) << text;
        EXPECT_NE(text.find("\"bash scripts/run\""), std::string::npos) << text;
    }
    // A single name has nothing to be joined with, so the joining word must not appear.
    EXPECT_EQ(MissingDatabasesText({"QL730Lang.vdb"}, "DE").find("\" und \""), std::string::npos);
}

}  // namespace
