// Reading a script line: the first word, then the statement's arguments in
// order, each check right after the token it concerns.
#include "app/reports/script/script_statement.h"

#include "app/base/text/number_text.h"
#include "app/base/text/scanner.h"

// Turns one script line into a statement and notes the first rule that the line breaks.
// ParseScriptLine trims the line, returns early for blanks and comments, and picks a branch by the
// first word. The branch pulls its arguments through a TLineReader, whose position is shared by
// the read helpers, so the order of the calls must match the order of the words in the line. A
// failed check is stored through Fail and usually does not stop the reading, but later failures
// change nothing. A caller therefore looks at Error before using the other fields, which may hold
// refused values.
std::string ScriptMessage::IdNotFound(int32_t Number) {
    return "ID " + std::to_string(Number) + " not found";
}

namespace {

bool InRange(int32_t Value, int32_t Min, int32_t Max) {
    return Value >= Min && Value <= Max;
}

// substr cuts at the end of Text, so a Text shorter than the prefix compares unequal instead of
// reading past its end.
bool StartsWith(std::string_view Text, std::string_view Prefix) {
    return Text.substr(0, Prefix.size()) == Prefix;
}

// The reader of one line: the scanner, the text and its position.
class TLineReader {
public:
    // Keeps only a view, so the characters of the line must outlive the reader.
    explicit TLineReader(std::string_view Text) : Text_(Text) {}

    // The word comes back in upper case, which is why keywords and align words are compared with
    // upper-case literals alone.
    std::string Word() { return Scanner_.ScanIdentifier(Text_, Pos_); }
    int32_t Integer() { return Scanner_.ScanInteger(Text_, Pos_); }
    double Real() { return Scanner_.ScanReal(Text_, Pos_); }
    std::string String() { return Scanner_.ScanString(Text_, Pos_); }

