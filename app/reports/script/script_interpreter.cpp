// The statements' print lines and the value texts they print.
#include "app/reports/script/script_interpreter.h"

#include <algorithm>

#include "app/base/text/date_tools.h"
#include "app/base/text/number_text.h"
#include "app/base/text/text_helpers.h"
#include "app/reports/diagrams/report_diagrams.h"
#include "app/reports/print/print_file.h"
#include "app/reports/script/script_file.h"

namespace {

// The measurement record's fields that M1.n prints, n = 1..11.
constexpr const char* kMeasurementFields[] = {
    "Bezeichnung", "Zeit", "Sernr", "Pruefer", "Name", "Strasse",
    "PlzOrt",      "kndNr", "Aufgabe", "Kommentar", "Messnr",
};
// Field numbers count from 1 as in M1.n, so the array index is one less. Number 1 is
// "Bezeichnung", the measurement's kind; the field called "Name" is number 5.
constexpr int32_t kMeasurementName = 1;
constexpr int32_t kMeasurementTime = 2;
constexpr int32_t kMeasurementCustomer = 8;
// Fields 9 to 11, "Aufgabe", "Kommentar" and "Messnr", are split at their line ends by AddValue.
// Other fields print in one box, where a line break turns into blanks.
constexpr int32_t kFirstTextOfLines = 9;
constexpr int32_t kLastTextOfLines = 11;
// M2.99: the value stored last.
constexpr int32_t kLastValueNumber = 99;
// A field whose value the value table sets off by an empty line.
constexpr int32_t kPrintFlagGap = 2;

// AddDiagram uses the result without testing it, so Execute may send only these four kinds there.
// A further diagram kind needs a case both here and in Execute.
std::optional<TDiagramKind> DiagramKind(TScriptKind Kind) {
    switch (Kind) {
        case TScriptKind::TDiag: return TDiagramKind::TDiag;
        case TScriptKind::T2Diag: return TDiagramKind::T2Diag;
        case TScriptKind::PDiag: return TDiagramKind::PDiag;
        case TScriptKind::UDiag: return TDiagramKind::UDiag;
        default: return std::nullopt;
    }
}

int32_t Clamp3(int32_t Value) {
    return std::clamp(Value, 0, 999);
}

}  // namespace

std::string ScriptErrorText(int32_t LineNumber, const TScriptError& Error) {
    return "Line " + std::to_string(LineNumber) + ", Col " + std::to_string(Error.Column) +
           "\rError: " + Error.Message;
}

// Without the cast, CP1252 letters such as FC would be negative where char is signed and would
// turn into blanks. Each control character gives its own blank, so a CR LF becomes two and the
// length stays the same.
std::string PrintableText(std::string Text) {
    for (char& C : Text)
        if (static_cast<unsigned char>(C) < ' ') C = ' ';
    return Text;
}

// Limited first, then filled up: 20 gives "020", -5 gives "000" and 1000 gives "999".
std::string ScriptNumber3(int32_t Value) {
    return IntToZeroStr(Clamp3(Value), 3);
}

std::vector<std::string> SplitTextLines(const std::string& Text) {
    // The split stops after 201 lines, so a very long text is not worked through to its end; the
    // one line too many is then cut off.
    std::vector<std::string> Lines = SplitAtLineEnds(Text, kScriptMaxTextLines);
    if (Lines.size() > kScriptMaxTextLines) Lines.resize(kScriptMaxTextLines);
    if (Lines.empty()) Lines.emplace_back();
    return Lines;
}

std::optional<std::string> TScriptInterpreter::Run(const std::vector<std::string>& Lines,
                                                   const std::string& ScriptName) {
    Output_.ClearReport();
    // A measurement's report is named after its kind, customer and day.
    std::string Day = MeasurementFieldText(kMeasurementTime).substr(0, 10);
    // A day of blanks only counts as no day. The search also finds nothing in an empty text, so
    // that stays empty.
    if (Day.find_first_not_of(' ') == std::string::npos) Day.clear();
    Output_.SetReportInfo({MeasurementFieldText(kMeasurementName),
                           MeasurementFieldText(kMeasurementCustomer), Day});
    Add("TI" + PrintableText(ScriptName));
    Add("ML020");
    Add("Lw002");
    // A second run on the same interpreter must not inherit the column where the last one stopped.
    XColumn_ = 0;
    for (size_t Index = 0; Index < Lines.size(); ++Index) {
        // Each line is parsed and carried out before the next is looked at, so lines ahead of a
        // faulty one have already printed. Comments and empty lines count in the line number of
        // the message.
        if (auto Error = Execute(ParseScriptLine(Lines[Index]))) {
            return ScriptErrorText(static_cast<int32_t>(Index + 1), *Error);
        }
    }
    Output_.FinishReport();
    return std::nullopt;
}

