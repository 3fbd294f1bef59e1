// The output window itself: its size, tool bar and hints, the page field,
// the busy state while printing, the repaint of the preview meanwhile, and
// Enter closing it.
#include "app/reports/window/form_print.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <utility>

#include "app/base/testing/message_box_recorder.h"

namespace {

void Produce(TPrintOutput& output, int pages) {
    output.ClearReport();
    output.AddPrintLine("TIMessbericht");
    for (int page = 1; page <= pages; ++page) {
        if (page > 1) output.AddPrintLine("PG");
        output.AddPrintLine("ZE040B  Arial");
        output.AddPrintLine("T+Seite " + std::to_string(page));
    }
    output.FinishReport();
}

TEST(FormPrintTest, ToolBarHintsAndDefaultSize) {
    TFormPrint form;
    EXPECT_EQ(form.windowTitle(), "Ausgabe");
    EXPECT_EQ(form.size(), QSize(804, 453));
    EXPECT_EQ(form.Paneltop->height(), 34);
    struct Hint {
        QWidget* control;
        const char* hint;
    };
    for (const Hint& h :
         {Hint{form.Btclose, "Fenster schließen"}, Hint{form.ButtonSeitezur, "Seite zurück"},
          Hint{form.EditSeite, "Aktuelle Seite, Click für Seitenwahl"},
          Hint{form.ButtonSeiteVor, "Seite vor"}, Hint{form.BtZoom60, "Verkleinern 60%"},
          Hint{form.btZoom80, "Verkleinern 80%"}, Hint{form.btZoom100, "Normale Größe"},
          Hint{form.btzoom120, "Vergrößern 120%"}, Hint{form.BtPortrait, "Hochformat"},
          Hint{form.BtLandscape, "Querformat"}, Hint{form.ButtonPrint, "Diese Seite drucken"},
          Hint{form.BtDruckAlle, "Alle Seiten drucken"}, Hint{form.BtSetup, "Drucker Setup"},
          Hint{form.BtSave, "Ausdruck speichern"}, Hint{form.BtLoad, "Aus Datei laden"},
          Hint{form.BtEmail, "Report als Email"}})
        EXPECT_EQ(form.findChild<QWidget*>(h.control->objectName())->toolTip(),
                  QString::fromUtf8(h.hint))
            << h.control->objectName().toStdString();
    EXPECT_EQ(form.BtAbbruch->text(), "Abbruch");
    EXPECT_TRUE(form.btZoom80->isChecked());
    EXPECT_TRUE(form.BtPortrait->isChecked());
    EXPECT_EQ(form.EditKopien->minimum(), 1);
    EXPECT_EQ(form.EditKopien->maximum(), 99);
}

TEST(FormPrintTest, FinishedReportShowsItsFirstPage) {
    TFormPrint form;
    Produce(form.Output(), 3);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), "Ausgabe - Messbericht");
    EXPECT_EQ(form.EditSeite->text(), "1/3");
    EXPECT_FALSE(form.ButtonSeitezur->isEnabled());
    EXPECT_TRUE(form.ButtonSeiteVor->isEnabled());
    form.ButtonSeiteVor->click();
    EXPECT_EQ(form.EditSeite->text(), "2/3");
    EXPECT_TRUE(form.ButtonSeitezur->isEnabled());

    const QSize size = form.Output().PreviewSize(form.Image1->logicalDpiX());
    EXPECT_EQ(form.Image1->size(), size);
    EXPECT_EQ(form.Image1->x(), TPrintOutput::PreviewLeft(form.width(), size.width()));
    form.btzoom120->click();
    EXPECT_EQ(form.Output().Zoom(), 120);
    form.BtLandscape->click();
    EXPECT_EQ(form.Image1->x(), 0);
    EXPECT_GT(form.Image1->width(), form.ScrollBox->viewport()->width());

    form.EditKopien->setValue(4);
    EXPECT_EQ(form.Output().Copies(), 4);
    Produce(form.Output(), 1);
    EXPECT_EQ(form.EditKopien->value(), 1);
    EXPECT_TRUE(form.BtPortrait->isChecked());
    EXPECT_TRUE(form.btzoom120->isChecked());
    EXPECT_FALSE(form.BtEmail->isVisible());
}