    // Records the failed check at the current column; later checks of the
    // statement stay silent.
    void Fail(TScriptStatement& Statement, std::string Message) {
        if (!Statement.Error) Statement.Error = TScriptError{std::move(Message), Pos_};
    }
    int32_t Column() const { return Pos_; }

private:
    std::string_view Text_;
    // Counts from 1 and is moved on by each scan to the start of the next token: the refused X in
    // "TEXT X 20 'x'" is reported at column 8, where the 20 begins.
    int32_t Pos_ = 1;
    TScanner Scanner_;
};

// L, R or C to the print box code; 0 for any other word.
char BoxCode(const std::string& Align) {
    if (Align == "L") return 'L';
    if (Align == "R") return 'R';
    if (Align == "C") return 'M';
    return 0;
}

// The caller reads the align word itself, because M1 and M2 must first see whether that word is
// MUL. The length is read even after a bad align word, but its own failure is then not recorded:
// "TEXT Q 0 'x'" reports only the align. Box is 0 after a bad align word.
void ReadAlignAndLength(TLineReader& Reader, TScriptStatement& Statement,
                        const std::string& Align, const char* AlignMessage) {
    Statement.Box = BoxCode(Align);
    if (Statement.Box == 0) Reader.Fail(Statement, AlignMessage);
    Statement.Length = Reader.Integer();
    if (!InRange(Statement.Length, kScriptMinLength, kScriptMaxLength))
        Reader.Fail(Statement, ScriptMessage::Length);
}

// The number is part of a word that is already consumed, so a failure points behind the whole
// reference: "M1.0 L 10" gives column 6.
void ReadValueNumber(TLineReader& Reader, TScriptStatement& Statement, int32_t Number) {
    Statement.Args[0] = Number;
    if (!InRange(Number, kScriptMinValueNumber, kScriptMaxValueNumber))
        Reader.Fail(Statement, ScriptMessage::ValueNumber);
}

// "M" k "." n [MUL factor decimals] align len
void ReadMeasurementReference(TLineReader& Reader, TScriptStatement& Statement,
                              const std::string& Word) {
    Statement.Kind = TScriptKind::MeasurementField;
    const size_t Point = Word.find('.');
    if (Point == std::string::npos) {
        Reader.Fail(Statement, ScriptMessage::PointMissing);
        return;
    }
    // The word begins with M, so Point is at least 1 and the length cannot wrap. "M.1" leaves an
    // empty table text, which counts as 0 and fails the next check.
    const int32_t Table = TextToInt(Word.substr(1, Point - 1));
    if (Table == 2) Statement.Kind = TScriptKind::MeasuredValue;
    if (Table != 1 && Table != 2) Reader.Fail(Statement, ScriptMessage::M1OrM2);
    // At most three digits name the number.
    ReadValueNumber(Reader, Statement, TextToInt(Word.substr(Point + 1, 3)));
    std::string Align = Reader.Word();
    // MUL stands where the align word would be, so the align is read again after the two numbers.
    // In "M2.5 MUL 0.1 2 R 20" the first word is MUL, the second R.
    if (Align == "MUL") {
        Statement.Mul = true;
        Statement.Factor = Reader.Real();
        Statement.MulDecimals = Reader.Integer();
        Align = Reader.Word();
    }
    ReadAlignAndLength(Reader, Statement, Align, ScriptMessage::ValueAlign);
}

// E2.n / B2.n align len
void ReadValueReference(TLineReader& Reader, TScriptStatement& Statement, TScriptKind Kind,
                        const std::string& Word) {
    Statement.Kind = Kind;
    // The caller has matched the three characters "E2." or "B2.", so position 3 exists, if only as
    // the end of the word.
    ReadValueNumber(Reader, Statement, TextToInt(Word.substr(3, 3)));
    ReadAlignAndLength(Reader, Statement, Reader.Word(), ScriptMessage::ValueAlign);
}

// DIFF a b decimals align len
void ReadDiff(TLineReader& Reader, TScriptStatement& Statement) {
    Statement.Kind = TScriptKind::Diff;
    for (int I = 0; I < 2; ++I) {
        Statement.Args[I] = Reader.Integer();
        if (!InRange(Statement.Args[I], kScriptMinValueNumber, kScriptMaxValueNumber))
            Reader.Fail(Statement, ScriptMessage::ValueNumber);
    }
    Statement.Args[2] = Reader.Integer();
    if (!InRange(Statement.Args[2], 0, kScriptMaxDiffDecimals))
        Reader.Fail(Statement, ScriptMessage::Decimals);
    // Must be taken before the align word is scanned, as that moves the position on.
    Statement.StoredCheckColumn = Reader.Column();
    // Tells an earlier number error from one in the align or length. "DIFF 1 2 1 X 10" sets the
    // mark; "DIFF 1 2 11 X 10" does not, because the decimals have failed already.
    const bool FailedBefore = Statement.Error.has_value();
    ReadAlignAndLength(Reader, Statement, Reader.Word(), ScriptMessage::ValueAlign);
    Statement.ErrorAfterStoredCheck = !FailedBefore && Statement.Error.has_value();
}

// A missing top scans as 0 and is refused like a written one, while a negative top such as -3
// passes.
void ReadDiagram(TLineReader& Reader, TScriptStatement& Statement, TScriptKind Kind) {
    Statement.Kind = Kind;
    Statement.Args[0] = Reader.Integer();
    Statement.Args[1] = Reader.Integer();
    if (Statement.Args[1] == 0) Reader.Fail(Statement, ScriptMessage::TopZero);
}

void ReadPicture(TLineReader& Reader, TScriptStatement& Statement) {
    Statement.Kind = TScriptKind::Picture;
    Statement.Text = Reader.String();
    // Checked before width and height are read, so that the error column stands right behind the
    // name. A missing string scans as empty and gets the same message as ''.
    if (Statement.Text.empty()) {
        Reader.Fail(Statement, ScriptMessage::PictureForm);
    } else if (Statement.Text.find_first_of("/\\") != std::string::npos) {
        Reader.Fail(Statement, ScriptMessage::PictureFolder);
    }
    Statement.Args[0] = Reader.Integer();
    Statement.Args[1] = Reader.Integer();
}

// The statements whose arguments are whole numbers only.
struct TNumberStatement {
    const char* Keyword;
    TScriptKind Kind;
    // How many entries of Args are filled; it must not exceed the three that Args has.
    int Count;
};
constexpr TNumberStatement kNumberStatements[] = {
    {"NL", TScriptKind::NewLine, 0},    {"XPOS", TScriptKind::XPos, 1},
    {"YPOS", TScriptKind::YPos, 1},     {"LINEH", TScriptKind::LineH, 1},
    {"LINEV", TScriptKind::LineV, 1},   {"RDF", TScriptKind::Rdf, 3},
};

struct TDiagramStatement {
    const char* Keyword;
    TScriptKind Kind;
};
constexpr TDiagramStatement kDiagramStatements[] = {
    {"TDIAG", TScriptKind::TDiag},
    {"T2DIAG", TScriptKind::T2Diag},
    {"PDIAG", TScriptKind::PDiag},
    {"UDIAG", TScriptKind::UDiag},
};

}  // namespace

