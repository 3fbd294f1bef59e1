// The output window's logic without its window: page navigation and the
// page dialog, preview sizes by zoom and orientation, the caption, printing
// to PDF with copies (compared page by page through pdftoppm), cancelling,
// print files, the printer setup and the report's way by its e-mail mode.
#include "app/reports/window/print_output.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/base/testing/message_box_recorder.h"
#include "app/reports/print/print_line.h"
#include "app/reports/testing/header_only_bmp.h"
#include "platform/testing/fake_xdg_email.h"

namespace {

class TTestView : public TPrintOutputView {
public:
    bool IsShown() const override { return shown; }
    void ShowWindow() override {
        shown = true;
        ++show_count;
    }
    void ControlsChanged() override { ++controls_changed; }
    void PreviewChanged() override { ++preview_changed; }
    void ProcessEvents() override {
        ++events;
        if (on_events) on_events();
    }
    void BringToFront() override { ++front_count; }

    bool shown = false;
    int show_count = 0;
    int controls_changed = 0;
    int preview_changed = 0;
    int events = 0;
    int front_count = 0;
    std::function<void()> on_events;
};

// Three pages, each with its number in large letters and a page-sized frame.
std::vector<std::string> Report(int Pages, const std::vector<std::string>& Extra = {}) {
    std::vector<std::string> Lines = {
        "TIPr\xFC"
        "fbericht"};
    Lines.insert(Lines.end(), Extra.begin(), Extra.end());
    Lines.insert(Lines.end(), {"H+", "ZE012B  Arial", "T+Kopf", "NL", "H-", "LW005"});
    for (int Page = 1; Page <= Pages; ++Page) {
        if (Page > 1) Lines.push_back("PG");
        Lines.push_back("ZE060B  Arial");
        Lines.push_back("YY050");
        Lines.push_back("XX" + std::string(Page * 20 < 100 ? "0" : "") + std::to_string(Page * 20));
        Lines.push_back("T+" + std::to_string(Page));
        Lines.push_back("XX000");
        Lines.push_back("YY150");
        Lines.push_back("RA1900" + std::string(Page == 2 ? "0500" : "1000"));
    }
    return Lines;
}

class PrintOutputTest : public ::testing::Test {
protected:
    void SetUp() override { output.SetView(&view); }
    void Produce(const std::vector<std::string>& Lines) {
        output.ClearReport();
        for (const std::string& Line : Lines) output.AddPrintLine(Line);
        output.FinishReport();
    }
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }

    QTemporaryDir dir;
    TTestView view;
    TPrintOutput output;
    TMessageBoxRecorder boxes;
};

TEST_F(PrintOutputTest, PageFieldButtonsAndPageDialog) {
    Produce(Report(1));
    EXPECT_EQ(view.show_count, 1);
    EXPECT_EQ(output.PageText(), "1/1");
    EXPECT_FALSE(output.CanPageBack());
    EXPECT_FALSE(output.CanPageForward());

    Produce(Report(3));
    EXPECT_EQ(view.show_count, 1);  // already shown: laid out again instead
    EXPECT_EQ(output.PageText(), "1/3");
    EXPECT_FALSE(output.CanPageBack());
    EXPECT_TRUE(output.CanPageForward());
    output.PageForward();
    EXPECT_EQ(output.PageText(), "2/3");
    EXPECT_TRUE(output.CanPageBack());
    output.PageForward();
    output.PageForward();
    EXPECT_EQ(output.PageText(), "3/3");
    EXPECT_FALSE(output.CanPageForward());

    EXPECT_EQ(output.PageQuestion(), "Seite (max 3)");
    EXPECT_EQ(output.PageOffered(), "3");
    struct Case {
        const char* answer;
        int page;
    };
    for (const Case& C : {Case{"2", 1}, Case{"0", 0}, Case{"-4", 0}, Case{"99", 2}, Case{"x", 0},
                          Case{"3", 2}, Case{"99999999999", 0}, Case{" 2 ", 1}}) {
        output.ChoosePage(C.answer);
        EXPECT_EQ(output.ShownPage(), C.page) << C.answer;
    }

    // A new report starts on page 1 again.
    Produce(Report(2));
    EXPECT_EQ(output.PageText(), "1/2");
}

