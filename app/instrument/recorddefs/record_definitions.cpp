// Reading record-definition files and keeping the definitions of a language.
#include "app/instrument/recorddefs/record_definitions.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/base/helpers/number_text.h"
#include "app/base/helpers/text_helpers.h"
#include "platform/paths/paths.h"

namespace {

namespace fs = std::filesystem;

// Columns From..To (1-based, inclusive) of Line; what lies beyond the line's
// end reads as nothing.
std::string_view Columns(std::string_view Line, size_t From, size_t To) {
    if (From > Line.size()) return {};
    return Line.substr(From - 1, std::min(To, Line.size()) - (From - 1));
}

std::string TrimmedCut(std::string_view Text, size_t Width) {
    std::string out = TrimBlanks(Text);
    if (out.size() > Width) out.resize(Width);
    return out;
}

std::string LineFault(size_t Number, const std::string& What) {
    return "Zeile " + std::to_string(Number) + ": " + What;
}

// The F line's fixed columns. Position and length index into the record
// text and the decimals go into a number's text, so a negative one is a
// damaged line, not a layout.
std::optional<std::string> ReadField(std::string_view Line, TRecordField& Field) {
    Field.Position = TextToInt(Columns(Line, 3, 5));
    Field.Length = TextToInt(Columns(Line, 7, 9));
    Field.Name = TrimmedCut(Columns(Line, 11, 30), kRecordFieldNameWidth);
    Field.Decimals = TextToInt(Columns(Line, 32, 33));
    Field.Unit = TrimmedCut(Columns(Line, 35, 40), kRecordFieldUnitWidth);
    Field.Code = std::string(Columns(Line, 43, 44));
    // A blank (or zero) factor column means "not scaled": number values are
    // divided by the factor, and a division by zero would store infinity.
    Field.Factor = TextToFloat(Columns(Line, 47, 51));
    if (Field.Factor == 0) Field.Factor = 1;
    Field.PrintFlag = TextToInt(Columns(Line, 54, 56));
    if (Field.Position < 0) return std::string("Feldposition negativ");
    if (Field.Length < 0) return std::string("Feldl\xE4nge negativ");
    if (Field.Decimals < 0) return std::string("Nachkommastellen negativ");
    return std::nullopt;
}

std::string AsciiUpperName(std::string_view Name) {
    std::string out(Name);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool MatchesPattern(const std::string& Name) {
    const std::string upper = AsciiUpperName(Name);
    return upper.size() >= 10 && upper.compare(0, 6, "QL730_") == 0 &&
           upper.compare(upper.size() - 4, 4, ".RDF") == 0;
}

}  // namespace

std::optional<std::string> ParseRecordDefinition(std::string_view Text,
                                                 TRecordDefinition& Definition) {
    if (Text.size() > kMaxRecordDefinitionFileBytes) {
        return "gr\xF6\xDF" "er als " + std::to_string(kMaxRecordDefinitionFileBytes) + " Bytes";
    }
    TRecordDefinition read;
    size_t number = 0;
    size_t start = 0;
    while (start < Text.size()) {
        size_t end = Text.find('\n', start);
        if (end == std::string_view::npos) end = Text.size();
        std::string line(Text.substr(start, end - start));
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > kMaxRecordDefinitionLine) {
            return LineFault(number, "l\xE4nger als " + std::to_string(kMaxRecordDefinitionLine) +
                                         " Zeichen");
        }
        if (line.find('\0') != std::string::npos) {
            return LineFault(number, "enth\xE4lt ein NUL-Zeichen (keine Textdatei)");
        }
        // Each line is read with one blank appended; its second character is
        // never read.
        line += ' ';
        switch (line[0]) {
            case 'M':
                read.TypeNo = TextToInt(Columns(line, 3, 202));
                break;
            case 'V':
                read.SubType = TextToInt(Columns(line, 3, 202));
                break;
            case 'T':
                read.Title = TrimmedCut(Columns(line, 3, 52), kRecordTitleWidth);
                break;
            case 'R':
                read.ReportScript = TrimmedCut(Columns(line, 3, 202), kRecordScriptWidth);
                break;
            case 'A':
                if (read.Texts.size() < static_cast<size_t>(kMaxRecordTexts)) {
                    read.Texts.push_back(TrimmedCut(Columns(line, 3, 52), kRecordTextWidth));
                }
                break;
            case 'F': {
                if (read.Fields.size() >= static_cast<size_t>(kMaxRecordFields)) break;
                TRecordField field;
                if (auto fault = ReadField(line, field)) return LineFault(number, *fault);
                read.Fields.push_back(std::move(field));
                break;
            }
            default:
                break;  // a comment
        }
    }
    Definition = std::move(read);
    return std::nullopt;
}

