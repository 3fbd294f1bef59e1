// Table files are read whole and split by hand, so that CR LF, LF and CR
// files all load and no byte of a line is lost to text-mode translation.
#include "app/device/editors/table_file.h"

#include <cstdio>
#include <memory>

#include "app/device/editors/register_text.h"

namespace {

struct TFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using TFile = std::unique_ptr<std::FILE, TFileCloser>;

}  // namespace

std::optional<std::vector<std::string>> ReadTableFile(const std::string& Path) {
    TFile file(std::fopen(Path.c_str(), "rb"));
    if (!file) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        bytes.append(buffer, n);
        if (bytes.size() > MaxTableFileBytes) return std::nullopt;
    }
    if (std::ferror(file.get())) return std::nullopt;

    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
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
    TFile file(std::fopen(Path.c_str(), "wb"));
    if (!file) return false;
    for (const std::string& line : Lines) {
        if (std::fwrite(line.data(), 1, line.size(), file.get()) != line.size() ||
            std::fwrite("\r\n", 1, 2, file.get()) != 2)
            return false;
    }
    return std::fclose(file.release()) == 0;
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

}  // namespace

std::optional<std::vector<int32_t>> DisplayFileCodes(const std::vector<std::string>& Lines) {
    if (HoldsNul(Lines)) return std::nullopt;
    std::vector<int32_t> codes(DisplayLineCount, 0);
    size_t line = 0;
    for (size_t position = 0; position < DisplayLineCount; ++position) {
        // Blanks and line ends before a code are passed over.
        const std::string* text = nullptr;
        size_t at = 0;
        for (; (text = LineAt(Lines, line)) != nullptr; ++line) {
            at = 0;
            while (at < text->size() && IsBlank((*text)[at])) ++at;
            if (at < text->size()) break;
        }
        if (text == nullptr) break;  // the end of the file: the rest stay 0
        size_t end = at;
        while (end < text->size() && !IsBlank((*text)[end])) ++end;
        const std::optional<int32_t> code = WholeNumber(std::string_view(*text).substr(at, end - at));
        if (!code || !IsTableCode(*code)) return std::nullopt;
        codes[position] = *code;
        ++line;  // the rest of the line is not read
    }
    return codes;
}

std::optional<std::vector<int32_t>> PrintoutFileCodes(const std::vector<std::string>& Lines) {
    if (HoldsNul(Lines)) return std::nullopt;
    std::vector<int32_t> codes(PrintoutEntryCount, 0);
    for (size_t i = 0; i < PrintoutEntryCount && i < Lines.size(); ++i) {
        codes[i] = FieldInt(Lines[i]);
        if (!IsTableCode(codes[i])) return std::nullopt;
    }
    return codes;
}

TDeviceSettings SettingsFromLines(const std::vector<std::string>& Lines) {
    auto line = [&Lines](size_t n) -> std::string {
        return n < Lines.size() ? Lines[n] : std::string();
    };
    auto number = [&line](size_t n) { return FieldInt(line(n)); };
    TDeviceSettings s;
    s.Backlight = number(0);
    s.KeyBeep = number(1) > 0;
    s.Standby = number(2) > 0;
    s.Printer = number(3);
    s.Damping = number(4);
    s.Language = number(5);
    s.InputFunctions = number(6) > 0;
    s.O2Reference = line(7);
    s.NoxFactor = line(8);
    s.MgUnit = number(9);
    s.CustomerNumber = number(10) > 0;
    s.Draught = number(11) > 0;
    s.Condensing = number(12) > 0;
    return s;
}

std::optional<TDeviceSettings> SettingsFileValues(const std::vector<std::string>& Lines) {
    for (const std::string& line : Lines)
        for (char c : line)
            if (static_cast<unsigned char>(c) < 32) return std::nullopt;
    return SettingsFromLines(Lines);
}

std::optional<std::vector<std::string>> FooterFileTexts(const std::vector<std::string>& Lines) {
    if (HoldsNul(Lines)) return std::nullopt;
    std::vector<std::string> texts(static_cast<size_t>(FooterLineCount));
    for (size_t n = 0; n < texts.size() && n < Lines.size(); ++n) texts[n] = Lines[n];
    return texts;
}
