// Saving and loading print files.
#include "app/reports/print/print_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/reports/print/print_engine.h"
#include "app/reports/print/print_line.h"

namespace {

// Far beyond any report; a larger file is not a print file.
constexpr long kMaxPrintFileSize = 64L * 1024 * 1024;

struct TFileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

void AppendLines(std::string& out, const TPrintLines& lines) {
    for (const std::string& line : lines) out += line + "\r\n";
}

bool IsBlockMarker(const std::string& line) {
    const std::string code = PrintLineCode(line);
    return code == "H+" || code == "H-" || code == "S+" || code == "S-" || code == "F+" ||
           code == "F-";
}

std::string ErrnoText(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

}  // namespace

std::string PrintFileText(const TPrintPageStore& store, int last_page) {
    std::string out = "H+\r\n";
    AppendLines(out, store.first_header);
    out += "H-\r\nS+\r\n";
    AppendLines(out, store.next_header);
    out += "S-\r\nF+\r\n";
    AppendLines(out, store.footer);
    out += "F-\r\n";
    for (int page = 0; page <= last_page; ++page) {
        AppendLines(out, store.PageOrEmpty(page));
        // A page the engine broke by itself breaks there again on loading;
        // a "PG" after it would add an empty page.
        if (store.EndsWithExplicitBreak(page)) out += "PG\r\n";
    }
    return out;
}

std::string SavePrintFile(const TPrintEngine& engine, const std::string& path) {
    const std::string text = PrintFileText(engine.Store(), engine.LastPage());
    std::unique_ptr<FILE, TFileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return ErrnoText("Cannot create", path);
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() ||
        std::fflush(file.get()) != 0)
        return ErrnoText("Cannot write", path);
    return {};
}

std::string LoadPrintFile(TPrintEngine& engine, const std::string& path) {
    std::unique_ptr<FILE, TFileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return ErrnoText("Cannot open", path);
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        text.append(buffer, n);
        if (static_cast<long>(text.size()) > kMaxPrintFileSize)
            return "Not a print file (too large): " + path;
    }
    if (std::ferror(file.get())) return ErrnoText("Cannot read", path);
    LoadPrintText(engine, text);
    return {};
}

void LoadPrintText(TPrintEngine& engine, const std::string& text) {
    engine.ClearReport();
    // Every page of the file begins with the state lines that the engine puts
    // on a new page itself; they are taken once, not twice.
    TPrintLines state_lines = engine.Store().PageOrEmpty(0);
    size_t matched = 0;
    bool broke_by_itself = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') --stop;
        const std::string line = text.substr(start, stop - start);
        start = end + 1;

        const int page = engine.FillingPage();
        const bool page_break = PrintLineCode(line) == "PG";
        // Earlier versions wrote "PG" after every page, also after one the
        // engine broke by itself. Such a "PG" comes right after the break,
        // before the next page's state lines: the break has happened again
        // on loading, and a second one would add an empty page.
        if (page_break && broke_by_itself && matched == 0 &&
            engine.Store().PageOrEmpty(page).size() == state_lines.size())
            continue;
        if (!engine.BlockOpen() && !line.empty() && !IsBlockMarker(line)) {
            if (matched < state_lines.size() && line == state_lines[matched]) {
                ++matched;
                continue;
            }
            matched = state_lines.size();
        }
        engine.AddLine(line);
        if (engine.FillingPage() != page) {
            state_lines = engine.Store().PageOrEmpty(engine.FillingPage());
            matched = 0;
            broke_by_itself = !page_break;
        }
    }
}
