// Saving and loading print files.
#include "app/reports/print/print_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/reports/print/print_engine.h"
#include "app/reports/print/print_line.h"

namespace {

// Far beyond any report (a 200-page report is about a megabyte); a larger
// file is not a print file.
constexpr long kMaxPrintFileSize = 16L * 1024 * 1024;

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
    return std::string(what) + ": " + path + " (" + std::strerror(errno) + ")";
}

// Calls each(line) for every line of the text (LF or CR LF ended).
template <typename Each>
void ForEachLine(const std::string& text, Each each) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') --stop;
        if (!each(std::string_view(text).substr(start, stop - start))) return;
        start = end + 1;
    }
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
    if (!file) return ErrnoText("Datei kann nicht angelegt werden", path);
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() ||
        std::fflush(file.get()) != 0)
        return ErrnoText("Datei kann nicht geschrieben werden", path);
    return {};
}

std::string LoadPrintFile(TPrintEngine& engine, const std::string& path) {
    std::unique_ptr<FILE, TFileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return ErrnoText(
            "Datei kann nicht ge\xF6"
            "ffnet werden",
            path);
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        text.append(buffer, n);
        if (static_cast<long>(text.size()) > kMaxPrintFileSize)
            return "Keine Druckdatei: " + path +
                   " (gr\xF6\xDF"
                   "er als 16 MB)";
    }
    if (std::ferror(file.get())) return ErrnoText("Datei kann nicht gelesen werden", path);
    const std::string fault = CheckPrintFileText(text);
    if (!fault.empty()) return "Keine Druckdatei: " + path + " (" + fault + ")";
    LoadPrintText(engine, text);
    return {};
}

// The shape a saved report has: the three blocks between their markers in
// their order, then page lines with "PG" between pages; lines of text that
// a producer could have written (no NUL, at most 1024 characters). Title and orientation are never
// saved.
std::string CheckPrintFileText(const std::string& text) {
    static const char* const kMarkers[] = {"H+", "H-", "S+", "S-", "F+", "F-"};
    if (text.empty()) return "leer";
    size_t markers = 0;
    long line_number = 0;
    long page_breaks = 0;
    std::string fault;
    ForEachLine(text, [&](std::string_view line) {
        ++line_number;
        const std::string where = "Zeile " + std::to_string(line_number) + ": ";
        if (line.size() > kMaxPrintFileLine) {
            fault = where + "l\xE4nger als " + std::to_string(kMaxPrintFileLine) + " Zeichen";
            return false;
        }
        // Report lines may carry any other character and come back as they
        // went; a NUL marks a file that is not text at all.
        if (line.find('\0') != std::string_view::npos) {
            fault = where + "Nullzeichen";
            return false;
        }
        const std::string code = PrintLineCode(line);
        const bool marker = IsBlockMarker(std::string(line));
        if (markers < 6 && (line.size() == 2 && code == kMarkers[markers])) {
            ++markers;
            return true;
        }
        // Block lines stand only inside the blocks; pages only after them.
        const bool in_block = markers % 2 == 1;
        if (marker || (!in_block && markers < 6)) {
            fault = where + (markers < 6 ? std::string("erwartet ") + kMarkers[markers]
                                         : std::string("Blockmarke nach den Bl\xF6"
                                                       "cken"));
            return false;
        }
        if (code == "TI" || code == "OR") {
            fault = where + code + " steht nicht in Druckdateien";
            return false;
        }
        if (code == "PG" && !in_block && ++page_breaks > kMaxPrintPages) {
            fault = where + "mehr als " + std::to_string(kMaxPrintPages) + " Seiten";
            return false;
        }
        if (code == "PG" && in_block) {
            fault = where + "Seitenumbruch in einem Block";
            return false;
        }
        return true;
    });
    if (fault.empty() && markers < 6) fault = std::string("erwartet ") + kMarkers[markers];
    return fault;
}

void LoadPrintText(TPrintEngine& engine, const std::string& text) {
    engine.ClearReport();
    // Every page of the file begins with the state lines that the engine puts
    // on a new page itself; they are taken once, not twice.
    TPrintLines state_lines = engine.Store().PageOrEmpty(0);
    size_t matched = 0;
    bool broke_by_itself = false;
    ForEachLine(text, [&](std::string_view view) {
        const std::string line(view);
        const int page = engine.FillingPage();
        const bool page_break = PrintLineCode(line) == "PG";
        // Earlier versions wrote "PG" after every page, also after one the
        // engine broke by itself. Such a "PG" comes right after the break,
        // before the next page's state lines: the break has happened again
        // on loading, and a second one would add an empty page.
        if (page_break && broke_by_itself && matched == 0 &&
            engine.Store().PageOrEmpty(page).size() == state_lines.size())
            return true;
        if (!engine.BlockOpen() && !line.empty() && !IsBlockMarker(line)) {
            if (matched < state_lines.size() && line == state_lines[matched]) {
                ++matched;
                return true;
            }
            matched = state_lines.size();
        }
        engine.AddLine(line);
        if (engine.FillingPage() != page) {
            state_lines = engine.Store().PageOrEmpty(engine.FillingPage());
            matched = 0;
            broke_by_itself = !page_break;
        }
        return true;
    });
}
