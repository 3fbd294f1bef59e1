// Saving and loading print files.
#include "app/reports/print/print_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/reports/print/print_engine.h"
#include "app/reports/print/print_line.h"
#include "app/reports/print/report_messages.h"

namespace {

// Far beyond any report (a 200-page report is about a megabyte); a larger
// file is not a print file.
constexpr long kMaxPrintFileSize = 16L * 1024 * 1024;

struct TFileCloser {
    void operator()(FILE* F) const { std::fclose(F); }
};

void AppendLines(std::string& Out, const TPrintLines& Lines) {
    for (const std::string& Line : Lines) Out += Line + "\r\n";
}

bool IsBlockMarker(const std::string& Line) {
    const std::string Code = PrintLineCode(Line);
    return Code == "H+" || Code == "H-" || Code == "S+" || Code == "S-" || Code == "F+" ||
           Code == "F-";
}

std::string ErrnoText(const TMessageLookup& Lookup, const TLangMessage& What,
                      const std::string& Path) {
    return MessageText(Lookup, What, {Path, std::strerror(errno)});
}

// Calls each(line) for every line of the text (LF or CR LF ended).
template <typename Each>
void ForEachLine(const std::string& Text, Each each) {
    size_t Start = 0;
    while (Start < Text.size()) {
        size_t End = Text.find('\n', Start);
        if (End == std::string::npos) End = Text.size();
        size_t Stop = End;
        if (Stop > Start && Text[Stop - 1] == '\r') --Stop;
        if (!each(std::string_view(Text).substr(Start, Stop - Start))) return;
        Start = End + 1;
    }
}

}  // namespace

std::string PrintFileText(const TPrintPageStore& store, int last_page) {
    std::string Out = "H+\r\n";
    AppendLines(Out, store.first_header);
    Out += "H-\r\nS+\r\n";
    AppendLines(Out, store.next_header);
    Out += "S-\r\nF+\r\n";
    AppendLines(Out, store.footer);
    Out += "F-\r\n";
    for (int Page = 0; Page <= last_page; ++Page) {
        AppendLines(Out, store.PageOrEmpty(Page));
        // A page the engine broke by itself breaks there again on loading;
        // a "PG" after it would add an empty page.
        if (store.EndsWithExplicitBreak(Page)) Out += "PG\r\n";
    }
    return Out;
}

std::string SavePrintFile(const TPrintEngine& Engine, const std::string& Path,
                          const TMessageLookup& Lookup) {
    const std::string Text = PrintFileText(Engine.Store(), Engine.LastPage());
    std::unique_ptr<FILE, TFileCloser> File(std::fopen(Path.c_str(), "wb"));
    if (!File) return ErrnoText(Lookup, kPrintFileNotMadeMessage, Path);
    if (std::fwrite(Text.data(), 1, Text.size(), File.get()) != Text.size() ||
        std::fflush(File.get()) != 0)
        return ErrnoText(Lookup, kPrintFileNotWrittenMessage, Path);
    return {};
}

std::string LoadPrintFile(TPrintEngine& Engine, const std::string& Path,
                          const TMessageLookup& Lookup) {
    std::unique_ptr<FILE, TFileCloser> File(std::fopen(Path.c_str(), "rb"));
    if (!File) return ErrnoText(Lookup, kPrintFileNotOpenedMessage, Path);
    std::string Text;
    char Buffer[65536];
    size_t N;
    while ((N = std::fread(Buffer, 1, sizeof Buffer, File.get())) > 0) {
        Text.append(Buffer, N);
        if (static_cast<long>(Text.size()) > kMaxPrintFileSize)
            return MessageText(Lookup, kNoPrintFileMessage,
                               {Path, MessageText(Lookup, kPrintFileTooLargeMessage)});
    }
    if (std::ferror(File.get())) return ErrnoText(Lookup, kPrintFileNotReadMessage, Path);
    const std::string Fault = CheckPrintFileText(Text, Lookup);
    if (!Fault.empty()) return MessageText(Lookup, kNoPrintFileMessage, {Path, Fault});
    LoadPrintText(Engine, Text);
    return {};
}