std::optional<TScriptError> TScriptInterpreter::Execute(const TScriptStatement& Statement) {
    // DIFF has checks on both sides of the test for stored values. An error found before that test
    // is returned first, then a missing value, and an error behind it only by the common check
    // below. So "DIFF 6 5 2 X 20" without a value 6 reports the missing ID, not the X.
    if (Statement.Kind == TScriptKind::Diff) {
        if (Statement.Error && !Statement.ErrorAfterStoredCheck) return Statement.Error;
        for (int I = 0; I < 2; ++I) {
            if (!StoredValue(Statement.Args[I])) {
                return TScriptError{ScriptMessage::IdNotFound(Statement.Args[I]),
                                    Statement.StoredCheckColumn};
            }
        }
    }
    if (Statement.Error) return Statement.Error;

    const int32_t* Args = Statement.Args;
    switch (Statement.Kind) {
        case TScriptKind::Nothing:
            break;
        case TScriptKind::Text:
            AddBox(Statement.Box, Statement.Length, Statement.Text);
            // Moved on only after the box is out, so XColumn_ is the place where the next box
            // starts.
            XColumn_ += Statement.Length;
            break;
        case TScriptKind::NewLine:
            Add("NL");
            XColumn_ = 0;
            break;
        case TScriptKind::Size:
            // The style is padded or cut to three characters, so the font name starts at a fixed
            // place: "BI" gives "BI Arial" and "BIUX" gives "BIUArial".
            Add("ZE" + ScriptNumber3(Args[0]) + PadToLength(Statement.Text, 3) + "Arial");
            break;
        case TScriptKind::XPos:
            Add("XX" + ScriptNumber3(Args[0]));
            // Limited like the printed number, or further lines of a later value would return to
            // another column than the one printed.
            XColumn_ = Clamp3(Args[0]);
            break;
        case TScriptKind::YPos:
            Add("YY" + ScriptNumber3(Args[0]));
            break;
        case TScriptKind::LineH:
            Add("LH" + ScriptNumber3(Args[0]));
            break;
        case TScriptKind::LineV:
            Add("LV" + ScriptNumber3(Args[0]));
            break;
        case TScriptKind::TDiag:
        case TScriptKind::T2Diag:
        case TScriptKind::PDiag:
        case TScriptKind::UDiag:
            AddDiagram(Statement);
            break;
        case TScriptKind::Picture:
            // The "0" behind each number multiplies it by ten: width 40 and height 20 give
            // "04000200".
            Add("PC" + ScriptNumber3(Args[0]) + "0" + ScriptNumber3(Args[1]) + "0" +
                Environment_.PictureFolder + PrintableText(Statement.Text));
            break;
        case TScriptKind::Rdf:
            AddValueTable(Statement);
            break;
        case TScriptKind::MeasurementField:
            AddValue(Statement, MeasurementFieldText(Args[0]));
            break;
        case TScriptKind::MeasuredValue: {
            // A value that is not stored prints nothing and keeps the place.
            const auto Value = Args[0] == kLastValueNumber ? Data().LastValue()
                                                           : StoredValue(Args[0]);
            // Without the call XColumn_ stays put as well. A unit or label that is not stored
            // still prints its box and moves on.
            if (Value) AddValue(Statement, Value->Wert);
            break;
        }
        case TScriptKind::ValueUnit: {
            const auto Value = StoredValue(Args[0]);
            AddValue(Statement, Value ? Value->Einheit : "?");
            break;
        }
        case TScriptKind::ValueLabel: {
            const auto Value = StoredValue(Args[0]);
            AddValue(Statement, Value ? Value->Bezeichnung : "");
            break;
        }
        case TScriptKind::Diff: {
            // Both values exist here, since the check at the top has already returned if either
            // was missing.
            const double Difference = TextToFloat(StoredValue(Args[0])->Wert) -
                                      TextToFloat(StoredValue(Args[1])->Wert);
            AddValue(Statement, FloatToStrWidth(0, Args[2], Difference));
            break;
        }
    }
    return std::nullopt;
}

// The print lines of this class all pass through here, diagrams and header included, so the length
// limit holds for each of them.
void TScriptInterpreter::Add(const std::string& Line) {
    Output_.AddPrintLine(Line.size() > kMaxPrintFileLine ? Line.substr(0, kMaxPrintFileLine) : Line);
}