// While printing, "Abbruch" covers the print buttons and the other controls
// wait; a repaint of the preview meanwhile draws the image from before.
TEST(FormPrintTest, PrintingDisablesControlsAndRepaintsOnlyThePreview) {
    QTemporaryDir dir;
    TFormPrint form;
    Produce(form.Output(), 2);
    const QImage before = form.Image1->Image();
    TPrinterSetup setup;
    setup.output_file = dir.filePath("out.pdf").toStdString();
    form.Output().SetSetup(setup);

    int checks = 0;
    // Each page's pending events include a repaint of the preview.
    auto check = [&] {
        ++checks;
        EXPECT_TRUE(form.BtAbbruch->isVisible());
        EXPECT_FALSE(form.ButtonPrint->isVisible());
        EXPECT_FALSE(form.BtDruckAlle->isVisible());
        for (QWidget* control :
             std::initializer_list<QWidget*>{form.BtSave, form.BtLoad, form.btZoom100,
                                             form.BtLandscape, form.EditSeite, form.EditKopien})
            EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
        const int paints = form.Image1->PaintCount();
        form.Image1->repaint();
        EXPECT_EQ(form.Image1->PaintCount(), paints + 1);
        EXPECT_EQ(form.Image1->Image(), before);
    };
    class TCheckingView : public TPrintOutputView {
    public:
        TCheckingView(TFormPrint& form, std::function<void()> check)
            : form_(form), check_(std::move(check)) {}
        bool IsShown() const override { return form_.IsShown(); }
        void ShowWindow() override { form_.ShowWindow(); }
        void ControlsChanged() override { form_.ControlsChanged(); }
        void PreviewChanged() override { form_.PreviewChanged(); }
        void ProcessEvents() override {
            form_.ProcessEvents();
            check_();
        }

    private:
        TFormPrint& form_;
        std::function<void()> check_;
    } view(form, check);
    form.Output().SetView(&view);
    EXPECT_EQ(form.Output().PrintPages(true, 1), "");
    form.Output().SetView(&form);
    EXPECT_EQ(checks, 2);
    EXPECT_FALSE(form.BtAbbruch->isVisible());
    EXPECT_TRUE(form.ButtonPrint->isVisible());
    EXPECT_TRUE(form.BtSave->isEnabled());
    EXPECT_EQ(form.Image1->Image(), before);
}

// While printing, input reaches only "Abbruch": a click on another window's
// button waiting in the queue is swallowed, the click on "Abbruch" stops
// the job before its next page.
TEST(FormPrintTest, WhilePrintingOnlyAbbruchTakesInput) {
    QTemporaryDir dir;
    TFormPrint form;
    Produce(form.Output(), 3);
    TPrinterSetup setup;
    setup.output_file = dir.filePath("out.pdf").toStdString();
    form.Output().SetSetup(setup);
    QPushButton elsewhere(QStringLiteral("Drucken"));
    elsewhere.resize(80, 30);
    elsewhere.show();
    int clicks = 0;
    QObject::connect(&elsewhere, &QPushButton::clicked, [&] { ++clicks; });

    auto click = [](QWidget* widget) {
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                widget,
                new QMouseEvent(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier));
    };
    // Posted before the first page, once "Abbruch" is shown.
    class TClickingView : public TPrintOutputView {
    public:
        TClickingView(TFormPrint& form, std::function<void()> first) : form_(form), first_(first) {}
        bool IsShown() const override { return form_.IsShown(); }
        void ShowWindow() override { form_.ShowWindow(); }
        void ControlsChanged() override { form_.ControlsChanged(); }
        void PreviewChanged() override { form_.PreviewChanged(); }
        void ProcessEvents() override {
            if (first_) std::exchange(first_, nullptr)();
            form_.ProcessEvents();
            ++calls;
        }
        int calls = 0;

    private:
        TFormPrint& form_;
        std::function<void()> first_;
    } view(form, [&] {
        click(&elsewhere);
        click(form.BtAbbruch);
    });
    form.Output().SetView(&view);
    EXPECT_EQ(form.Output().PrintPages(true, 1), "");
    form.Output().SetView(&form);
    EXPECT_EQ(view.calls, 1);
    EXPECT_EQ(clicks, 0);
    // Afterwards the other window takes clicks again.
    click(&elsewhere);
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 1);
}

