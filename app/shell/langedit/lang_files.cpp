// The language editor's file page: rows out of record-definition and script
// lines, and back.
#include "app/shell/langedit/lang_files.h"

#include <filesystem>
#include <system_error>

#include "app/base/text/scanner.h"
#include "app/base/text/text_helpers.h"
#include "app/reports/script/script_file.h"
#include "platform/codepage/codepage.h"

namespace {

// The text field of a record-definition line: 1-based column and width.
struct TRdfField {
    char Kind;
    int32_t Column;
    int32_t Width;
};
constexpr TRdfField kRdfFields[] = {{'A', 3, 20}, {'F', 11, 20}, {'T', 3, 50}};
constexpr int32_t kRdfCommentColumn = 60;
constexpr int32_t kRdfCommentWidth = 50;
constexpr size_t kScriptCommentMax = 100;

const TRdfField* RdfFieldOf(const std::string& Line) {
    if (Line.empty()) return nullptr;
    for (const TRdfField& Field : kRdfFields) {
        if (Line[0] == Field.Kind) return &Field;
    }
    return nullptr;
}

// Columns Column.. of Line, Width wide (1-based), as far as the line reaches.
std::string Columns(const std::string& Line, int32_t Column, int32_t Width) {
    const size_t Start = static_cast<size_t>(Column - 1);
    if (Start >= Line.size()) return {};
    return Line.substr(Start, static_cast<size_t>(Width));
}

// Where the string of a TEXT statement stands in its line (0-based, End past
// its last character, blanks after it not included) and what it reads as.
struct TScriptString {
    size_t Start = 0;
    size_t End = 0;
    std::string Text;
    // Every quoted part ends with its quote.
    bool Closed = true;
};

// The string of a TEXT line; none for any other line or one that cannot be
// read (no alignment word, no length, no string).
std::optional<TScriptString> ScriptStringOf(const std::string& Line) {
    TScanner Scanner;
    int32_t Pos = 1;
    if (UpperTransliterate(Scanner.ScanIdentifier(Line, Pos)) != "TEXT") return std::nullopt;
    Scanner.ScanIdentifier(Line, Pos);
    if (Scanner.ScanError != ScanErrorNone) return std::nullopt;
    Scanner.ScanInteger(Line, Pos);
    if (Scanner.ScanError != ScanErrorNone) return std::nullopt;
    TScriptString Result;
    Result.Start = static_cast<size_t>(Pos - 1);
    Result.Text = Scanner.ScanString(Line, Pos);
    if (Scanner.ScanError != ScanErrorNone) return std::nullopt;
    Result.End = std::min(static_cast<size_t>(Pos - 1), Line.size());
    while (Result.End > Result.Start && Line[Result.End - 1] == ' ') --Result.End;
    // A quote inside a quoted part ends it, so the quotes of a string pair
    // up unless its last part runs to the end of the line.
    size_t Quotes = 0;
    for (size_t I = Result.Start; I < Result.End; ++I) Quotes += Line[I] == '\'' ? 1 : 0;
    Result.Closed = Quotes % 2 == 0;
    return Result;
}

bool IsLineOf(const TLangFileRow& Row, const std::vector<std::string>& Lines) {
    return Row.LineNo >= 0 && static_cast<size_t>(Row.LineNo) < Lines.size();
}

}  // namespace

std::vector<TLangFileRow> RecordDefinitionRows(const std::vector<std::string>& Lines) {
    std::vector<TLangFileRow> Rows;
    for (size_t I = 0; I < Lines.size(); ++I) {
        const std::string Line = Lines[I] + " ";
        const TRdfField* Field = RdfFieldOf(Line);
        if (Field == nullptr) continue;
        Rows.push_back({std::string(1, Field->Kind),
                        TrimBlanks(Columns(Line, kRdfCommentColumn, kRdfCommentWidth)),
                        TrimBlanks(Columns(Line, Field->Column, Field->Width)),
                        static_cast<int>(I)});
    }
    return Rows;
}