TEST_F(PrintOutputTest, PreviewSizeFollowsZoomAndOrientation) {
    struct Case {
        int zoom;
        bool landscape;
        QSize size;  // at 96 pixels per inch
        int left;    // in a client area 804 pixels wide
    };
    for (const Case& C : {Case{60, false, {482, 680}, 161}, Case{80, false, {641, 904}, 81},
                          Case{100, false, {800, 1129}, 2}, Case{120, false, {958, 1353}, 0},
                          Case{60, true, {680, 482}, 62}, Case{80, true, {904, 641}, 0},
                          Case{100, true, {1129, 800}, 0}, Case{120, true, {1353, 958}, 0}}) {
        output.SetZoom(C.zoom);
        output.SetLandscape(C.landscape);
        EXPECT_EQ(output.PreviewSize(96), C.size) << C.zoom << C.landscape;
        EXPECT_EQ(TPrintOutput::PreviewLeft(804, C.size.width()), C.left) << C.zoom;
        EXPECT_EQ(output.PreviewImage(96).size(), C.size) << C.zoom << C.landscape;
    }
    // 600 pixels per inch at 100%: nearest(210 x 600 / 25.4) + 6.
    output.SetZoom(100);
    output.SetLandscape(false);
    EXPECT_EQ(output.PreviewSize(600), QSize(4961 + 6, 7016 + 6));

    // The zoom survives a report; the orientation and the copies do not.
    output.SetZoom(120);
    output.SetLandscape(true);
    output.SetCopies(5);
    Produce(Report(1));
    EXPECT_EQ(output.Zoom(), 120);
    EXPECT_FALSE(output.Landscape());
    EXPECT_EQ(output.Copies(), 1);
    Produce(Report(1, {"ORL"}));
    EXPECT_TRUE(output.Landscape());
    output.SetCopies(0);
    EXPECT_EQ(output.Copies(), 1);
    output.SetCopies(150);
    EXPECT_EQ(output.Copies(), 99);
}