TEST(FormPrintTest, EnterOrEscapeClosesTheWindow) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        TFormPrint form;
        Produce(form.Output(), 1);
        ASSERT_TRUE(form.isVisible());
        // Also when a control has the focus.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(form.EditKopien, &press);
        EXPECT_FALSE(form.isVisible()) << key;
    }
}

// A report from a modal window (the heating check prints from one) comes up
// above it and takes input; printed from the main window again, the preview
// leaves the other windows usable.
TEST(FormPrintTest, APreviewFromAModalWindowIsUsableAboveIt) {
    TFormPrint form;
    QDialog check;
    check.setModal(true);
    check.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &check);
    Produce(form.Output(), 2);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), &form);
    // A second report while both are open keeps it on top.
    Produce(form.Output(), 1);
    EXPECT_EQ(QApplication::activeModalWidget(), &form);
    form.close();
    EXPECT_EQ(QApplication::activeModalWidget(), &check);
    check.close();
    Produce(form.Output(), 1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(FormPrintTest, TheSetupDialogOffersTheReportsPdfName) {
    QTemporaryDir dir;
    TFormPrint form;
    TPrintOutput& output = form.Output();
    output.SetDataDir(dir.path().toStdString());
    output.ClearReport();
    output.SetReportInfo({"Abgasmessung", "4711", "14.12.2026"});
    output.AddPrintLine("TIabgas.psc");
    output.FinishReport();
    const QString proposal = dir.path() + "/Abgasmessung_4711_2026-12-14.pdf";
    // Last time a PDF was chosen: this report's name replaces the old one.
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(dir.path() + "/print.pdf");
    PrepareSetupDialogPrinter(pdf, output);
    EXPECT_EQ(pdf.outputFileName(), proposal);
    EXPECT_EQ(pdf.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(pdf.docName(), QStringLiteral("Abgasmessung 4711 14.12.2026"));
    // A printer stays chosen.
    QPrinter paper(QPrinter::HighResolution);
    paper.setOutputFormat(QPrinter::NativeFormat);
    const QPrinter::OutputFormat before = paper.outputFormat();
    PrepareSetupDialogPrinter(paper, output);
    EXPECT_EQ(paper.outputFormat(), before);
    EXPECT_EQ(paper.docName(), QStringLiteral("Abgasmessung 4711 14.12.2026"));
}

TEST(FormPrintTest, EmailButtonShownForModeOne) {
    TMessageBoxRecorder boxes;
    TFormPrint form;
    TPrintOutput& output = form.Output();
    output.ClearReport();
    output.AddPrintLine("EMAM1");
    output.AddPrintLine("EMDAkeine-adresse");
    output.FinishReport();
    EXPECT_TRUE(form.BtEmail->isVisible());
    form.BtEmail->click();
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Message, "Keine g\xFCltige Email-Adresse (keine-adresse)");
}

}  // namespace

// A report run from a modal window (the script editor) shows its output
// window among the modal ones, so its pages can be scrolled and zoomed while
// that window runs; when it closes the output window is an ordinary one again.
TEST(FormPrintTest, ShownFromAModalWindowItCanBeUsedMeanwhile) {
    QDialog editor;
    editor.setModal(true);
    editor.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &editor);
    TFormPrint form;
    form.ShowWindow();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), &form);
    editor.done(QDialog::Rejected);
    EXPECT_EQ(form.windowModality(), Qt::NonModal);
    EXPECT_TRUE(form.isVisible());
    // Shown with no modal window, it stays an ordinary window.
    form.hide();
    form.ShowWindow();
    EXPECT_EQ(form.windowModality(), Qt::NonModal);
    form.hide();
}
