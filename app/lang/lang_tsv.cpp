// Reading the language texts' text source, checked line by line.
#include "app/lang/lang_tsv.h"

#include <array>
#include <fstream>
#include <vector>

#include "platform/codepage/codepage.h"

namespace {

// Turns tab-separated UTF-8 text into CP1252 records and stops at the first fault. LoadLangTsvFile
// brings a file into memory and passes it to ReadLangTsv, which cuts it into lines; ReadRecord
// splits a line and checks its fields through FieldText. The inner functions return only what is
// wrong, and the callers put the line number and then the path in front. Records gather in a local
// table and move on to the caller's when the last line has passed.
constexpr std::size_t kFieldCount = 6;
// Six fields of at most 120 characters, three UTF-8 bytes each at worst,
// with their tabs: a longer line cannot be a record.
constexpr std::size_t kMaxLineBytes = 4096;
// The order must match Targets in ReadRecord: a field's index picks both its name for the error
// and the member it is stored in.
constexpr std::array<const char*, kFieldCount> kFieldNames = {"windowID", "ID", "DE",
                                                              "EN",       "IT", "SP"};

std::string LineError(std::size_t Line, const std::string& What) {
    return "line " + std::to_string(Line) + ": " + What;
}

// A byte that has no business in a text: the control characters and the
// code page's undefined bytes, which only a C1 control code would bring.
bool IsControl(unsigned char B) {
    return B < 0x20 || B == 0x7F || B == 0x81 || B == 0x8D || B == 0x8F || B == 0x90 || B == 0x9D;
}

// The field as CP1252, or an error. The round trip tells a character that
// the code page holds from one that was replaced.
std::optional<std::string> FieldText(std::string_view Utf8, std::string* Cp1252) {
    *Cp1252 = Utf8ToCp1252(Utf8);
    // Broken UTF-8 is caught here as well, since a replaced sequence does not convert back to the
    // same bytes.
    if (Cp1252ToUtf8(*Cp1252) != Utf8) {
        return std::string("is not UTF-8 text of characters the program's code page holds");
    }
    for (char C : *Cp1252) {
        if (IsControl(static_cast<unsigned char>(C))) {
            return std::string("holds a control character");
        }
    }
    return std::nullopt;
}

// Gives one field more than there are tabs, so a tab at the end makes an empty last field. The
// views point into Line and must not outlive its text.
std::vector<std::string_view> SplitTabs(std::string_view Line) {
    std::vector<std::string_view> Fields;
    std::size_t Start = 0;
    while (true) {
        std::size_t Tab = Line.find('\t', Start);
        Fields.push_back(Line.substr(Start, Tab == std::string_view::npos ? Tab : Tab - Start));
        if (Tab == std::string_view::npos) return Fields;
        Start = Tab + 1;
    }
}

std::optional<std::string> ReadRecord(std::string_view Line, TLangRecord* Record) {
    const std::vector<std::string_view> Fields = SplitTabs(Line);
    if (Fields.size() != kFieldCount) {
        return "has " + std::to_string(Fields.size()) + " fields, a record has " +
               std::to_string(kFieldCount);
    }
    std::array<std::string*, kFieldCount> Targets = {&Record->windowID, &Record->ID, &Record->DE,
                                                     &Record->EN,       &Record->IT, &Record->SP};
    for (std::size_t I = 0; I < kFieldCount; ++I) {
        const std::string Name = kFieldNames[I];
        if (auto Fault = FieldText(Fields[I], Targets[I])) return Name + " " + *Fault;
        // Measured after the conversion, in characters of the code page: 120 umlauts take 240
        // bytes of UTF-8 and still fit into a text of 120.
        const std::size_t Size = I == 0 ? kLangWindowIdSize : kLangTextSize;
        if (Targets[I]->size() > Size) {
            return Name + " is " + std::to_string(Targets[I]->size()) +
                   " characters long, at most " + std::to_string(Size) + " fit";
        }
    }
    // Only the two key fields are checked for this; the four texts may be empty or have blanks at
    // their ends. The test for empty comes first because front and back need at least one
    // character.
    for (const std::string* Key : {&Record->windowID, &Record->ID}) {
        const std::string Name = Key == &Record->ID ? "ID" : "windowID";
        if (Key->empty()) return Name + " is empty";
        if (Key->front() == ' ' || Key->back() == ' ') {
            return Name + " begins or ends with a blank";
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadLangTsv(std::string_view Text, TLangTable& Table) {
    if (Text.size() > kLangTsvMaxBytes) {
        return "the text source is " + std::to_string(Text.size()) + " bytes, at most " +
               std::to_string(kLangTsvMaxBytes) + " are read";
    }
    // Some editors put a byte order mark in front of UTF-8; left in place it would make the column
    // line differ.
    if (Text.substr(0, 3) == "\xEF\xBB\xBF") Text.remove_prefix(3);
    TLangTable Read;
    std::size_t Number = 0;
    bool Header = true;
    while (!Text.empty()) {
        // Counted before a line can be skipped, so that empty lines keep the numbers in step with
        // an editor's.
        ++Number;
        std::size_t End = Text.find('\n');
        std::string_view Line = Text.substr(0, End);
        // Text shrinks on every pass, by the line and its newline or by all that is left, which
        // ends the loop.
        Text.remove_prefix(End == std::string_view::npos ? Text.size() : End + 1);
        // Takes off the CR of a CRLF line end, which would otherwise count as a control character
        // in the last field.
        if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
        if (Line.size() > kMaxLineBytes) {
            return LineError(Number, "is " + std::to_string(Line.size()) +
                                         " bytes long, no record is longer than " +
                                         std::to_string(kMaxLineBytes));
        }
        if (Header) {
            if (Line != kLangTsvHeader) {
                return LineError(Number,
                                 "is not the column line \"windowID, ID, DE, EN, IT, "
                                 "SP\" separated by tabs");
            }
            Header = false;
            continue;
        }
        if (Line.empty()) continue;
        TLangRecord Record;
        if (auto Fault = ReadRecord(Line, &Record)) return LineError(Number, *Fault);
        // Built before the record is moved into the table, because the error below still needs
        // both parts.
        const std::string Key = Record.windowID + " " + Record.ID;
        if (!Read.Add(std::move(Record))) {
            return LineError(Number,
                             "the key " + Key + " is already taken (keys do not tell case apart)");
        }
    }
    // Reached with Header set only if the loop never ran: the text was empty or held just the byte
    // order mark.
    if (Header) return std::string("line 1: the column line is missing");
    // The first write to Table. The returns above leave before it, so a fault in the last line
    // still adds nothing.
    Read.ForEach([&](const TLangRecord& Record) { Table.Add(Record); });
    return std::nullopt;
}

std::optional<std::string> LoadLangTsvFile(const std::string& Path, TLangTable& Table) {
    // Binary mode keeps the bytes as they are, so the size found at the end matches what is read.
    std::ifstream File(Path, std::ios::binary);
    if (!File) return Path + ": cannot be opened";
    File.seekg(0, std::ios::end);
    const std::streamoff Size = File.tellg();
    if (Size < 0) return Path + ": cannot be read";
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (static_cast<std::size_t>(Size) > kLangTsvMaxBytes) {
        return Path + ": is " + std::to_string(Size) + " bytes, at most " +
               std::to_string(kLangTsvMaxBytes) + " are read";
    }
    File.seekg(0);
    std::string text(static_cast<std::size_t>(Size), '\0');
    // read fails if fewer than Size bytes arrive, so a file that shrank in the meantime is
    // reported, not padded with zeros.
    if (!File.read(text.data(), Size)) return Path + ": cannot be read";
    if (auto Fault = ReadLangTsv(text, Table)) return Path + ": " + *Fault;
    return std::nullopt;
}
