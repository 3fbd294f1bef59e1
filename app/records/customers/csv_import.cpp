// The customer file reader.
#include "app/records/customers/csv_import.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/lang/lang_texts.h"
#include "app/records/common/records_messages.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The top two bits must be 10, which covers 0x80 to 0xBF.
bool IsContinuation(unsigned char C) {
    return (C & 0xC0) == 0x80;
}

}  // namespace

// Walks the text one character at a time: the lead byte gives the length and the smallest code
// point allowed for it, and the finished code point is checked against both ends of the range.
bool IsWellFormedUtf8(std::string_view Text) {
    size_t I = 0;
    while (I < Text.size()) {
        const auto Lead = static_cast<unsigned char>(Text[I]);
        if (Lead < 0x80) {
            ++I;
            continue;
        }
        size_t Length = 0;
        char32_t CodePoint = 0;
        char32_t Smallest = 0;
        // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII
        // characters.
        if (Lead >= 0xC2 && Lead <= 0xDF) {
            Length = 2, CodePoint = Lead & 0x1F, Smallest = 0x80;
        } else if ((Lead & 0xF0) == 0xE0) {
            Length = 3, CodePoint = Lead & 0x0F, Smallest = 0x800;
        } else if (Lead >= 0xF0 && Lead <= 0xF4) {
            Length = 4, CodePoint = Lead & 0x07, Smallest = 0x10000;
        } else {
            return false;
        }
        if (Text.size() - I < Length) return false;
        for (size_t K = 1; K < Length; ++K) {
            const auto Next = static_cast<unsigned char>(Text[I + K]);
            if (!IsContinuation(Next)) return false;
            // Each continuation byte adds six bits: for C3 BC, 0x03 shifted by six and joined with
            // 0x3C gives 0xFC, the u umlaut.
            CodePoint = (CodePoint << 6) | (Next & 0x3F);
        }
        // E0 80 80 decodes to 0, below 0x800, and is refused as overlong; ED A0 80 decodes to
        // 0xD800, a surrogate.
        if (CodePoint < Smallest || CodePoint > 0x10FFFF ||
            (CodePoint >= 0xD800 && CodePoint <= 0xDFFF))
            return false;
        I += Length;
    }
    return true;
}

tcsvimport::tcsvimport(char Separator) : Separator_(Separator) {}

// Drops the lines and the selection of the previous file before anything can fail, so a refused
// file leaves no old lines behind. Messages is not cleared and collects over several calls.
void tcsvimport::Open(const std::string& FileName) {
    FileName_ = FileName;
    ErrorCode = ErrNone;
    LineCount_ = 0;
    FieldCount_ = 0;
    NextField_ = 0;
    SelectedLine_ = -1;
    Lines.clear();
    Fields.clear();
    const std::string Path = ResolvePath(FileName);
    std::error_code Error;
    // The overload with an error code does not throw, and a directory or device is reported like a
    // missing file.
    const auto Status = std::filesystem::status(Path, Error);
    if (Error || !std::filesystem::is_regular_file(Status)) {
        Messages.push_back("Datei " + Utf8ToCp1252(FileName) + " nicht gefunden !");
        ErrorCode = ErrFileNotFound;
        return;
    }
    std::ifstream In(Path, std::ios::binary);
    if (!In) {
        Messages.push_back("Datei " + Utf8ToCp1252(FileName) + " nicht gefunden !");
        ErrorCode = ErrFileNotFound;
        return;
    }
    // Read at most one byte beyond the cap: the size on disk may change
    // between the look and the read, the bytes read may not.
    std::string Text(static_cast<size_t>(kCsvMaxFileBytes) + 1, '\0');
    // A file shorter than the buffer sets the stream's fail state, which is expected here; gcount
    // tells how many bytes arrived.
    In.read(Text.data(), static_cast<std::streamsize>(Text.size()));
    Text.resize(static_cast<size_t>(In.gcount()));
    if (static_cast<std::int64_t>(Text.size()) > kCsvMaxFileBytes) {
        Messages.push_back(LangMessage(kImportFileTooLargeMessage, {Utf8ToCp1252(FileName)}));
        ErrorCode = ErrFileTooLarge;
        return;
    }
    LoadText(Text);
}