TEST_F(PrintOutputTest, PreviewHasBorderAndShadow) {
    Produce(Report(1));
    output.SetZoom(60);
    const QImage Image = output.PreviewImage(96);
    const int W = Image.width(), H = Image.height();
    EXPECT_EQ(Image.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(Image.pixel(W / 2, 0), qRgb(0, 0, 0));
    EXPECT_EQ(Image.pixel(0, H / 2), qRgb(0, 0, 0));
    // The shadow: two pixels on the right and at the bottom.
    EXPECT_EQ(Image.pixel(W - 2, H / 2), qRgb(0, 0, 0));
    EXPECT_EQ(Image.pixel(W - 3, H / 2), qRgb(0, 0, 0));
    EXPECT_EQ(Image.pixel(W / 2, H - 2), qRgb(0, 0, 0));
    EXPECT_EQ(Image.pixel(W / 2, H - 3), qRgb(0, 0, 0));
    EXPECT_EQ(Image.pixel(W - 5, 5), qRgb(255, 255, 255));
}

TEST_F(PrintOutputTest, CaptionFollowsTheReport) {
    EXPECT_EQ(output.Caption(), "Ausgabe");
    output.ClearReport();
    EXPECT_EQ(output.Caption(), "AUSGABE");
    output.AddPrintLine(
        "TIPr\xFC"
        "fbericht");
    EXPECT_EQ(output.Caption(),
              "Ausgabe - Pr\xFC"
              "fbericht");
    output.ClearReport();
    EXPECT_EQ(output.Caption(), "AUSGABE");
}

// The pages of a PDF as images, through pdftoppm.
std::vector<QImage> PdfPages(const QString& Pdf, const QString& Prefix) {
    QProcess Process;
    Process.start(QStandardPaths::findExecutable("pdftoppm"), {"-r", "30", "-png", Pdf, Prefix});
    if (!Process.waitForFinished(60000) || Process.exitCode() != 0) return {};
    std::vector<QImage> Pages;
    const QFileInfo info(Prefix);
    QStringList Names =
        QDir(info.path()).entryList({info.fileName() + "-*.png"}, QDir::Files, QDir::Name);
    for (const QString& name : Names) Pages.emplace_back(info.path() + "/" + name);
    return Pages;
}

class PrintToPdfTest : public PrintOutputTest {
protected:
    void SetUp() override {
        PrintOutputTest::SetUp();
        if (QStandardPaths::findExecutable("pdftoppm").isEmpty())
            GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
        Produce(Report(2));
    }
    std::vector<QImage> Print(const char* name, bool AllPages, int copies) {
        TPrinterSetup setup;
        setup.output_file = Path(name);
        output.SetSetup(setup);
        EXPECT_EQ(output.PrintPages(AllPages, copies), "");
        return PdfPages(dir.filePath(name), dir.filePath(QString(name) + "-page"));
    }
};

TEST_F(PrintToPdfTest, CopiesRepeatThePagesInOrder) {
    const std::vector<QImage> Once = Print("once.pdf", true, 1);
    ASSERT_EQ(Once.size(), 2u);
    EXPECT_NE(Once[0], Once[1]);

    const std::vector<QImage> Three = Print("three.pdf", true, 3);
    ASSERT_EQ(Three.size(), 6u);
    for (size_t Page = 0; Page < Three.size(); ++Page)
        EXPECT_EQ(Three[Page], Once[Page % 2]) << Page;

    output.PageForward();
    const std::vector<QImage> Shown = Print("shown.pdf", false, 2);
    ASSERT_EQ(Shown.size(), 2u);
    EXPECT_EQ(Shown[0], Once[1]);
    EXPECT_EQ(Shown[1], Once[1]);
    EXPECT_EQ(output.ShownPage(), 1);
}

// Repainting the preview between printed pages draws nothing on the printer:
// the pages equal those printed without repaints, and the repaint shows the
// preview as it was before printing began.
TEST_F(PrintToPdfTest, PreviewRepaintWhilePrintingNeverReachesThePrinter) {
    const std::vector<QImage> Quiet = Print("quiet.pdf", true, 2);
    ASSERT_EQ(Quiet.size(), 4u);

    output.SetZoom(100);
    const QImage Before = output.PreviewImage(96);
    std::vector<QImage> Repaints;
    view.on_events = [&] {
        EXPECT_TRUE(output.Busy());
        Repaints.push_back(output.PreviewImage(96));
    };
    const std::vector<QImage> busy = Print("busy.pdf", true, 2);
    ASSERT_EQ(busy.size(), 4u);
    for (size_t Page = 0; Page < busy.size(); ++Page) EXPECT_EQ(busy[Page], Quiet[Page]) << Page;
    ASSERT_EQ(Repaints.size(), 4u);
    for (const QImage& Image : Repaints) EXPECT_EQ(Image, Before);
    EXPECT_FALSE(output.Busy());
    EXPECT_EQ(output.PreviewImage(96), Before);
}

TEST_F(PrintToPdfTest, CancelStopsBeforeTheNextPage) {
    view.on_events = [&] {
        if (view.events == 2) output.RequestCancel();
    };
    EXPECT_EQ(Print("cancelled.pdf", true, 3).size(), 1u);
    EXPECT_FALSE(output.Busy());
    // A new job starts uncancelled.
    view.on_events = nullptr;
    EXPECT_EQ(Print("again.pdf", true, 1).size(), 2u);
}

// The PDF's document title, as pdfinfo reads it.
std::string PdfTitle(const QString& Pdf) {
    QProcess Process;
    Process.start(QStandardPaths::findExecutable("pdfinfo"), {Pdf});
    Process.waitForFinished(30000);
    for (const QString& Line : QString::fromUtf8(Process.readAllStandardOutput()).split('\n'))
        if (Line.startsWith("Title:")) return Line.mid(6).trimmed().toStdString();
    return "?";
}

TEST_F(PrintToPdfTest, ThePdfIsTitledAfterTheReport) {
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
        GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    Print("untitled.pdf", true, 1);
    EXPECT_EQ(PdfTitle(dir.filePath("untitled.pdf")), "Pr\xC3\xBC" "fbericht");
    output.SetReportInfo({"Abgasmessung", "4711", "14.12.2026"});
    Print("titled.pdf", true, 1);
    EXPECT_EQ(PdfTitle(dir.filePath("titled.pdf")), "Abgasmessung 4711 14.12.2026");
}

TEST_F(PrintToPdfTest, AnExistingPdfIsOverwrittenOnlyWhenTheUserSaysSo) {
    std::ofstream(Path("old.pdf")) << "kept";
    TPrinterSetup setup;
    setup.output_file = Path("old.pdf");
    output.SetSetup(setup);
    boxes.Answers = {false};
    EXPECT_EQ(output.PrintPages(true, 1), "");
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Kind, TMessageBoxKind::Question);
    EXPECT_EQ(boxes.Boxes[0].Message,
              "Die Datei " + Path("old.pdf") + " gibt es schon.\r\xDC" "berschreiben?");
    EXPECT_EQ(view.events, 0);  // nothing printed
    std::ifstream Kept(Path("old.pdf"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(Kept), {}), "kept");

    boxes.Answers = {true};
    EXPECT_EQ(PdfPages(dir.filePath("old.pdf"), dir.filePath("old-page")).size(), 0u);
    EXPECT_EQ(output.PrintPages(true, 1), "");
    EXPECT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_EQ(PdfPages(dir.filePath("old.pdf"), dir.filePath("old-page")).size(), 2u);
}

