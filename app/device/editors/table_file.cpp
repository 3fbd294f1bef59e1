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

std::optional<std::vector<int32_t>> CodeLines(const std::vector<std::string>& Lines, size_t Count) {
    if (Lines.size() < Count) return std::nullopt;
    std::vector<int32_t> codes;
    codes.reserve(Count);
    for (size_t i = 0; i < Count; ++i) {
        const std::optional<int32_t> code = WholeNumber(Lines[i]);
        if (!code || *code < MinTableCode || *code > MaxTableCode) return std::nullopt;
        codes.push_back(*code);
    }
    return codes;
}
