// Reading record-definition files and keeping the definitions of a language.
#include "app/instrument/recorddefs/record_definitions.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/base/text/number_text.h"
#include "app/base/text/text_helpers.h"
#include "platform/paths/paths.h"

namespace {

namespace fs = std::filesystem;

// Columns From..To (1-based, inclusive) of Line; what lies beyond the line's
// end reads as nothing.
std::string_view Columns(std::string_view Line, size_t From, size_t To) {
    // Slices by substr(From - 1, count). On "F 020" columns 3..5 become offset 2 and 5 - 2 = 3
    // characters. The first test must stay: without it a short line would make substr throw, or
    // the unsigned subtraction wrap.
    if (From > Line.size()) return {};
    return Line.substr(From - 1, std::min(To, Line.size()) - (From - 1));
}

// Trims before cutting, so leading blanks do not use up the width. Width counts bytes, which equal
// characters in CP1252.
std::string TrimmedCut(std::string_view Text, size_t Width) {
    std::string Out = TrimBlanks(Text);
    if (Out.size() > Width) Out.resize(Width);
    return Out;
}

// Number is 1-based and counts every line, blank and comment lines too, so it matches what an
// editor shows.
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
    // Taken untrimmed, unlike name and unit, so a code cut short by the line's end keeps the
    // appended blank: "M" becomes "M ".
    Field.Code = std::string(Columns(Line, 43, 44));
    // A blank (or zero) factor column means "not scaled": number values are
    // divided by the factor, and a division by zero would store infinity.
    Field.Factor = TextToFloat(Columns(Line, 47, 51));
    if (Field.Factor == 0) Field.Factor = 1;
    Field.PrintFlag = TextToInt(Columns(Line, 54, 56));
    // Checked after all columns are read, so on a fault Field is already filled. The caller drops
    // it together with the whole definition.
    if (Field.Position < 0) return std::string("Feldposition negativ");
    if (Field.Length < 0) return std::string("Feldl\xE4nge negativ");
    if (Field.Decimals < 0) return std::string("Nachkommastellen negativ");
    return std::nullopt;
}

// Changes a to z and nothing else, so the result does not depend on the locale and bytes above 127
// stay as they are.
std::string AsciiUpperName(std::string_view Name) {
    std::string Out(Name);
    for (char& C : Out) {
        if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
    }
    return Out;
}

bool MatchesPattern(const std::string& Name) {
    const std::string Upper = AsciiUpperName(Name);
    // Ten is the six characters of the prefix plus the four of the suffix, so the shortest match
    // is "QL730_.rdf" with nothing between them.
    return Upper.size() >= 10 && Upper.compare(0, 6, "QL730_") == 0 &&
           Upper.compare(Upper.size() - 4, 4, ".RDF") == 0;
}

}  // namespace

// Splits the text at LF and dispatches on each line's first character, collecting into a local
// definition. A repeated M, V, T or R line replaces the earlier value, while A and F lines append.
std::optional<std::string> ParseRecordDefinition(std::string_view Text,
                                                 TRecordDefinition& Definition) {
    if (Text.size() > kMaxRecordDefinitionFileBytes) {
        // The literal is split because a hex escape swallows every hex digit after it, and the "e"
        // of "er" is one.
        return "gr\xF6\xDF" "er als " + std::to_string(kMaxRecordDefinitionFileBytes) + " Bytes";
    }
    TRecordDefinition Read;
    size_t number = 0;
    size_t Start = 0;
    while (Start < Text.size()) {
        size_t End = Text.find('\n', Start);
        if (End == std::string_view::npos) End = Text.size();
        std::string line(Text.substr(Start, End - Start));
        // For a last line without LF this lands one past the text's size, which ends the loop just
        // as a final LF does.
        Start = End + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Measured after the CR is gone and before the blank is added, so a line of exactly 1024
        // characters passes with either line ending.
        if (line.size() > kMaxRecordDefinitionLine) {
            return LineFault(number, "l\xE4nger als " + std::to_string(kMaxRecordDefinitionLine) +
                                         " Zeichen");
        }
        // Applies to comment lines as well, since it runs before the line's kind is looked at.
        if (line.find('\0') != std::string::npos) {
            return LineFault(number, "enth\xE4lt ein NUL-Zeichen (keine Textdatei)");
        }
        // Each line is read with one blank appended; its second character is
        // never read.
        line += ' ';
        // The appended blank makes line[0] exist even for an empty line, which then falls to the
        // default case.
        switch (line[0]) {
            case 'M':
                Read.TypeNo = TextToInt(Columns(line, 3, 202));
                break;
            case 'V':
                Read.SubType = TextToInt(Columns(line, 3, 202));
                break;
            case 'T':
                Read.Title = TrimmedCut(Columns(line, 3, 52), kRecordTitleWidth);
                break;
            case 'R':
                Read.ReportScript = TrimmedCut(Columns(line, 3, 202), kRecordScriptWidth);
                break;
            case 'A':
                if (Read.Texts.size() < static_cast<size_t>(kMaxRecordTexts)) {
                    // An A line with no text still adds an empty entry. Texts are numbered by
                    // position, so skipping it would shift the numbers of those that follow.
                    Read.Texts.push_back(TrimmedCut(Columns(line, 3, 52), kRecordTextWidth));
                }
                break;
            case 'F': {
                // Leaves the switch before ReadField, so a surplus F line is dropped without its
                // columns being checked.
                if (Read.Fields.size() >= static_cast<size_t>(kMaxRecordFields)) break;
                TRecordField field;
                if (auto Fault = ReadField(line, field)) return LineFault(number, *Fault);
                Read.Fields.push_back(std::move(field));
                break;
            }
            default:
                break;  // a comment
        }
    }
    // The caller's object is written here and nowhere earlier, which keeps it untouched on every
    // fault return above.
    Definition = std::move(Read);
    return std::nullopt;
}