// A printer that cannot start (no printer, or a file that cannot be made)
// says so and, in the same box, how a PDF file is written instead; in the
// language the program hands in. The overwrite question goes the same way.
TEST_F(PrintOutputTest, APrinterThatCannotStartPointsToAPdfFileInTheInterfaceLanguage) {
    Produce(Report(1));
    TPrinterSetup Setup;
    Setup.output_file = Path("no-such-folder/report.pdf");
    output.SetSetup(Setup);
    EXPECT_EQ(output.PrintPages(true, 1),
              "Der Drucker kann nicht gestartet werden.\rStattdessen l\xE4sst sich eine "
              "PDF-Datei schreiben: unter \"Drucker Setup\" den Druck in eine Datei (PDF) "
              "w\xE4hlen.");
    output.SetMessageLookup(
        [](const TLangMessage& Message) { return std::string("[EN] ") + Message.Key; });
    EXPECT_EQ(output.PrintPages(true, 1), "[EN] @Druckerstart\r[EN] @DruckerPdf");

    std::ofstream(Path("old.pdf")) << "kept";
    Setup.output_file = Path("old.pdf");
    output.SetSetup(Setup);
    boxes.Answers = {false};
    EXPECT_EQ(output.PrintPages(true, 1), "");
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Message, "[EN] @Dateivorhanden\r[EN] @Ueberschreiben");
}

TEST_F(PrintOutputTest, APdfIsProposedByKindCustomerAndDayInTheDataFolder) {
    struct Case {
        TReportInfo Info;
        std::string Title;  // the report's "TI"
        std::string File;
        std::string DocumentTitle;
    };
    const Case Cases[] = {
        {{"Abgasmessung", "4711", "14.12.2026"}, "abgas.psc", "Abgasmessung_4711_2026-12-14.pdf",
         "Abgasmessung 4711 14.12.2026"},
        {{"Heizungscheck", "", "01.02.2027"}, "Heizungscheck", "Heizungscheck_2027-02-01.pdf",
         "Heizungscheck 01.02.2027"},
        {{}, "abgas.psc", "abgas.pdf", "abgas.psc"},
        {{}, "", "Ausdruck.pdf", ""},
        // Separators and blanks in the parts never leave the folder.
        {{"Messung 1/2", "../K 7", "heute"}, "", "Messung_1_2_K_7_heute.pdf",
         "Messung 1/2 ../K 7 heute"},
        {{"M\xFCller \xC4" "nderung", "", ""}, "", "M\xC3\xBCller_\xC3\x84nderung.pdf",
         "M\xFCller \xC4nderung"},
    };
    output.SetDataDir(Path("Daten"));
    for (const Case& C : Cases) {
        output.ClearReport();
        output.SetReportInfo(C.Info);
        if (!C.Title.empty()) output.AddPrintLine("TI" + C.Title);
        output.FinishReport();
        EXPECT_EQ(output.ProposedPdfFile(), Path("Daten") + "/" + C.File) << C.File;
        EXPECT_EQ(output.DocumentTitle(), C.DocumentTitle) << C.File;
    }
    // A new report forgets what the last one was.
    output.ClearReport();
    EXPECT_EQ(output.ReportInfo(), TReportInfo{});
}

