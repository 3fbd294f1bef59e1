// The delivered report scripts: every measurement type's record definition
// names a script that exists in its language, every script runs without a
// failed check on a measurement of its type, and its print lines are those
// of its golden file. VOSTRAL_UPDATE_GOLDEN=1 writes the golden files anew.
#include <gtest/gtest.h>

#include <QDir>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "app/instrument/recorddefs/record_definitions.h"
#include "app/reports/script/script_file.h"
#include "app/reports/script/script_interpreter.h"
#include "app/reports/testing/sample_measurement.h"

namespace {

// Runs the same two checks once per language. SetUp loads the language's record definitions; one
// test compares the script names in them with the files in the report folder, the other interprets
// each named script and compares the lines it prints. All paths start at SourceDir(), so the tests
// need either VOSTRAL_SOURCE_DIR or the source tree as working directory.
const char* const kLanguages[] = {"DE", "EN", "IT", "SP"};

std::string SourceDir() {
    const char* Root = std::getenv("VOSTRAL_SOURCE_DIR");
    return std::string(Root ? Root : ".") + "/";
}

// A file that cannot be opened gives an empty text, so a missing golden file shows up as a
// difference from the printed lines.
std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::stringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

std::string LinesText(const std::vector<std::string>& Lines) {
    std::string Text;
    for (const std::string& Line : Lines) Text += Line + "\n";
    return Text;
}

class DeliveredScripts : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        Lang_ = GetParam();
        // A fatal failure in SetUp keeps the test body from running, so neither test loops over an
        // empty list and passes without checking anything.
        ASSERT_EQ(Definitions_.LoadFolder(SourceDir() + "data/rdf/" + Lang_), std::nullopt);
        ASSERT_GT(Definitions_.Count(), 0);
    }
    std::string ScriptPath(const std::string& Name) const {
        return SourceDir() + "data/report/" + Lang_ + "/" + Name;
    }

    std::string Lang_;
    TRecordDefinitions Definitions_;
};

TEST_P(DeliveredScripts, EveryScriptNamedIsThereAndEveryScriptIsNamed) {
    std::set<std::string> Named;
    for (const TRecordDefinition& Definition : Definitions_.All()) {
        if (Definition.ReportScript.empty()) continue;
        EXPECT_TRUE(IsPlainScriptName(Definition.ReportScript)) << Definition.ReportScript;
        // Definitions may share a script: the set folds repeated names and makes the comparison
        // independent of the folder's listing order.
        Named.insert(Definition.ReportScript);
    }
    const QStringList Files =
        QDir(QString::fromStdString(SourceDir() + "data/report/" + Lang_)).entryList({"*.psc"});
    std::set<std::string> There;
    for (const QString& File : Files) There.insert(File.toStdString());
    EXPECT_EQ(Named, There);
}

TEST_P(DeliveredScripts, EachRunsOnItsMeasurementAsItsGoldenFileSays) {
    const bool Update = std::getenv("VOSTRAL_UPDATE_GOLDEN") != nullptr;
    const std::string GoldenDir = SourceDir() + "app/reports/script/testdata/" + Lang_ + "/";
    // An ofstream creates the file but not its folder.
    if (Update) QDir().mkpath(QString::fromStdString(GoldenDir));
    int Runs = 0;
    for (const TRecordDefinition& Definition : Definitions_.All()) {
        const std::string& Name = Definition.ReportScript;
        if (Name.empty()) continue;
        SCOPED_TRACE(Lang_ + "/" + Name);
        std::vector<std::string> Lines;
        ASSERT_EQ(ReadScriptLines(ScriptPath(Name), Lines), std::nullopt);
        const TScriptMemoryData Data = SampleMeasurement(Definition);
        TRecordingPrintProducer Output;
        // The interpreter is handed pointers, so the data and the definitions have to outlive it.
        TScriptInterpreter Interpreter(Output, {&Data, &Definitions_, "report/"});
        ASSERT_EQ(Interpreter.Run(Lines, Name), std::nullopt);
        EXPECT_EQ(Output.finish_count, 1);
        ++Runs;

        const std::string Golden = GoldenDir + Name.substr(0, Name.rfind('.')) + ".lines";
        const std::string Printed = LinesText(Output.lines);
        if (Update) {
            std::ofstream(Golden, std::ios::binary) << Printed;
        } else {
            EXPECT_EQ(Printed, ReadFile(Golden)) << "golden file " << Golden;
        }
    }
    // Counts definitions that have a script, not distinct scripts; a new one in a language changes
    // this number.
    EXPECT_EQ(Runs, 11);
}

INSTANTIATE_TEST_SUITE_P(Languages, DeliveredScripts, ::testing::ValuesIn(kLanguages));

}  // namespace
