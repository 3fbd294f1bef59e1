// How fast the print engine paginates a 50-page report and renders it to
// PDF (at the printer's 600 dpi: the PDF is vector output, so another
// resolution measures the same work), to the preview and to plain text. The
// rate counters are pages per second. There is no library doing the same job
// to pair with; the table lists each case alone.

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/reports/print/print_devices.h"
#include "app/reports/print/print_engine.h"
#include "bench/common/paired_benchmarks.h"

namespace {

// Times a print engine on one generated report of script lines. ReportLines builds the lines and
// Fill feeds them to a TPrintEngine. The pagination and PDF cases refill an engine of their own in
// each iteration, so layout is part of their time; the preview and text cases share SampleEngine,
// filled once before their loops start. LastPage counts from 0, hence the + 1 wherever pages are
// added up.
constexpr int kPages = 50;

// The temporary folder and its logo are made on the first call and shared by all later ones;
// QTemporaryDir removes the folder when the program ends.
QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    static bool ready = [] {
        QImage logo(300, 120, QImage::Format_RGB32);
        logo.fill(QColor(30, 90, 160));
        return logo.save(dir.filePath("logo.png"), "PNG");
    }();
    (void)ready;
    return dir;
}

// Pads with zeros on the left: Number(19, 6) gives "000019". A text already as long as width is
// returned unchanged; the test keeps the unsigned subtraction from wrapping round to a huge count.
std::string Number(int value, int width) {
    std::string text = std::to_string(value);
    return std::string(width > int(text.size()) ? width - text.size() : 0, '0') + text;
}

// A measurement report as the report scripts write one: a header with logo,
// a footer with page number, and framed rows of values with a barcode.
std::vector<std::string> ReportLines() {
    std::vector<std::string> lines = {"TIBenchmark",
                                      "H+",
                                      "ZE014B  Arial",
                                      "XX000",
                                      "T+Messprotokoll",
                                      "XX150",
                                      "PC04000150logo.png",
                                      "NL",
                                      "LW003",
                                      "LH190",
                                      "NL",
                                      "H-",
                                      "F+",
                                      "ZE008   Arial",
                                      "XX000",
                                      "TM190Seite",
                                      "PN",
                                      "F-"};
    // Runs on across the pages, up to 50 x 38 = 1900, so every row has a number of its own.
    int row = 0;
    for (int page = 1; page <= kPages; ++page) {
        for (int i = 1; i <= 38; ++i) {
            ++row;
            lines.push_back("ZE010   Arial");
            lines.push_back("TDOULR");
            lines.push_back("TL060Messwert " + std::to_string(row));
            // Varies the value from row to row: row 28 gives 1036 % 1000, so "36,5".
            lines.push_back("TR040" + std::to_string(row * 37 % 1000) + ",5");
            lines.push_back("TC$E0E0E0");
            lines.push_back("TM030mg/m3");
            lines.push_back("TD");
            lines.push_back("NL");
            // True at i = 19 and i = 38, so two barcodes a page, the first reading QL730-000019.
            if (i % 19 == 0) {
                lines.push_back("BP0108040000");
                lines.push_back("BCQL730-" + Number(row, 6));
                lines.push_back("Y+012");
                lines.push_back("NL");
            }
        }
        // Written between pages only, 49 times in all; one after the last page would ask for a
        // further page.
        if (page < kPages) lines.push_back("PG");
    }
    return lines;
}

void Fill(TPrintEngine& engine, const std::vector<std::string>& lines) {
    // Clears first, so that the same engine can take the report again in each iteration.
    engine.ClearReport();
    for (const std::string& line : lines) engine.AddLine(line);
}

// Filled by whichever benchmark asks first. Both callers fetch it before their timed loop, so the
// fill isn't measured.
TPrintEngine& SampleEngine() {
    static TPrintEngine engine;
    static bool ready = [] {
        engine.SetPictureFolder(Folder().path().toStdString());
        Fill(engine, ReportLines());
        return true;
    }();
    (void)ready;
    return engine;
}

void BM_Paginate(benchmark::State& state) {
    // Built outside the loop, so that composing the strings isn't timed.
    const std::vector<std::string> lines = ReportLines();
    TPrintEngine engine;
    int pages = 0;
    for (auto _ : state) {
        Fill(engine, lines);
        pages += engine.LastPage() + 1;
    }
    // kIsRate divides the total by the measured time: 20 iterations of 50 pages in 10 s show as
    // 100 pages per second. The report_pages counter below is a plain number and shows how many
    // pages the layout really gave.
    state.counters["pages"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
    state.counters["report_pages"] = engine.LastPage() + 1;
}

void BM_PaginateAndRenderPdf(benchmark::State& state) {
    const std::vector<std::string> lines = ReportLines();
    TPrintEngine engine;
    engine.SetPictureFolder(Folder().path().toStdString());
    const std::string pdf = Folder().filePath("bench.pdf").toStdString();
    int pages = 0;
    for (auto _ : state) {
        Fill(engine, lines);
        // A non-empty result is the failure case. Each iteration writes to the same file name, so
        // the folder doesn't fill up with PDFs.
        if (!WriteReportPdf(engine, pdf, TPrintJob{}, 600).empty())
            state.SkipWithError("PDF not written");
        pages += engine.LastPage() + 1;
    }
    state.counters["pages"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
    state.counters["report_pages"] = engine.LastPage() + 1;
}

void BM_PreviewPage(benchmark::State& state) {
    TPrintEngine& engine = SampleEngine();
    int page = 0, pages = 0;
    for (auto _ : state) {
        QImage image = RenderPreviewPage(engine, page, 96);
        // Uses the pixels so that the compiler can't drop the rendering; constBits hands them out
        // without detaching the image.
        benchmark::DoNotOptimize(image.constBits());
        // Goes through the report and starts over, 49 being followed by 0 with 50 pages, so the
        // rate averages over different pages.
        page = (page + 1) % (engine.LastPage() + 1);
        ++pages;
    }
    state.counters["pages"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
}

void BM_TextPass(benchmark::State& state) {
    TPrintEngine& engine = SampleEngine();
    int pages = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.RenderText());
        // One pass covers the whole report, so all its pages count.
        pages += engine.LastPage() + 1;
    }
    state.counters["pages"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
    // Must run before QGuiApplication is constructed, which is when Qt picks its platform plugin.
    // Offscreen lets the benchmark run without a display; a value already set is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    auto millis = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); };
    const char* alone = "no library";
    paired::Alone("Paginate", alone, BM_Paginate, paired::TClock::Cpu, millis);
    // Wall time here, because this case writes a file and CPU time would leave out any waiting for
    // it.
    paired::Alone("PaginateAndRenderPdf", alone, BM_PaginateAndRenderPdf, paired::TClock::Real,
                  millis);
    paired::Alone("PreviewPage", alone, BM_PreviewPage, paired::TClock::Cpu, millis);
    paired::Alone("TextPass", alone, BM_TextPass, paired::TClock::Cpu, millis);
    return paired::Main(argc, argv);
}
