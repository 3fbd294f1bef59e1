// The customer file reader.
#include "app/records/customers/csv_import.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"

tcsvimport::tcsvimport(char Separator) : Separator_(Separator) {}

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
    In.read(Text.data(), static_cast<std::streamsize>(Text.size()));
    Text.resize(static_cast<size_t>(In.gcount()));
    if (static_cast<std::int64_t>(Text.size()) > kCsvMaxFileBytes) {
        Messages.push_back("Datei " + Utf8ToCp1252(FileName) + " zu gro\xDF");
        ErrorCode = ErrFileTooLarge;
        return;
    }
    LoadText(Text);
}

void tcsvimport::LoadText(const std::string& Text) {
    Lines.clear();
    size_t Start = 0;
    while (Start < Text.size()) {
        size_t End = Text.find('\n', Start);
        if (End == std::string::npos) End = Text.size();
        size_t Stop = End;
        if (Stop > Start && Text[Stop - 1] == '\r') --Stop;
        Lines.emplace_back(Text, Start, Stop - Start);
        Start = End + 1;
    }
    LineCount_ = static_cast<int32_t>(Lines.size());
}

void tcsvimport::SelectLine(int32_t Index) {
    Fields.clear();
    if (Index < 0 || Index >= LineCount_) {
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
        Messages.push_back("Zeile " + std::to_string(SelectedLine_) + " Feldzahl \xFC" "berschritten");
        return std::string();
    }
    return Fields[static_cast<size_t>(NextField_++)];
}
