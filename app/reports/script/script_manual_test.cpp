// The report-script manual of each language: it names every statement of
// the script language with an example in its table, and its worked example
// runs without a failed check on a measurement.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/reports/print/print_producer.h"
#include "app/reports/script/script_interpreter.h"
#include "app/reports/script/script_statement.h"
#include "platform/codepage/codepage.h"

namespace {

// Every word that begins a statement, and the reference forms.
const char* const kStatements[] = {"TEXT",  "NL",    "SIZE",    "XPOS", "YPOS", "LINEH",
                                   "LINEV", "TDIAG", "T2DIAG",  "PDIAG", "UDIAG", "PICTURE",
                                   "RDF",   "M1.",   "M2.",     "MUL",  "E2.",  "B2.",
                                   "DIFF"};

std::string Manual(const char* Lang) {
    const char* Root = std::getenv("VOSTRAL_SOURCE_DIR");
    std::ifstream In(std::string(Root ? Root : ".") + "/data/help/" + Lang + "/VostralScript.md",
                     std::ios::binary);
    std::stringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

// The lines of the manual's first fenced block.
std::vector<std::string> Example(const std::string& Text) {
    std::vector<std::string> Lines;
    std::istringstream In(Text);
    std::string Line;
    bool Inside = false;
    while (std::getline(In, Line)) {
        if (Line.rfind("```", 0) == 0) {
            if (Inside) break;
            Inside = true;
            continue;
        }
        if (Inside) Lines.push_back(Utf8ToCp1252(Line));
    }
    return Lines;
}

class ScriptManual : public ::testing::TestWithParam<const char*> {};

// The cells of a table row ("| a | b |" gives a and b, trimmed).
std::vector<std::string> Cells(const std::string& Row) {
    std::vector<std::string> Cells;
    std::istringstream In(Row);
    std::string Cell;
    std::getline(In, Cell, '|');
    while (std::getline(In, Cell, '|')) {
        const size_t First = Cell.find_first_not_of(' ');
        const size_t Last = Cell.find_last_not_of(' ');
        Cells.push_back(First == std::string::npos ? "" : Cell.substr(First, Last - First + 1));
    }
    if (!Cells.empty() && Cells.back().empty()) Cells.pop_back();
    return Cells;
}

TEST_P(ScriptManual, NamesEveryStatementWithAnExample) {
    const std::string Text = Manual(GetParam());
    ASSERT_FALSE(Text.empty());
    for (const std::string Statement : kStatements) {
        // A row whose first cell shows the statement and whose last cell is
        // an example that uses it.
        bool Found = false;
        std::istringstream In(Text);
        std::string Line;
        while (!Found && std::getline(In, Line)) {
            const std::vector<std::string> Row = Cells(Line);
            if (Row.size() < 3) continue;
            const bool Names = Statement == "MUL" ? Row.front().find(" MUL ") != std::string::npos
                                                  : Row.front().rfind("`" + Statement, 0) == 0;
            Found = Names && Row.back().find(Statement) != std::string::npos;
        }
        EXPECT_TRUE(Found) << GetParam() << ": " << Statement;
    }
}

TEST_P(ScriptManual, TheWorkedExampleRunsWithoutAnError) {
    const std::vector<std::string> Script = Example(Manual(GetParam()));
    ASSERT_GT(Script.size(), 20u);
    for (size_t I = 0; I < Script.size(); ++I) {
        const TScriptStatement Statement = ParseScriptLine(Script[I]);
        EXPECT_FALSE(Statement.Error) << GetParam() << " line " << I + 1 << ": " << Script[I];
    }
    TScriptMemoryData Data;
    Data.Id = 1;
    Data.Type = 1;
    Data.Fields = {{"Bezeichnung", "Abgasmessung"}, {"kndNr", "4711"}, {"Name", "Muster"}};
    for (int32_t Number = 1; Number <= 12; ++Number) Data.Values[Number] = {"Wert", "1,5", "%"};
    TRecordingPrintProducer Output;
    TScriptInterpreter Interpreter(Output, {&Data, nullptr, "/nowhere/"});
    EXPECT_EQ(Interpreter.Run(Script, "example.psc"), std::nullopt) << GetParam();
    EXPECT_EQ(Output.finish_count, 1);
}

INSTANTIATE_TEST_SUITE_P(Languages, ScriptManual, ::testing::Values("DE", "EN", "IT", "SP"));

}  // namespace