std::optional<std::string> ReadRecordDefinitionFile(const std::string& Path,
                                                    TRecordDefinition& Definition) {
    const std::string Where = "Satzdefinition " + Path + ": ";
    // Binary mode keeps the bytes as stored, so the size taken below equals the number of bytes
    // read.
    std::ifstream File(Path, std::ios::binary);
    if (!File) return Where + "Datei kann nicht ge\xF6" "ffnet werden";
    File.seekg(0, std::ios::end);
    const std::streamoff Size = File.tellg();
    // tellg returns -1 on failure. This has to be ruled out before the cast to size_t, which would
    // turn it into a huge size.
    if (Size < 0) return Where + "Datei kann nicht gelesen werden";
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (static_cast<size_t>(Size) > kMaxRecordDefinitionFileBytes) {
        return Where + "gr\xF6\xDF" "er als " + std::to_string(kMaxRecordDefinitionFileBytes) +
               " Bytes";
    }
    File.seekg(0);
    std::string text(static_cast<size_t>(Size), '\0');
    // A read that delivers fewer than Size bytes sets the fail state and is reported. An empty
    // file reads zero bytes successfully and parses to type 0.
    if (!File.read(text.data(), Size)) return Where + "Datei kann nicht gelesen werden";
    if (auto Fault = ParseRecordDefinition(text, Definition)) return Where + *Fault;
    return std::nullopt;
}

// Uses the error_code overloads, so a missing folder or a failing directory read throws nothing.
// An error during the scan ends it with the names found so far.
std::vector<std::string> FindRecordDefinitionFiles(const std::string& Folder) {
    std::vector<std::string> Names;
    std::error_code Ec;
    fs::directory_iterator It(Folder, Ec);
    if (Ec) return Names;
    for (; It != fs::directory_iterator(); It.increment(Ec)) {
        if (Ec) break;
        std::string name = It->path().filename().string();
        std::error_code Kind;
        // The cheap name test comes first, so the file system is asked about matching names alone.
        // If that query fails, the entry counts as not regular and is left out.
        if (MatchesPattern(name) && fs::is_regular_file(It->path(), Kind)) {
            Names.push_back(std::move(name));
        }
    }
    std::sort(Names.begin(), Names.end(), [](const std::string& A, const std::string& B) {
        const std::string Ua = AsciiUpperName(A), Ub = AsciiUpperName(B);
        // The byte comparison decides between names that differ in letter case alone. Without it
        // they would compare equal and their order would be left to the sort.
        return Ua != Ub ? Ua < Ub : A < B;
    });
    return Names;
}

std::optional<std::string> TRecordDefinitions::LoadFolder(const std::string& Folder) {
    // The old definitions go before anything is read, so they are not restored when a file is
    // refused.
    Clear();
    for (const std::string& name : FindRecordDefinitionFiles(Folder)) {
        // Files behind the twentieth kept definition are not opened, so a fault in one of them is
        // not reported.
        if (Count() >= kMaxRecordDefinitions) break;
        if (auto Fault = LoadFile(JoinPath(Folder, name))) return Fault;
    }
    return std::nullopt;
}

std::optional<std::string> TRecordDefinitions::LoadLanguage(std::string_view Lang) {
    return LoadFolder(AppDefaultLangDir(Lang));
}

std::optional<std::string> TRecordDefinitions::LoadFile(const std::string& Path) {
    if (Count() >= kMaxRecordDefinitions) return std::nullopt;
    TRecordDefinition definition;
    if (auto Fault = ReadRecordDefinitionFile(Path, definition)) return Fault;
    // The result is ignored on purpose: a definition of type 0 is no fault. Callers that need to
    // know whether something was kept compare Count().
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

// The pointer refers into the vector, so it holds until the next Add, load or Clear. Null means
// that no loaded definition matches.
const TRecordDefinition* TRecordDefinitions::FindForRecord(int32_t TypeNo, int32_t SubType) const {
    for (const TRecordDefinition& D : Definitions_) {
        if (D.TypeNo == TypeNo && D.SubType == SubType) return &D;
    }
    return nullptr;
}

// With several subtypes of one type loaded, load order decides which one is returned. The
// pointer's lifetime is that of FindForRecord.
const TRecordDefinition* TRecordDefinitions::FindForType(int32_t TypeNo) const {
    for (const TRecordDefinition& D : Definitions_) {
        if (D.TypeNo == TypeNo) return &D;
    }
    return nullptr;
}
