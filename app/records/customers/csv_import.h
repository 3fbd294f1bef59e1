// tcsvimport: reads a text file of customers, one per line, and hands out the
// fields of one line at a time, split at a separator character with no
// quoting. Problems become messages in Messages (and an error code) rather
// than exceptions, so an import decides itself what it reports.
//
// The file is untrusted: it is refused whole when it is larger than
// kCsvMaxFileBytes, so no reading starts on a file that could exhaust memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Larger files are refused before any line is read.
inline constexpr std::int64_t kCsvMaxFileBytes = 16 * 1024 * 1024;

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

    int32_t LineCount() const { return LineCount_; }
    int32_t FieldCount() const { return FieldCount_; }
    int32_t SelectedLine() const { return SelectedLine_; }
    char Separator() const { return Separator_; }
    const std::string& FileName() const { return FileName_; }

    // Loads lines from text already in memory (Open without the file).
    void LoadText(const std::string& Text);

private:
    char Separator_;
    int32_t LineCount_ = 0;
    int32_t FieldCount_ = 0;
    int32_t NextField_ = 0;
    int32_t SelectedLine_ = -1;
    std::string FileName_;
};
