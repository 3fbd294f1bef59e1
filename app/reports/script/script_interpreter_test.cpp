// Running scripts: the print lines of every statement, the value texts, the
// value table, and how a failed check ends a run.
#include "app/reports/script/script_interpreter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

#include "app/reports/diagrams/report_diagrams.h"
#include "platform/datetime/datetime.h"

namespace {

// The case's name in test lists: its script, letters and digits only.
std::string CaseName(const std::vector<std::string>& Script) {
    std::string Name;
    std::string Text;
    for (const std::string& Line : Script) Text += Line + " ";
    if (!Text.empty()) Text.pop_back();
    // The cast is needed because isalnum is undefined for negative values, which CP1252 letters
    // can be. A script "TEXT C 30 'x'" is listed as "TEXT_C_30__x_".
    for (char C : Text) Name += std::isalnum(static_cast<unsigned char>(C)) ? C : '_';
    return Name.empty() ? "empty" : Name;
}

using TLines = std::vector<std::string>;

// The first line matches the script name that RunScript passes, and Body() skips as many lines as
// stand here. A change to the header that Run prints has to be made here too.
const TLines kHeader = {"TIsample.psc", "ML020", "Lw002"};
const std::string kPictures = "/opt/vostral/report/";

// The sample that most tests print. The value numbers have gaps: 1, 3, 5 and 8 are stored, so 2
// and 6 serve as values that are not there, and 8 is the last one for M2.99.
TScriptMemoryData Measurement() {
    TScriptMemoryData Data;
    Data.Id = 7;
    // The same type number as in Definitions(), so that the value table finds its fields.
    Data.Type = 3;
    Data.Fields = {{"Bezeichnung", "Abgasmessung"}, {"Sernr", "QL-0815"},
                   {"Pruefer", "Huber"},            {"Name", "M\xfcller GmbH"},
                   {"Strasse", "Hauptstr. 1"},      {"PlzOrt", "80331 M\xfcnchen"},
                   {"kndNr", "K0042"},              {"Aufgabe", ""},
                   {"Kommentar", "first line\r\nsecond line"},
                   {"Messnr", "12"}};
    // A day above 12 shows at once if day and month were swapped in the printed text.
    Data.Zeit = *TryEncodeDateTime({2026, 12, 13}, {9, 5, 0, 0});
    // The literal is split because C is a hex digit too: written in one piece, the escape would
    // run on and take it in.
    Data.Values = {{1, {"Abgastemp.", "182,4", "\xb0" "C"}},
                   {3, {"O2", "4,2", "%"}},
                   {5, {"CO", "123", "ppm"}},
                   {8, {"Wirkungsgrad", "93,1", "%"}}};
    return Data;
}

// The definition of type 3: four fields, the third set off by an empty line.
TRecordDefinitions Definitions() {
    TRecordDefinition Definition;
    Definition.TypeNo = 3;
    // Five flags make five fields, which take the value numbers 1 to 5. The stored value 8 has no
    // field and so gets no row in the table.
    for (int32_t Flag : {0, 0, 2, 0, 0}) {
        TRecordField Field;
        Field.PrintFlag = Flag;
        Definition.Fields.push_back(Field);
    }
    TRecordDefinitions All;
    All.Add(Definition);
    return All;
}

// Holds what one run leaves behind: the recorded lines and counts, and the error text if it
// stopped.
struct TRun {
    TRecordingPrintProducer Output;
    std::optional<std::string> Error;
    // The lines after the report's three header lines.
    TLines Body() const {
        // A run that printed less than the header gives an empty body, as the iterator below would
        // otherwise lie past the end.
        if (Output.lines.size() < kHeader.size()) return {};
        return TLines(Output.lines.begin() + static_cast<long>(kHeader.size()), Output.lines.end());
    }
};

// Fills the caller's TRun, since the interpreter works on its Output by reference. Data is not
// copied either; a temporary passed in lasts until the call is over, which is long enough.
void RunScript(TRun& Run, const TLines& Script, const TScriptData& Data,
               const TRecordDefinitions* Defs) {
    TScriptInterpreter Interpreter(Run.Output, {&Data, Defs, kPictures});
    Run.Error = Interpreter.Run(Script, "sample.psc");
}

// Printed holds the lines expected after the header, in order. An empty list means that the
// statement runs without an error and prints nothing.
struct TStatementCase {
    TLines Script;
    TLines Printed;
};

// GoogleTest finds this by the argument's type and uses it to show the case in its messages, in
// place of the raw bytes of the struct.
void PrintTo(const TStatementCase& Case, std::ostream* Out) {
    *Out << CaseName(Case.Script);
}

class ScriptStatementLines : public ::testing::TestWithParam<TStatementCase> {};

// Each case is a run of its own on fresh data, so no column or line carries over from one to the
// next. A good run must also finish the report exactly once.
TEST_P(ScriptStatementLines, PrintsItsLines) {
    const TScriptMemoryData Data = Measurement();
    const TRecordDefinitions Defs = Definitions();
    TRun Run;
    RunScript(Run, GetParam().Script, Data, &Defs);
    ASSERT_FALSE(Run.Error) << *Run.Error;
    EXPECT_EQ(Run.Body(), GetParam().Printed);
    EXPECT_EQ(Run.Output.finish_count, 1);
}

// Some results worked out: DIFF 3 1 0 is 4,2 - 182,4 = -178,2, printed without decimals as -178.
// M1.11 MUL 2,5 1 is 12 * 2,5 = 30,0; the factor may have a point or a comma. In the table, values
// 2 and 4 are not stored and give no row, and the single NL before O2 is the gap of the third
// field. The comment printed after a box of 30 mm returns to XX030, and the text behind it follows
// its second line.
INSTANTIATE_TEST_SUITE_P(
    Statements, ScriptStatementLines,
    ::testing::Values(
        TStatementCase{{"TEXT C 30 'x'"}, {"TM030x"}},
        TStatementCase{{"text l 30 'Hallo'"}, {"TL030Hallo"}},
        TStatementCase{{"TEXT R 5 'a'#39'b'"}, {"TR005a'b"}},
        TStatementCase{{"NL"}, {"NL"}},
        TStatementCase{{"SIZE 12 'BI'"}, {"ZE012BI Arial"}},
        TStatementCase{{"SIZE 10"}, {"ZE010   Arial"}},
        TStatementCase{{"SIZE 8 'BIUX'"}, {"ZE008BIUArial"}},
        // A number wider than its field is taken as the largest that fits.
        TStatementCase{{"SIZE 1000 'B'"}, {"ZE999B  Arial"}},
        TStatementCase{{"XPOS 20"}, {"XX020"}},
        TStatementCase{{"XPOS -5"}, {"XX000"}},
        TStatementCase{{"YPOS 150"}, {"YY150"}},
        TStatementCase{{"LINEH 170"}, {"LH170"}},
        TStatementCase{{"LINEV 0"}, {"LV000"}},
        TStatementCase{{"PICTURE 'logo.png' 40 20"},
                       {"PC04000200/opt/vostral/report/logo.png"}},
        TStatementCase{{"M1.1 L 40"}, {"TL040Abgasmessung"}},
        TStatementCase{{"M1.2 L 40"}, {"TL04013.12.2026 09:05"}},
        TStatementCase{{"M1.5 R 50"}, {"TR050M\xfcller GmbH"}},
        TStatementCase{{"M1.8 C 20"}, {"TM020K0042"}},
        TStatementCase{{"M1.11 L 10"}, {"TL01012"}},
        TStatementCase{{"M1.12 L 10"}, {"TL010?"}},
        TStatementCase{{"M1.99 L 10"}, {"TL010?"}},
        TStatementCase{{"M2.5 R 20"}, {"TR020123"}},
        TStatementCase{{"M2.5 MUL 0.1 2 R 20"}, {"TR02012,30"}},
        TStatementCase{{"M2.1 MUL 1 0 L 10"}, {"TL010182"}},
        TStatementCase{{"M1.11 MUL 2,5 1 L 10"}, {"TL01030,0"}},
        // Not stored: nothing printed, the place kept.
        TStatementCase{{"M2.6 L 20"}, {}},
        TStatementCase{{"M2.99 L 20"}, {"TL02093,1"}},
        TStatementCase{{"E2.5 L 15"}, {"TL015ppm"}},
        TStatementCase{{"E2.6 L 15"}, {"TL015?"}},
        TStatementCase{{"B2.5 L 50"}, {"TL050CO"}},
        TStatementCase{{"B2.6 L 50"}, {"TL050"}},
        TStatementCase{{"DIFF 5 3 2 R 20"}, {"TR020118,80"}},
        TStatementCase{{"DIFF 3 1 0 L 20"}, {"TL020-178"}},
        TStatementCase{{"; TEXT L 10 'x'", "", "   "}, {}},
        // Texts of several lines: each further line at the value's column.
        TStatementCase{{"XPOS 20", "M1.10 L 60"},
                       {"XX020", "TL060first line", "NL", "XX020", "TL060second line"}},
        TStatementCase{{"TEXT L 30 'a'", "M1.10 R 60", "TEXT L 5 'b'"},
                       {"TL030a", "TR060first line", "NL", "XX030", "TR060second line",
                        "TL005b"}},
        TStatementCase{{"XPOS 20", "NL", "M1.10 L 60"},
                       {"XX020", "NL", "TL060first line", "NL", "XX000",
                        "TL060second line"}},
        // An empty text of several lines still prints its box.
        TStatementCase{{"M1.9 L 60"}, {"TL060"}},
        // The value table: rows for the stored values, a gap before the third field.
        TStatementCase{{"RDF 40 20 15"},
                       {"TL040Abgastemp.", "TR020182,4", "TL015\xb0" "C", "NL",
                        "NL", "TL040O2", "TR0204,2", "TL015%", "NL",
                        "TL040CO", "TR020123", "TL015ppm", "NL"}},
        TStatementCase{{"RDF 0 20 15"}, {}},
        TStatementCase{{"RDF 40 20 0"}, {}},
        // After the table's last new line the next value line starts at the margin.
        TStatementCase{{"XPOS 50", "RDF 40 20 15", "M1.10 L 60"},
                       {"XX050", "TL040Abgastemp.", "TR020182,4", "TL015\xb0" "C", "NL", "NL",
                        "TL040O2", "TR0204,2", "TL015%", "NL", "TL040CO", "TR020123",
                        "TL015ppm", "NL", "TL060first line", "NL", "XX000",
                        "TL060second line"}}));

TEST(ScriptInterpreter, AScriptOfCommentsGivesTheHeaderAndFinishes) {
    const TScriptMemoryData Data = Measurement();
    TRun Run;
    // The definitions may be null here because only RDF looks at them.
    RunScript(Run, {"; only", ";comments"}, Data, nullptr);
    EXPECT_FALSE(Run.Error);
    EXPECT_EQ(Run.Output.lines, kHeader);
    EXPECT_EQ(Run.Output.clear_count, 1);
    EXPECT_EQ(Run.Output.finish_count, 1);
}

TEST(ScriptInterpreter, ValueTableNeedsTheTypesDefinition) {
    TScriptMemoryData Data = Measurement();
    const TRecordDefinitions Defs = Definitions();
    TRun Unknown;
    // The definitions hold type 3 only, so the lookup for type 4 finds nothing. The table is then
    // left out without an error, just as with no definitions at all in the second run.
    Data.Type = 4;
    RunScript(Unknown, {"RDF 40 20 15"}, Data, &Defs);
    EXPECT_FALSE(Unknown.Error);
    EXPECT_EQ(Unknown.Body(), TLines{});
    TRun NoDefinitions;
    RunScript(NoDefinitions, {"RDF 40 20 15"}, Measurement(), nullptr);
    EXPECT_EQ(NoDefinitions.Body(), TLines{});
}

TEST(ScriptInterpreter, ValueTableRowsFollowTheValueNumbersOfTheRead) {
    // The date field takes no value number, so the second value belongs to
    // the third field, whose print mark sets it off by an empty line.
    TRecordDefinition Definition;
    Definition.TypeNo = 3;
    // Four fields but three values. Counting every field would give value 1 to the date and set
    // the gap before "c"; counting only fields that take a number sets it before "b".
    for (const auto& [Code, Flag] : std::vector<std::pair<std::string, int32_t>>{
             {"DT", 0}, {"NE", 0}, {"NE", 2}, {"NE", 0}}) {
        TRecordField Field;
        Field.Code = Code;
        Field.PrintFlag = Flag;
        Definition.Fields.push_back(Field);
    }
    TRecordDefinitions Defs;
    Defs.Add(Definition);
    TScriptMemoryData Data = Measurement();
    Data.Values = {{1, {"a", "1", ""}}, {2, {"b", "2", ""}}, {3, {"c", "3", ""}}};
    TRun Run;
    RunScript(Run, {"RDF 10 10 10"}, Data, &Defs);
    EXPECT_FALSE(Run.Error);
    // The units are empty, yet each row still prints its third box, "TL010".
    EXPECT_EQ(Run.Body(), (TLines{"TL010a", "TR0101", "TL010", "NL",
                                  "NL", "TL010b", "TR0102", "TL010", "NL",
                                  "TL010c", "TR0103", "TL010", "NL"}));
}

TEST(ScriptInterpreter, DiagramsDrawAtTheCornerInTenths) {
    const TScriptMemoryData Data = Measurement();
    // Does the same as the lookup in AddDiagram, so that both sides draw from the same values.
    const TDiagramValueLookup Lookup = [&Data](int32_t Nr) -> std::optional<TDiagramValue> {
        auto Value = Data.Value(Nr);
        if (!Value) return std::nullopt;
        return TDiagramValue{Value->Wert, Value->Einheit};
    };
    const struct {
        const char* Line;
        TDiagramKind Kind;
    } Cases[] = {{"TDIAG 20 100", TDiagramKind::TDiag},
                 {"T2DIAG 20 100", TDiagramKind::T2Diag},
                 {"PDIAG 20 100", TDiagramKind::PDiag},
                 {"UDIAG 20 100", TDiagramKind::UDiag}};
    for (const auto& Case : Cases) {
        TRun Run;
        RunScript(Run, {Case.Line}, Data, nullptr);
        ASSERT_FALSE(Run.Error) << Case.Line;
        // The expected lines come from DiagramLines itself. This checks only what the interpreter
        // hands over: the right kind, the corner 20, 100 as 200, 1000, and the values. What a
        // diagram looks like is not tested here.
        EXPECT_EQ(Run.Body(), DiagramLines(Case.Kind, 200, 1000, Lookup)) << Case.Line;
    }
}

// Error is the whole message with its line and column. LinesPrinted tells how far the run got
// before it stopped.
struct TFailCase {
    TLines Script;
    const char* Error;
    size_t LinesPrinted;  // after the header
};

void PrintTo(const TFailCase& Case, std::ostream* Out) {
    *Out << CaseName(Case.Script);
}

class ScriptRunError : public ::testing::TestWithParam<TFailCase> {};

TEST_P(ScriptRunError, StopsAtTheFirstFailedCheckWithoutFinishing) {
    const TScriptMemoryData Data = Measurement();
    TRun Run;
    // No definitions are needed, as none of the failing scripts has a value table.
    RunScript(Run, GetParam().Script, Data, nullptr);
    ASSERT_TRUE(Run.Error);
    EXPECT_EQ(*Run.Error, GetParam().Error);
    // The lines printed before the error stay in the output, while the report must not be
    // finished.
    EXPECT_EQ(Run.Body().size(), GetParam().LinesPrinted);
    EXPECT_EQ(Run.Output.finish_count, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ScriptRunError,
    ::testing::Values(
        TFailCase{{"TEXT L 0 'x'"}, "Line 1, Col 10\rError: Length 1..200 required", 0},
        TFailCase{{"NL", "; note", "TEXT Z 10 'x'", "NL"},
                  "Line 3, Col 8\rError: L, R or C required", 1},
        TFailCase{{"M2.5 R 10", "M2.5 Q 10"}, "Line 2, Col 8\rError: L,R or C required", 1},
        TFailCase{{"M3.1 L 10"}, "Line 1, Col 6\rError: M1 or M2 required", 0},
        TFailCase{{"M15 L 10"}, "Line 1, Col 5\rError: \".\" missing", 0},
        TFailCase{{"TDIAG 10 0"}, "Line 1, Col 11\rError: Top = 0 not allowed", 0},
        TFailCase{{"PICTURE '' 1 1"},
                  "Line 1, Col 12\rError: \"Form Picture 'Filename' width height\" required", 0},
        TFailCase{{"E2.0 L 1"}, "Line 1, Col 6\rError: 1 .. 99 required", 0},
        TFailCase{{"DIFF 5 3 11 R 10"}, "Line 1, Col 13\rError: 0 .. 10 required", 0},
        TFailCase{{"GO"}, "Line 1, Col 3\rError: Unknown Command", 0},
        // A value of DIFF that is not stored, named by its number.
        TFailCase{{"DIFF 5 6 2 R 20"}, "Line 1, Col 12\rError: ID 6 not found", 0},
        TFailCase{{"DIFF 6 5 2 R 20"}, "Line 1, Col 12\rError: ID 6 not found", 0},
        // ... is found before an error in the align behind it.
        TFailCase{{"DIFF 6 5 2 X 20"}, "Line 1, Col 12\rError: ID 6 not found", 0},
        TFailCase{{"DIFF 5 3 2 X 20"}, "Line 1, Col 14\rError: L,R or C required", 0}));

TEST(ScriptInterpreter, ARunStartsAfreshFromTheMarginAndClearsTheReport) {
    const TScriptMemoryData Data = Measurement();
    TRecordingPrintProducer Output;
    TScriptInterpreter Interpreter(Output, {&Data, nullptr, kPictures});
    // Leaves the column at 40 + 5 = 45. If the next run kept it, the second comment line would go
    // to XX045 and not to XX000.
    ASSERT_FALSE(Interpreter.Run({"XPOS 40", "TEXT L 5 'x'"}, "sample.psc"));
    // Run returns an empty optional on success, which is why the tests assert false.
    ASSERT_FALSE(Interpreter.Run({"M1.10 L 60"}, "sample.psc"));
    EXPECT_EQ(Output.clear_count, 2);
    // Only the second run's lines are left, as each run clears the report before it adds its
    // header.
    EXPECT_EQ(Output.lines, (TLines{"TIsample.psc", "ML020", "Lw002", "TL060first line", "NL",
                                    "XX000", "TL060second line"}));
}

TEST(ScriptInterpreter, TheReportIsNamedAfterTheMeasurementsKindCustomerAndDay) {
    const TScriptMemoryData Data = Measurement();
    TRecordingPrintProducer Output;
    TScriptInterpreter Interpreter(Output, {&Data, nullptr, kPictures});
    ASSERT_FALSE(Interpreter.Run({"NL"}, "sample.psc"));
    // The day is the first ten characters of "13.12.2026 09:05".
    EXPECT_EQ(Output.info, (TReportInfo{"Abgasmessung", "K0042", "13.12.2026"}));
    // Without a measurement the report says nothing of itself.
    TScriptInterpreter Bare(Output, {nullptr, nullptr, kPictures});
    ASSERT_FALSE(Bare.Run({"NL"}, "sample.psc"));
    EXPECT_EQ(Output.info, (TReportInfo{"", "", ""}));
}

TEST(ScriptInterpreter, WithoutAMeasurementValuesAreNotStored) {
    TRecordingPrintProducer Output;
    TScriptInterpreter Interpreter(Output, {nullptr, nullptr, kPictures});
    EXPECT_FALSE(Interpreter.Run({"M2.5 L 10", "E2.5 L 10", "M1.1 L 10"}, "x"));
    // The measured value prints no line, its unit prints "?", and the measurement field prints an
    // empty box.
    EXPECT_EQ(Output.lines, (TLines{"TIx", "ML020", "Lw002", "TL010?", "TL010"}));
}

TEST(ScriptInterpreter, ATextOfManyLinesPrintsItsFirstLinesOnly) {
    TScriptMemoryData Data;
    std::string Comment;
    // 1000 lines are five times what a text may print.
    for (int I = 0; I < 1000; ++I) Comment += "l\n";
    Data.Fields = {{"Kommentar", Comment}};
    TRecordingPrintProducer Output;
    TScriptInterpreter Interpreter(Output, {&Data, nullptr, kPictures});
    ASSERT_FALSE(Interpreter.Run({"M1.10 L 10"}, "x"));
    // The first line alone, then three lines for every further one.
    EXPECT_EQ(Output.lines.size(), 3 + 1 + 3 * (kScriptMaxTextLines - 1));
}

TEST(ScriptInterpreter, EveryPrintLineIsOneLineAPrintFileCanHold) {
    TScriptMemoryData Data;
    Data.Fields = {{"Name", "M\xfcller\r\nGmbH"}};
    // The length is given because a string built from the literal alone would end at the zero
    // byte.
    Data.Values = {{1, {"Zeile\neins", "1\t2", std::string("x\0y", 3)}}};
    TRecordDefinition Definition;
    // One default field, which takes value number 1.
    Definition.Fields.resize(1);
    TRecordDefinitions Defs;
    Definition.TypeNo = 1;
    Defs.Add(Definition);
    Data.Type = 1;
    TRecordingPrintProducer Output;
    TScriptInterpreter Interpreter(Output, {&Data, &Defs, "/r/"});
    const std::string Long(5000, 'x');
    // ^M and #n put control characters between the quoted parts, and the script name and the
    // stored texts carry some as well. Each source of text has to be cleaned on its way into a
    // print line.
    ASSERT_FALSE(Interpreter.Run({"TEXT L 10 'a'^M'b'#0'c'#10", "M1.5 L 20", "RDF 10 10 10",
                                  "PICTURE 'p'#9'.png' 1 1", "TEXT L 10 '" + Long.substr(0, 4000) + "'"},
                                 std::string("t\r.psc")));
    EXPECT_EQ(Output.lines[0], "TIt .psc");
    EXPECT_EQ(Output.lines[3], "TL010a b c ");
    // "Name" is field 5 and not a text of several lines, so its CR LF is not split but becomes two
    // blanks.
    EXPECT_EQ(Output.lines[4], "TL020M\xfcller  GmbH");
    EXPECT_EQ(Output.lines[5], "TL010Zeile eins");
    EXPECT_EQ(Output.lines[6], "TR0101 2");
    EXPECT_EQ(Output.lines[7], "TL010x y");
    EXPECT_EQ(Output.lines[9], "PC00100010/r/p .png");
    // The text has 4000 characters, and the cut counts the "TL010" in front of it as well.
    EXPECT_EQ(Output.lines[10].size(), 1024u);
}

TEST(ScriptInterpreter, SplitsTextsAtEveryKindOfLineEnd) {
    // An empty text gives one empty line here, unlike SplitAtLineEnds, which gives none: the box
    // has to be printed all the same.
    EXPECT_EQ(SplitTextLines(""), TLines{""});
    EXPECT_EQ(SplitTextLines("a"), TLines{"a"});
    // The CR LF at the end adds no fifth line, while the two line ends in a row below do give an
    // empty line between them.
    EXPECT_EQ(SplitTextLines("a\r\nb\rc\nd\r\n"), (TLines{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitTextLines("a\n\nb"), (TLines{"a", "", "b"}));
}

}  // namespace