void tcsvimport::NoteLossyFields(std::string_view Utf8, std::string_view Converted, int32_t Line) {
    // The separator is one ASCII byte in both texts, and a conversion never
    // makes one, so the two split into the same fields; a "?" that a field
    // did not hold stands for a character lost.
    size_t From = 0, ConvertedFrom = 0;
    for (int32_t Field = 0;; ++Field) {
        const size_t End = std::min(Utf8.find(Separator_, From), Utf8.size());
        const size_t ConvertedEnd =
            std::min(Converted.find(Separator_, ConvertedFrom), Converted.size());
        const std::string_view Before = Utf8.substr(From, End - From);
        const std::string_view After =
            Converted.substr(ConvertedFrom, ConvertedEnd - ConvertedFrom);
        // Counting, rather than looking for a "?", keeps a question mark of the file's own from
        // being taken for a loss: a field going from one to three has lost two characters.
        if (std::count(After.begin(), After.end(), '?') >
            std::count(Before.begin(), Before.end(), '?'))
            LossyFields.push_back({Line, Field});
        if (End == Utf8.size() || ConvertedEnd == Converted.size()) return;
        From = End + 1;
        ConvertedFrom = ConvertedEnd + 1;
    }
}

// Does not touch the selected line or its fields, so a direct caller selects a line before asking
// for fields.
void tcsvimport::LoadText(const std::string& Text) {
    Lines.clear();
    LossyFields.clear();
    std::string_view Rest(Text);
    if (Rest.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        Encoding_ = TCsvEncoding::Utf8WithBom;
        Rest.remove_prefix(kUtf8Bom.size());
    } else {
        const bool Ascii = std::all_of(Rest.begin(), Rest.end(),
                                       [](char C) { return static_cast<unsigned char>(C) < 0x80; });
        // Pure ASCII has the same bytes in both encodings and is kept as CP1252, which spares the
        // conversion.
        Encoding_ = !Ascii && IsWellFormedUtf8(Rest) ? TCsvEncoding::Utf8 : TCsvEncoding::Cp1252;
    }
    // Line ends are single bytes in both encodings, so the lines are split
    // first and each converted alone: a broken sequence stays in its line.
    size_t Start = 0;
    // The strict comparison keeps a final line end from adding an empty line: after "a\n" Start is
    // 2, the size of the text.
    while (Start < Rest.size()) {
        size_t End = Rest.find('\n', Start);
        if (End == std::string_view::npos) End = Rest.size();
        size_t Stop = End;
        // Only one CR directly before the end is dropped, and the check against Start keeps an
        // empty line from looking at the byte before it.
        if (Stop > Start && Rest[Stop - 1] == '\r') --Stop;
        const std::string_view Line = Rest.substr(Start, Stop - Start);
        if (Encoding_ == TCsvEncoding::Cp1252) {
            Lines.emplace_back(Line);
        } else {
            std::string Converted = Utf8ToCp1252(Line);
            // The line is not yet in Lines, so the current size is its 0-based index.
            NoteLossyFields(Line, Converted, static_cast<int32_t>(Lines.size()));
            Lines.push_back(std::move(Converted));
        }
        Start = End + 1;
    }
    LineCount_ = static_cast<int32_t>(Lines.size());
}

// A failed selection also empties the fields, so NextField cannot go on with the line before. A
// later valid selection does not reset ErrorCode.
void tcsvimport::SelectLine(int32_t Index) {
    Fields.clear();
    if (Index < 0 || Index >= LineCount_) {
        // The literal is split because "b" is a hex digit and would otherwise be read as part of
        // the \xFC escape.
        Messages.push_back("Dateiende \xFC" "berschritten (" + std::to_string(Index) + ")");
        ErrorCode = ErrBeyondEnd;
        SelectedLine_ = -1;
        FieldCount_ = 0;
        NextField_ = 0;
        return;
    }
    const std::string& Line = Lines[static_cast<size_t>(Index)];
    size_t Start = 0;
    for (;;) {
        const size_t End = Line.find(Separator_, Start);
        if (End == std::string::npos) {
            // The rest after the last separator is a field even when empty, so an empty line has
            // one field and "a;" has two.
            Fields.emplace_back(Line, Start, std::string::npos);
            break;
        }
        Fields.emplace_back(Line, Start, End - Start);
        Start = End + 1;
    }
    SelectedLine_ = Index;
    FieldCount_ = static_cast<int32_t>(Fields.size());
    NextField_ = 0;
}

std::string tcsvimport::NextField() {
    if (NextField_ >= FieldCount_) {
        // The line is named by its 0-based index, or -1 when none is selected; ErrorCode stays as
        // it was.
        Messages.push_back("Zeile " + std::to_string(SelectedLine_) + " Feldzahl \xFC" "berschritten");
        return std::string();
    }
    return Fields[static_cast<size_t>(NextField_++)];
}
