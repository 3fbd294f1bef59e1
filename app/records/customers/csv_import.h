// tcsvimport: reads a text file of customers, one per line, and hands out the
// fields of one line at a time, split at a separator character with no
// quoting. Problems become messages in Messages (and an error code) rather
// than exceptions, so an import decides itself what it reports.
//
// The file is untrusted: it is refused whole when it is larger than
// kCsvMaxFileBytes, so no reading starts on a file that could exhaust memory.
//
// Lines are CP1252 once loaded. Office programs on Linux write UTF-8, so a
// text that begins with the UTF-8 byte order mark, or that is valid UTF-8
// and holds bytes above 127, is converted; anything else is taken as the
// CP1252 it then must be. A character CP1252 lacks becomes "?", and its
// field is noted in LossyFields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Larger files are refused before any line is read.
inline constexpr std::int64_t kCsvMaxFileBytes = 16 * 1024 * 1024;

// How the loaded text was written.
enum class TCsvEncoding { Cp1252, Utf8, Utf8WithBom };

// Whether Text is well-formed UTF-8: no stray or missing continuation bytes,
// no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsWellFormedUtf8(std::string_view Text);

class tcsvimport {
public:
    enum : int32_t { ErrNone = 0, ErrFileNotFound = 1, ErrBeyondEnd = 2, ErrFileTooLarge = 3 };

    explicit tcsvimport(char Separator);

    // FileName is a file-system path; the messages name it in CP1252.
    // Loads the file's lines (LF or CR LF ends a line; a last line without an
    // end counts, an end at the file's end adds no empty line).
    void Open(const std::string& FileName);
    // Splits line Index (0-based) into Fields; an index outside the lines
    // selects none and reports "Dateiende überschritten (Index)".
    void SelectLine(int32_t Index);
    // The next field of the selected line; past the last an empty text and
    // the message "Zeile <line> Feldzahl überschritten".
    std::string NextField();

    std::vector<std::string> Lines;
    std::vector<std::string> Fields;
    std::vector<std::string> Messages;
    int32_t ErrorCode = ErrNone;
    // A field in which a character had to become "?": its line and its
    // place in the line, both 0-based; in line and field order.
    struct TLossyField {
        int32_t Line = 0;
        int32_t Field = 0;
        bool operator==(const TLossyField&) const = default;
    };
    std::vector<TLossyField> LossyFields;

    int32_t LineCount() const { return LineCount_; }
    int32_t FieldCount() const { return FieldCount_; }
    int32_t SelectedLine() const { return SelectedLine_; }
    char Separator() const { return Separator_; }
    const std::string& FileName() const { return FileName_; }
    TCsvEncoding Encoding() const { return Encoding_; }

    // Loads lines from text already in memory (Open without the file),
    // converting UTF-8 as above.
    void LoadText(const std::string& Text);

private:
    // Notes in LossyFields the fields of line Line whose conversion from
    // UTF-8 lost a character.
    void NoteLossyFields(std::string_view Utf8, std::string_view Converted, int32_t Line);

    char Separator_;
    int32_t LineCount_ = 0;
    int32_t FieldCount_ = 0;
    int32_t NextField_ = 0;
    int32_t SelectedLine_ = -1;
    std::string FileName_;
    TCsvEncoding Encoding_ = TCsvEncoding::Cp1252;
};