TEST_F(PrintOutputTest, ANewReportBringsTheShownWindowToTheFront) {
    Produce(Report(1));
    EXPECT_EQ(view.show_count, 1);
    EXPECT_EQ(view.front_count, 0);
    Produce(Report(2));
    EXPECT_EQ(view.show_count, 1);
    EXPECT_EQ(view.front_count, 1);
}

TEST_F(PrintOutputTest, PrinterSetupLastsForTheReportAndIsKeptInTheFile) {
    output.SetSetupFile(Path("printer-setup.txt"));
    EXPECT_EQ(output.SavedSetup(), TPrinterSetup{});
    TPrinterSetup Chosen;
    Chosen.printer_name = "Buero";
    Chosen.paper = "A5";
    Chosen.color = false;
    Chosen.duplex = 1;
    output.ChooseSetup(Chosen);
    EXPECT_EQ(output.Setup(), Chosen);
    EXPECT_EQ(output.SavedSetup(), Chosen);

    // The next finished report prints on the default printer again; the
    // file still opens the dialog on the last choice.
    Produce(Report(1));
    EXPECT_EQ(output.Setup(), TPrinterSetup{});
    EXPECT_EQ(output.SavedSetup(), Chosen);

    // A damaged file is not used.
    std::ofstream(Path("printer-setup.txt")) << "Printer=x\nPaper=A0\n";
    EXPECT_EQ(output.SavedSetup(), TPrinterSetup{});
}

TEST_F(PrintOutputTest, PrintFilesRoundTripAndAFailedLoadKeepsThePreview) {
    Produce(Report(3));
    ASSERT_EQ(output.SaveFile(Path("r.pmt")), "");

    TTestView OtherView;
    TPrintOutput Other;
    Other.SetView(&OtherView);
    ASSERT_EQ(Other.LoadFile(Path("r.pmt")), "");
    EXPECT_EQ(OtherView.show_count, 1);
    EXPECT_EQ(Other.PageText(), "1/3");
    EXPECT_EQ(Other.Caption(), "AUSGABE");
    for (int Page = 0; Page < 3; ++Page)
        EXPECT_EQ(Other.Engine().Store().PageOrEmpty(Page),
                  output.Engine().Store().PageOrEmpty(Page));

    output.PageForward();
    const QImage Before = output.PreviewImage(96);
    std::ofstream(Path("garbled.pmt"), std::ios::binary) << "H+\r\nT+x\r\nPG\r\n\x01\x02";
    const std::string Error = output.LoadFile(Path("garbled.pmt"));
    EXPECT_EQ(Error, "Keine Druckdatei: " + Path("garbled.pmt") +
                         " (Zeile 3: Seitenumbruch in einem Block)");
    EXPECT_EQ(output.PageText(), "2/3");
    EXPECT_EQ(output.Caption(),
              "Ausgabe - Pr\xFC"
              "fbericht");
    EXPECT_EQ(output.PreviewImage(96), Before);
}