std::vector<TLangFileRow> ReportScriptRows(const std::vector<std::string>& Lines) {
    std::vector<TLangFileRow> Rows;
    for (size_t I = 0; I < Lines.size(); ++I) {
        const std::string& Line = Lines[I];
        const std::optional<TScriptString> String = ScriptStringOf(Line);
        // A line that would not be written back is not offered either.
        if (!String || !String->Closed) continue;
        std::string Comment;
        const size_t Hash = Line.find('#', String->End);
        if (Hash != std::string::npos) {
            Comment = TrimBlanks(Line.substr(Hash + 1));
            if (Comment.size() > kScriptCommentMax) Comment.resize(kScriptCommentMax);
        }
        Rows.push_back({"Text", Comment, TrimBlanks(String->Text), static_cast<int>(I)});
    }
    return Rows;
}

void ApplyRecordDefinitionRows(std::vector<std::string>& Lines,
                               const std::vector<TLangFileRow>& Rows) {
    for (const TLangFileRow& Row : Rows) {
        if (!IsLineOf(Row, Lines)) continue;
        std::string& Line = Lines[static_cast<size_t>(Row.LineNo)];
        const TRdfField* Field = RdfFieldOf(Line);
        if (Field == nullptr || Row.Kind != std::string(1, Field->Kind)) continue;
        Line = OverlayText(TrimBlanks(Row.Text), Line, Field->Column, Field->Width);
    }
}

void ApplyReportScriptRows(std::vector<std::string>& Lines, const std::vector<TLangFileRow>& Rows) {
    for (const TLangFileRow& Row : Rows) {
        if (!IsLineOf(Row, Lines)) continue;
        std::string& Line = Lines[static_cast<size_t>(Row.LineNo)];
        const std::optional<TScriptString> String = ScriptStringOf(Line);
        if (!String || !String->Closed) continue;
        Line = Line.substr(0, String->Start) + ScriptStringLiteral(Row.Text) +
               Line.substr(String->End);
    }
}

std::string ScriptStringLiteral(const std::string& Text) {
    std::string Result;
    bool InQuotes = false;
    for (const char C : Text) {
        const auto Code = static_cast<unsigned char>(C);
        if (C == '\'' || Code < 32) {
            if (InQuotes) Result += '\'';
            InQuotes = false;
            Result += "#" + std::to_string(Code);
        } else {
            if (!InQuotes) Result += '\'';
            InQuotes = true;
            Result += C;
        }
    }
    if (InQuotes) Result += '\'';
    return Result.empty() ? "''" : Result;
}

std::optional<std::string> TLangFile::Load(TLangFileKind Kind, const std::string& Path) {
    Clear();
    std::error_code Error;
    if (!std::filesystem::is_regular_file(Path, Error)) {
        return "File " + Utf8ToCp1252(Path) + " not found !";
    }
    std::vector<std::string> Lines;
    if (auto Message = ReadScriptLines(Path, Lines)) return Message;
    Kind_ = Kind;
    Path_ = Path;
    Lines_ = std::move(Lines);
    Rows = Kind == TLangFileKind::RecordDefinitions ? RecordDefinitionRows(Lines_)
                                                    : ReportScriptRows(Lines_);
    return std::nullopt;
}

std::optional<std::string> TLangFile::Save() {
    if (Kind_ == TLangFileKind::None) return std::nullopt;
    std::vector<std::string> Lines = Lines_;
    if (Kind_ == TLangFileKind::RecordDefinitions) {
        ApplyRecordDefinitionRows(Lines, Rows);
    } else {
        ApplyReportScriptRows(Lines, Rows);
    }
    std::string Text;
    for (const std::string& Line : Lines) Text += Line + "\r\n";
    if (auto Message = WriteScriptText(Path_, Text)) return Message;
    // The file now holds these lines; a second save starts from them.
    Lines_ = std::move(Lines);
    Modified = false;
    return std::nullopt;
}

void TLangFile::Clear() {
    Kind_ = TLangFileKind::None;
    Path_.clear();
    Lines_.clear();
    Rows.clear();
    Modified = false;
}
