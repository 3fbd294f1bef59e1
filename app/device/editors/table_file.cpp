// Table files are read whole and split by hand, so that CR LF, LF and CR
// files all load and no byte of a line is lost to text-mode translation.
#include "app/device/editors/table_file.h"

#include <cstdio>
#include <memory>

#include "app/device/editors/register_text.h"

namespace {

struct TFileCloser {
    void operator()(std::FILE* File) const { std::fclose(File); }
};
using TFile = std::unique_ptr<std::FILE, TFileCloser>;

}  // namespace

std::optional<std::vector<std::string>> ReadTableFile(const std::string& Path) {
    TFile File(std::fopen(Path.c_str(), "rb"));
    if (!File) return std::nullopt;
    std::string Bytes;
    char Buffer[4096];
    size_t N = 0;
    while ((N = std::fread(Buffer, 1, sizeof Buffer, File.get())) > 0) {
        Bytes.append(Buffer, N);
        if (Bytes.size() > MaxTableFileBytes) return std::nullopt;
    }
    if (std::ferror(File.get())) return std::nullopt;

    std::vector<std::string> lines;
    std::string line;
    for (size_t I = 0; I < Bytes.size(); ++I) {
        const char c = Bytes[I];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && I + 1 < Bytes.size() && Bytes[I + 1] == '\n') ++I;
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

bool WriteTableFile(const std::string& Path, const std::vector<std::string>& Lines) {
    // A line end inside a line would shift every later line of the file;
    // checked before the file is opened, so an existing file stays whole.
    for (const std::string& line : Lines)
        if (line.find_first_of("\r\n") != std::string::npos) return false;
    TFile File(std::fopen(Path.c_str(), "wb"));
    if (!File) return false;
    for (const std::string& line : Lines) {
        if (std::fwrite(line.data(), 1, line.size(), File.get()) != line.size() ||
            std::fwrite("\r\n", 1, 2, File.get()) != 2)
            return false;
    }
    return std::fclose(File.release()) == 0;
}

namespace {

bool HoldsNul(const std::vector<std::string>& Lines) {
    for (const std::string& line : Lines)
        if (line.find('\0') != std::string::npos) return true;
    return false;
}

bool IsTableCode(int32_t Code) {
    return Code >= MinTableCode && Code <= MaxTableCode;
}

bool IsBlank(char C) {
    return C == ' ' || C == '\t';
}

// Line Line of the file, or nothing past its last line.
const std::string* LineAt(const std::vector<std::string>& Lines, size_t Line) {
    return Line < Lines.size() ? &Lines[Line] : nullptr;
}

bool IsBlankLine(const std::string& Line) {
    for (char C : Line)
        if (!IsBlank(C)) return false;
    return true;
}

// Nothing but blank lines from line From on: a file with more text than its
// table holds is another kind of file.
bool BlankFrom(const std::vector<std::string>& Lines, size_t From) {
    for (size_t N = From; N < Lines.size(); ++N)
        if (!IsBlankLine(Lines[N])) return false;
    return true;
}

}  // namespace

std::optional<std::vector<int32_t>> DisplayFileCodes(const std::vector<std::string>& Lines) {
    if (HoldsNul(Lines)) return std::nullopt;
    std::vector<int32_t> Codes(DisplayLineCount, 0);
    bool Found = false;
    size_t line = 0;
    for (size_t Position = 0; Position < DisplayLineCount; ++Position) {
        // Blanks and line ends before a code are passed over.
        const std::string* Text = nullptr;
        size_t At = 0;
        for (; (Text = LineAt(Lines, line)) != nullptr; ++line) {
            At = 0;
            while (At < Text->size() && IsBlank((*Text)[At])) ++At;
            if (At < Text->size()) break;
        }
        if (Text == nullptr) break;  // the end of the file: the rest stay 0
        size_t End = At;
        while (End < Text->size() && !IsBlank((*Text)[End])) ++End;
        const std::optional<int32_t> code = WholeNumber(std::string_view(*Text).substr(At, End - At));
        if (!code || !IsTableCode(*code)) return std::nullopt;
        Codes[Position] = *code;
        ++line;  // the rest of the line is not read
        Found = true;
    }
    if (!Found || !BlankFrom(Lines, line)) return std::nullopt;
    return Codes;
}

std::optional<std::vector<int32_t>> PrintoutFileCodes(const std::vector<std::string>& Lines) {
    if (Lines.empty() || HoldsNul(Lines) || !BlankFrom(Lines, PrintoutEntryCount))
        return std::nullopt;
    std::vector<int32_t> Codes(PrintoutEntryCount, 0);
    for (size_t I = 0; I < PrintoutEntryCount && I < Lines.size(); ++I) {
        if (IsBlankLine(Lines[I])) continue;
        const std::optional<int32_t> Code = WholeNumber(Lines[I]);
        if (!Code || !IsTableCode(*Code)) return std::nullopt;
        Codes[I] = *Code;
    }
    return Codes;
}

TDeviceSettings SettingsFromLines(const std::vector<std::string>& Lines) {
    auto line = [&Lines](size_t N) -> std::string {
        return N < Lines.size() ? Lines[N] : std::string();
    };
    auto Number = [&line](size_t N) { return FieldInt(line(N)); };
    TDeviceSettings S;
    S.Backlight = Number(0);
    S.KeyBeep = Number(1) > 0;
    S.Standby = Number(2) > 0;
    S.Printer = Number(3);
    S.Damping = Number(4);
    S.Language = Number(5);
    S.InputFunctions = Number(6) > 0;
    S.O2Reference = line(7);
    S.NoxFactor = line(8);
    S.MgUnit = Number(9);
    S.CustomerNumber = Number(10) > 0;
    S.Draught = Number(11) > 0;
    S.Condensing = Number(12) > 0;
    return S;
}

std::optional<TDeviceSettings> SettingsFileValues(const std::vector<std::string>& Lines) {
    if (Lines.size() < SettingsFileLines || !BlankFrom(Lines, SettingsFileLines))
        return std::nullopt;
    for (const std::string& line : Lines)
        for (char c : line)
            if (static_cast<unsigned char>(c) < 32) return std::nullopt;
    // The highest value of each numbered line: a list's last item index, 1
    // for a switch; the O2 reference and the NOx factor (lines 8 and 9) are
    // texts as typed.
    constexpr int32_t kHighest[SettingsFileLines] = {4, 1, 1, 1, 2, 2, 1, -1, -1, 3, 1, 1, 1};
    for (size_t N = 0; N < SettingsFileLines; ++N) {
        if (kHighest[N] < 0) continue;
        const std::optional<int32_t> Value = WholeNumber(Lines[N]);
        if (!Value || *Value < 0 || *Value > kHighest[N]) return std::nullopt;
    }
    return SettingsFromLines(Lines);
}

std::optional<std::vector<std::string>> FooterFileTexts(const std::vector<std::string>& Lines) {
    if (Lines.empty() || HoldsNul(Lines) || !BlankFrom(Lines, FooterLineCount))
        return std::nullopt;
    std::vector<std::string> Texts(static_cast<size_t>(FooterLineCount));
    for (size_t N = 0; N < Texts.size() && N < Lines.size(); ++N) Texts[N] = Lines[N];
    return Texts;
}