// The casts matter where char is signed: a CP1252 letter such as 0xFC would be negative there,
// compare below a blank and be trimmed away.
std::string_view TrimScriptLine(std::string_view Line) {
    while (!Line.empty() && static_cast<unsigned char>(Line.front()) <= ' ') Line.remove_prefix(1);
    while (!Line.empty() && static_cast<unsigned char>(Line.back()) <= ' ') Line.remove_suffix(1);
    return Line;
}

TScriptStatement ParseScriptLine(std::string_view Line) {
    TScriptStatement Statement;
    const std::string_view Text = TrimScriptLine(Line);
    if (Text.empty() || Text.front() == ';') return Statement;
    TLineReader Reader(Text);
    // Measured after trimming, so 4096 characters still pass and 4097 do not. Kind stays Nothing
    // here although Error is set, so Kind alone does not show that a line is empty.
    if (Text.size() > kScriptMaxLineLength) {
        Statement.Error = TScriptError{"Line longer than " + std::to_string(kScriptMaxLineLength) +
                                           " characters",
                                       1};
        return Statement;
    }
    const std::string Word = Reader.Word();

    if (Word == "TEXT") {
        Statement.Kind = TScriptKind::Text;
        const std::string Align = Reader.Word();
        ReadAlignAndLength(Reader, Statement, Align, ScriptMessage::TextAlign);
        // The string may be missing: "TEXT L 10" gives an empty Text and no error.
        Statement.Text = Reader.String();
        return Statement;
    }
    if (Word == "SIZE") {
        Statement.Kind = TScriptKind::Size;
        Statement.Args[0] = Reader.Integer();
        Statement.Text = Reader.String();
        return Statement;
    }
    for (const TNumberStatement& Entry : kNumberStatements) {
        // The whole word must match, so "NLX" does not pass for NL and ends as an unknown command.
        if (Word != Entry.Keyword) continue;
        Statement.Kind = Entry.Kind;
        for (int I = 0; I < Entry.Count; ++I) Statement.Args[I] = Reader.Integer();
        return Statement;
    }
    for (const TDiagramStatement& Entry : kDiagramStatements) {
        if (Word != Entry.Keyword) continue;
        ReadDiagram(Reader, Statement, Entry.Kind);
        return Statement;
    }
    if (Word == "PICTURE") {
        ReadPicture(Reader, Statement);
    } else if (StartsWith(Word, "M")) {
        ReadMeasurementReference(Reader, Statement, Word);
    } else if (StartsWith(Word, "E2.")) {
        ReadValueReference(Reader, Statement, TScriptKind::ValueUnit, Word);
    } else if (StartsWith(Word, "B2.")) {
        ReadValueReference(Reader, Statement, TScriptKind::ValueLabel, Word);
    } else if (StartsWith(Word, "DIFF")) {
        ReadDiff(Reader, Statement);
    } else {
        Reader.Fail(Statement, ScriptMessage::UnknownCommand);
    }
    return Statement;
}
