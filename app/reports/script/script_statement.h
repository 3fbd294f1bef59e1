// One line of a report script read into a statement.
//
// A report script says, one statement a line, how a stored measurement is
// printed. A line is trimmed; an empty line and a line beginning with ";"
// are nothing. Otherwise its first word selects the statement and the
// character scanner reads the arguments that follow, in order; anything after
// the last argument is ignored. Keywords, align words and value references
// are words to the scanner, so they are case-insensitive, and "=" after a
// word reads like a blank (TEXT=L 20 'x').
//
//   TEXT align len 'string'       NL            SIZE size 'style'
//   XPOS x    YPOS y              LINEH len     LINEV len
//   TDIAG x top   T2DIAG x top    PDIAG x top   UDIAG x top
//   PICTURE 'file' width height   RDF w1 w2 w3
//   M1.n [MUL factor decimals] align len        (measurement field n)
//   M2.n [MUL factor decimals] align len        (measured value n)
//   E2.n align len   B2.n align len             (unit, label of value n)
//   DIFF a b decimals align len                 (value a minus value b)
//
// align is L, R or C; len is 1..200 mm. The first check that fails ends the
// reading with its message and the scanner's column at that moment; the
// column is where the interpreter says the error lies.
//
// The reader knows no measurement. The one check that needs one, whether the
// two values of a DIFF are stored, comes after the decimals are read; the
// statement keeps the column of that moment, and an error of the align or
// length behind it is marked as coming later, so that the interpreter can
// report whichever fails first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The statement's kind. Nothing: an empty line or a comment.
enum class TScriptKind {
    Nothing,
    Text,
    NewLine,
    Size,
    XPos,
    YPos,
    LineH,
    LineV,
    TDiag,
    T2Diag,
    PDiag,
    UDiag,
    Picture,
    Rdf,
    MeasurementField,  // M1.n
    MeasuredValue,     // M2.n
    ValueUnit,         // E2.n
    ValueLabel,        // B2.n
    Diff,
};

// The messages of the checks, as the interpreter shows them.
namespace ScriptMessage {
inline constexpr const char* TextAlign = "L, R or C required";
inline constexpr const char* ValueAlign = "L,R or C required";
inline constexpr const char* Length = "Length 1..200 required";
inline constexpr const char* TopZero = "Top = 0 not allowed";
inline constexpr const char* PictureForm = "\"Form Picture 'Filename' width height\" required";
// A picture is taken from the report folder only; a name that reaches out of
// it is refused rather than read from wherever it points.
inline constexpr const char* PictureFolder = "Picture file name without folder required";
inline constexpr const char* PointMissing = "\".\" missing";
inline constexpr const char* M1OrM2 = "M1 or M2 required";
inline constexpr const char* ValueNumber = "1 .. 99 required";
inline constexpr const char* Decimals = "0 .. 10 required";
inline constexpr const char* UnknownCommand = "Unknown Command";
// "ID " + number + " not found"
std::string IdNotFound(int32_t Number);
}  // namespace ScriptMessage

struct TScriptError {
    std::string Message;
    // The scanner's 1-based column in the trimmed line when the check failed.
    int32_t Column = 0;
};

inline constexpr int32_t kScriptMinLength = 1;
inline constexpr int32_t kScriptMaxLength = 200;
inline constexpr int32_t kScriptMinValueNumber = 1;
inline constexpr int32_t kScriptMaxValueNumber = 99;
inline constexpr int32_t kScriptMaxDiffDecimals = 10;
// A line longer than this is refused before it is read: no statement comes
// near it, and the scanner's column must stay a small number.
inline constexpr size_t kScriptMaxLineLength = 4096;

struct TScriptStatement {
    TScriptKind Kind = TScriptKind::Nothing;

    // TEXT and the value statements: the print box code ('L', 'R', or 'M'
    // for centred) and the box width in mm.
    char Box = 'L';
    int32_t Length = 0;
    // TEXT: the string; SIZE: the style letters; PICTURE: the file name.
    std::string Text;

    // The whole-number arguments in the order written:
    //   SIZE size; XPOS x; YPOS y; LINEH/LINEV len; the diagrams x, top;
    //   PICTURE width, height; RDF w1, w2, w3; M1/M2/E2/B2 n; DIFF a, b,
    //   decimals.
    int32_t Args[3] = {0, 0, 0};

    // M1.n and M2.n with MUL: the value times Factor with Decimals decimals.
    bool Mul = false;
    double Factor = 0;
    int32_t MulDecimals = 0;

    // DIFF: the column after the decimals, where a value that is not stored
    // is reported.
    int32_t StoredCheckColumn = 0;

    // The first check that failed; none when the statement is whole.
    std::optional<TScriptError> Error;
    // DIFF only: Error lies in the align or length, behind the check for
    // stored values, which therefore comes first.
    bool ErrorAfterStoredCheck = false;
};

// Reads one line of a script (CP1252, without its line end).
TScriptStatement ParseScriptLine(std::string_view Line);

// The line as the reader sees it: without leading and trailing blanks and
// control characters.
std::string_view TrimScriptLine(std::string_view Line);