std::optional<std::string> ReadRecordDefinitionFile(const std::string& Path,
                                                    TRecordDefinition& Definition) {
    const std::string where = "Satzdefinition " + Path + ": ";
    std::ifstream file(Path, std::ios::binary);
    if (!file) return where + "Datei kann nicht ge\xF6" "ffnet werden";
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0) return where + "Datei kann nicht gelesen werden";
    if (static_cast<size_t>(size) > kMaxRecordDefinitionFileBytes) {
        return where + "gr\xF6\xDF" "er als " + std::to_string(kMaxRecordDefinitionFileBytes) +
               " Bytes";
    }
    file.seekg(0);
    std::string text(static_cast<size_t>(size), '\0');
    if (!file.read(text.data(), size)) return where + "Datei kann nicht gelesen werden";
    if (auto fault = ParseRecordDefinition(text, Definition)) return where + *fault;
    return std::nullopt;
}

std::vector<std::string> FindRecordDefinitionFiles(const std::string& Folder) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(Folder, ec);
    if (ec) return names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        std::error_code kind;
        if (MatchesPattern(name) && fs::is_regular_file(it->path(), kind)) {
            names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string ua = AsciiUpperName(a), ub = AsciiUpperName(b);
        return ua != ub ? ua < ub : a < b;
    });
    return names;
}

std::optional<std::string> TRecordDefinitions::LoadFolder(const std::string& Folder) {
    Clear();
    for (const std::string& name : FindRecordDefinitionFiles(Folder)) {
        if (Count() >= kMaxRecordDefinitions) break;
        if (auto fault = LoadFile(JoinPath(Folder, name))) return fault;
    }
    return std::nullopt;
}

std::optional<std::string> TRecordDefinitions::LoadLanguage(std::string_view Lang) {
    return LoadFolder(AppDefaultLangDir(Lang));
}

std::optional<std::string> TRecordDefinitions::LoadFile(const std::string& Path) {
    if (Count() >= kMaxRecordDefinitions) return std::nullopt;
    TRecordDefinition definition;
    if (auto fault = ReadRecordDefinitionFile(Path, definition)) return fault;
    Add(std::move(definition));
    return std::nullopt;
}

bool TRecordDefinitions::Add(TRecordDefinition Definition) {
    // Type 0 is no measurement the instrument stores; such a definition
    // would only take a slot that a later file needs.
    if (Count() >= kMaxRecordDefinitions || Definition.TypeNo == 0) return false;
    Definitions_.push_back(std::move(Definition));
    return true;
}

const TRecordDefinition* TRecordDefinitions::FindForRecord(int32_t TypeNo, int32_t SubType) const {
    for (const TRecordDefinition& d : Definitions_) {
        if (d.TypeNo == TypeNo && d.SubType == SubType) return &d;
    }
    return nullptr;
}

const TRecordDefinition* TRecordDefinitions::FindForType(int32_t TypeNo) const {
    for (const TRecordDefinition& d : Definitions_) {
        if (d.TypeNo == TypeNo) return &d;
    }
    return nullptr;
}