// The shape a saved report has: the three blocks between their markers in
// their order, then page lines with "PG" between pages; lines of text that
// a producer could have written (no NUL, at most 1024 characters). Title and orientation are never
// saved.
std::string CheckPrintFileText(const std::string& Text, const TMessageLookup& Lookup) {
    static const char* const KMarkers[] = {"H+", "H-", "S+", "S-", "F+", "F-"};
    if (Text.empty()) return MessageText(Lookup, kPrintFileEmptyMessage);
    size_t Markers = 0;
    long line_number = 0;
    long page_breaks = 0;
    std::string fault;
    ForEachLine(Text, [&](std::string_view Line) {
        ++line_number;
        // The fault in this line, with the line's number.
        auto Fault = [&](const TLangMessage& What, const std::vector<std::string>& Values = {}) {
            fault = MessageText(Lookup, kPrintFileLineMessage,
                                {std::to_string(line_number), MessageText(Lookup, What, Values)});
            return false;
        };
        if (Line.size() > kMaxPrintFileLine)
            return Fault(kPrintFileLongLineMessage, {std::to_string(kMaxPrintFileLine)});
        // Report lines may carry any other character and come back as they
        // went; a NUL marks a file that is not text at all.
        if (Line.find('\0') != std::string_view::npos) return Fault(kPrintFileNulMessage);
        const std::string Code = PrintLineCode(Line);
        const bool Marker = IsBlockMarker(std::string(Line));
        if (Markers < 6 && (Line.size() == 2 && Code == KMarkers[Markers])) {
            ++Markers;
            return true;
        }
        // Block lines stand only inside the blocks; pages only after them.
        const bool InBlock = Markers % 2 == 1;
        if (Marker || (!InBlock && Markers < 6)) {
            return Markers < 6 ? Fault(kPrintFileExpectedMessage, {KMarkers[Markers]})
                               : Fault(kPrintFileMarkerMessage);
        }
        if (Code == "TI" || Code == "OR") return Fault(kPrintFileCommandMessage, {Code});
        if (Code == "PG" && !InBlock && ++page_breaks > kMaxPrintPages)
            return Fault(kPrintFilePagesMessage, {std::to_string(kMaxPrintPages)});
        if (Code == "PG" && InBlock) return Fault(kPrintFileBreakMessage);
        return true;
    });
    if (fault.empty() && Markers < 6)
        fault = MessageText(Lookup, kPrintFileExpectedMessage, {KMarkers[Markers]});
    return fault;
}

void LoadPrintText(TPrintEngine& engine, const std::string& Text) {
    engine.ClearReport();
    // Every page of the file begins with the state lines that the engine puts
    // on a new page itself; they are taken once, not twice.
    TPrintLines StateLines = engine.Store().PageOrEmpty(0);
    size_t matched = 0;
    bool broke_by_itself = false;
    ForEachLine(Text, [&](std::string_view View) {
        const std::string Line(View);
        const int Page = engine.FillingPage();
        const bool PageBreak = PrintLineCode(Line) == "PG";
        // Earlier versions wrote "PG" after every page, also after one the
        // engine broke by itself. Such a "PG" comes right after the break,
        // before the next page's state lines: the break has happened again
        // on loading, and a second one would add an empty page.
        if (PageBreak && broke_by_itself && matched == 0 &&
            engine.Store().PageOrEmpty(Page).size() == StateLines.size())
            return true;
        if (!engine.BlockOpen() && !Line.empty() && !IsBlockMarker(Line)) {
            if (matched < StateLines.size() && Line == StateLines[matched]) {
                ++matched;
                return true;
            }
            matched = StateLines.size();
        }
        engine.AddLine(Line);
        if (engine.FillingPage() != Page) {
            StateLines = engine.Store().PageOrEmpty(engine.FillingPage());
            matched = 0;
            broke_by_itself = !PageBreak;
        }
        return true;
    });
}