void TScriptInterpreter::AddBox(char Box, int32_t Length, const std::string& Text) {
    Add(std::string("T") + Box + ScriptNumber3(Length) + PrintableText(Text));
}

void TScriptInterpreter::AddValue(const TScriptStatement& Statement, const std::string& Text) {
    // MUL reads the text as a number and formats the product anew: "123" with factor 0.1 and two
    // decimals becomes "12,30". Without MUL the text stays as stored.
    const std::string Shown =
        Statement.Mul
            ? FloatToStrWidth(0, Statement.MulDecimals, TextToFloat(Text) * Statement.Factor)
            : Text;
    const bool OfLines = Statement.Kind == TScriptKind::MeasurementField &&
                         Statement.Args[0] >= kFirstTextOfLines &&
                         Statement.Args[0] <= kLastTextOfLines;
    if (!OfLines) {
        AddBox(Statement.Box, Statement.Length, Shown);
    } else {
        const std::vector<std::string> Lines = SplitTextLines(Shown);
        for (size_t I = 0; I < Lines.size(); ++I) {
            // NL goes back to the margin, so XX must follow to reach the value's column again.
            // XColumn_ still holds that column because it is moved on only after the loop.
            if (I > 0) {
                Add("NL");
                Add("XX" + ScriptNumber3(XColumn_));
            }
            AddBox(Statement.Box, Statement.Length, Lines[I]);
        }
    }
    // Counted once however many lines were printed: a comment 60 wide that starts at 30 leaves the
    // column at 90.
    XColumn_ += Statement.Length;
}

void TScriptInterpreter::AddValueTable(const TScriptStatement& Statement) {
    const int32_t* Widths = Statement.Args;
    // One width of 0 drops the whole table, not just its column.
    if (Widths[0] == 0 || Widths[1] == 0 || Widths[2] == 0) return;
    if (!Environment_.Definitions) return;
    const TRecordDefinition* Definition =
        Environment_.Definitions->FindForType(Data().MeasurementType());
    if (!Definition) return;
    bool AnyRow = false;
    // The values are numbered as the measurement read numbered them: only
    // fields that take a value number count, so a field after a date or an
    // extension-record field finds its own value, not its neighbour's.
    int32_t Nr = 0;
    for (const TRecordField& Field : Definition->Fields) {
        if (!Field.TakesValueNumber()) continue;
        // The number is used up even when nothing is stored under it, so later fields keep their
        // own values. A gap belongs to a printed row: a field without a value adds no empty line.
        const auto Value = StoredValue(++Nr);
        if (!Value) continue;
        if (Field.PrintFlag == kPrintFlagGap) Add("NL");
        AddBox('L', Widths[0], Value->Bezeichnung);
        AddBox('R', Widths[1], Value->Wert);
        AddBox('L', Widths[2], Value->Einheit);
        Add("NL");
        AnyRow = true;
    }
    // Every row ends with a new line, which starts the next at the margin.
    if (AnyRow) XColumn_ = 0;
}

void TScriptInterpreter::AddDiagram(const TScriptStatement& Statement) {
    const TScriptData* Values = &Data();
    const TDiagramValueLookup Lookup = [Values](int32_t Nr) -> std::optional<TDiagramValue> {
        const auto Value = Values->Value(Nr);
        if (!Value) return std::nullopt;
        return TDiagramValue{Value->Wert, Value->Einheit};
    };
    for (const std::string& Line :
         DiagramLines(*DiagramKind(Statement.Kind), Clamp3(Statement.Args[0]) * 10,
                      Clamp3(Statement.Args[1]) * 10, Lookup)) {
        Add(Line);
    }
}

std::string TScriptInterpreter::MeasurementFieldText(int32_t Number) const {
    const int32_t Count = static_cast<int32_t>(std::size(kMeasurementFields));
    // A number outside 1..11, such as M1.12, prints "?" and does not end the run.
    if (Number < 1 || Number > Count) return "?";
    if (Number == kMeasurementTime) {
        return FormatDateTimeDE(Data().FieldDateTime(kMeasurementFields[Number - 1]));
    }
    return Data().FieldText(kMeasurementFields[Number - 1]);
}

// Lets the other methods read values without testing for a null measurement. A given one is only
// pointed to, so it must outlive the run.
const TScriptData& TScriptInterpreter::Data() const {
    static const TScriptMemoryData KNoMeasurement;
    return Environment_.Data ? *Environment_.Data : KNoMeasurement;
}

std::optional<TScriptValue> TScriptInterpreter::StoredValue(int32_t Number) const {
    return Data().Value(Number);
}
