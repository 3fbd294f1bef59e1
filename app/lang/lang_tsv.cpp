// Reading the language texts' text source, checked line by line.
#include "app/lang/lang_tsv.h"

#include <array>
#include <fstream>
#include <vector>

#include "platform/codepage/codepage.h"

namespace {

constexpr std::size_t kFieldCount = 6;
// Six fields of at most 120 characters, three UTF-8 bytes each at worst,
// with their tabs: a longer line cannot be a record.
constexpr std::size_t kMaxLineBytes = 4096;
constexpr std::array<const char*, kFieldCount> kFieldNames = {"windowID", "ID", "DE",
                                                              "EN",       "IT", "SP"};

std::string LineError(std::size_t line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// A byte that has no business in a text: the control characters and the
// code page's undefined bytes, which only a C1 control code would bring.
bool IsControl(unsigned char b) {
    return b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

// The field as CP1252, or an error. The round trip tells a character that
// the code page holds from one that was replaced.
std::optional<std::string> FieldText(std::string_view utf8, std::string* cp1252) {
    *cp1252 = Utf8ToCp1252(utf8);
    if (Cp1252ToUtf8(*cp1252) != utf8) {
        return std::string("is not UTF-8 text of characters the program's code page holds");
    }
    for (char c : *cp1252) {
        if (IsControl(static_cast<unsigned char>(c))) {
            return std::string("holds a control character");
        }
    }
    return std::nullopt;
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

std::optional<std::string> ReadRecord(std::string_view line, TLangRecord* record) {
    const std::vector<std::string_view> fields = SplitTabs(line);
    if (fields.size() != kFieldCount) {
        return "has " + std::to_string(fields.size()) + " fields, a record has " +
               std::to_string(kFieldCount);
    }
    std::array<std::string*, kFieldCount> targets = {&record->windowID, &record->ID, &record->DE,
                                                     &record->EN,       &record->IT, &record->SP};
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const std::string name = kFieldNames[i];
        if (auto fault = FieldText(fields[i], targets[i])) return name + " " + *fault;
        const std::size_t size = i == 0 ? kLangWindowIdSize : kLangTextSize;
        if (targets[i]->size() > size) {
            return name + " is " + std::to_string(targets[i]->size()) +
                   " characters long, at most " + std::to_string(size) + " fit";
        }
    }
    for (const std::string* key : {&record->windowID, &record->ID}) {
        const std::string name = key == &record->ID ? "ID" : "windowID";
        if (key->empty()) return name + " is empty";
        if (key->front() == ' ' || key->back() == ' ') {
            return name + " begins or ends with a blank";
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
    if (Text.substr(0, 3) == "\xEF\xBB\xBF") Text.remove_prefix(3);
    TLangTable read;
    std::size_t number = 0;
    bool header = true;
    while (!Text.empty()) {
        ++number;
        std::size_t end = Text.find('\n');
        std::string_view line = Text.substr(0, end);
        Text.remove_prefix(end == std::string_view::npos ? Text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > kMaxLineBytes) {
            return LineError(number, "is " + std::to_string(line.size()) +
                                         " bytes long, no record is longer than " +
                                         std::to_string(kMaxLineBytes));
        }
        if (header) {
            if (line != kLangTsvHeader) {
                return LineError(number,
                                 "is not the column line \"windowID, ID, DE, EN, IT, "
                                 "SP\" separated by tabs");
            }
            header = false;
            continue;
        }
        if (line.empty()) continue;
        TLangRecord record;
        if (auto fault = ReadRecord(line, &record)) return LineError(number, *fault);
        const std::string key = record.windowID + " " + record.ID;
        if (!read.Add(std::move(record))) {
            return LineError(number,
                             "the key " + key + " is already taken (keys do not tell case apart)");
        }
    }
    if (header) return std::string("line 1: the column line is missing");
    read.ForEach([&](const TLangRecord& record) { Table.Add(record); });
    return std::nullopt;
}

std::optional<std::string> LoadLangTsvFile(const std::string& Path, TLangTable& Table) {
    std::ifstream file(Path, std::ios::binary);
    if (!file) return Path + ": cannot be opened";
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0) return Path + ": cannot be read";
    if (static_cast<std::size_t>(size) > kLangTsvMaxBytes) {
        return Path + ": is " + std::to_string(size) + " bytes, at most " +
               std::to_string(kLangTsvMaxBytes) + " are read";
    }
    file.seekg(0);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!file.read(text.data(), size)) return Path + ": cannot be read";
    if (auto fault = ReadLangTsv(text, Table)) return Path + ": " + *fault;
    return std::nullopt;
}