TEST_F(PrintOutputTest, EmailModesDecideBetweenPreviewAndMail) {
    TFakeXdgEmail Fake;
    // Mode 1: the preview with the e-mail button; an address without an at
    // sign is refused when the button is pressed.
    Produce(Report(1, {"EMAM1", "EMDAkunde.example.org"}));
    EXPECT_EQ(view.show_count, 1);
    EXPECT_TRUE(output.EmailButtonVisible());
    output.EmailAction();
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Message, "Keine g\xFCltige Email-Adresse (kunde.example.org)");
    EXPECT_TRUE(Fake.Runs().empty());

    // Mode 2 without an address: the message with empty parentheses and
    // neither preview nor assistant.
    view.shown = false;
    boxes.Boxes.clear();
    Produce(Report(1, {"EMAM2"}));
    EXPECT_EQ(view.show_count, 1);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Message, "Keine g\xFCltige Email-Adresse ()");

    // Mode 3: mailed at once as text, with the subject that drawing sets.
    boxes.Boxes.clear();
    Produce({"EMAM3", "EMDAkunde@example.org", "EMSAich@example.org", "EMSUMessung 7", "XX000",
             "T+Abgas", "NL", "T+O2 3,5"});
    EXPECT_EQ(view.show_count, 1);
    EXPECT_TRUE(boxes.Boxes.empty());
    ASSERT_EQ(Fake.Runs().size(), 1u);
    const std::vector<std::string> Args = Fake.Runs()[0];
    ASSERT_EQ(Args.size(), 6u);
    EXPECT_EQ(Args[2], "Messung 7");
    // Row 2, column 5 (10 mm / 2.1 mm) of the text grid.
    EXPECT_EQ(Args[4], "\r\n\r\n    Abgas\r\n    O2 3,5");
    EXPECT_EQ(Args[5], "kunde@example.org");
    EXPECT_FALSE(output.Busy());

    // Mode 0: no button.
    Produce(Report(1));
    EXPECT_FALSE(output.EmailButtonVisible());
}

// A picture too large for a page is left out of it on every device, as a
// missing one is: the preview, the printed pages and the mailed text are
// those of the report without it, no message interrupts the user, and each
// drawing tries the file again (the cache stays empty).
TEST_F(PrintOutputTest, APictureTooLargeForAPageIsLeftOutWithoutAMessage) {
    {
        QFile Huge(dir.filePath("huge.bmp"));
        ASSERT_TRUE(Huge.open(QIODevice::WriteOnly));
        Huge.write(HeaderOnlyBmp(8000, 8000));
        QImage Small(40, 20, QImage::Format_RGB32);
        Small.fill(Qt::red);
        ASSERT_TRUE(Small.save(dir.filePath("small.png")));
    }
    output.Engine().SetPictureFolder(dir.path().toStdString());
    const std::vector<std::string> Mail = {"EMAM3", "EMDAkunde@example.org"};
    auto WithPicture = [&](const std::string& Name, std::vector<std::string> Extra = {}) {
        for (const char* Line : {"XX000", "YY100"}) Extra.push_back(Line);
        Extra.push_back("PC10000500" + Name);
        return Report(2, Extra);
    };
    Produce(Report(2));
    const QImage Without = output.PreviewImage(96);
    // A picture that loads is drawn, so the comparison below can see one.
    Produce(WithPicture("small.png"));
    EXPECT_NE(output.PreviewImage(96), Without);

    Produce(WithPicture("huge.bmp"));
    EXPECT_EQ(output.PreviewImage(96), Without);
    const TPrintPictureCache& Pictures = output.Engine().Pictures();
    EXPECT_EQ(Pictures.LastError().rfind("Picture too large: 8000 x 8000 pixels", 0), 0u)
        << Pictures.LastError();
    EXPECT_FALSE(Pictures.Holds("huge.bmp"));
    const int Loads = Pictures.LoadCount();
    output.PreviewImage(96);
    EXPECT_EQ(Pictures.LoadCount(), Loads + 1);

    TPrinterSetup Setup;
    Setup.output_file = Path("huge.pdf");
    output.SetSetup(Setup);
    EXPECT_EQ(output.PrintPages(true, 1), "");
    EXPECT_GT(QFileInfo(dir.filePath("huge.pdf")).size(), 0);

    TFakeXdgEmail Fake;
    Produce(Report(2, Mail));
    Produce(WithPicture("huge.bmp", Mail));
    ASSERT_EQ(Fake.Runs().size(), 2u);
    EXPECT_EQ(Fake.Runs()[1], Fake.Runs()[0]);
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(PrintOutputTest, CancelledTextPassMailsNothing) {
    TFakeXdgEmail Fake;
    view.on_events = [&] { output.RequestCancel(); };
    Produce(Report(2, {"EMAM4", "EMDAkunde@example.org"}));
    EXPECT_TRUE(Fake.Runs().empty());
    EXPECT_FALSE(output.Busy());
    EXPECT_TRUE(boxes.Boxes.empty());
}

}  // namespace
