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

void Produce(TPrintOutput& output, int Pages) {
    output.ClearReport();
    output.AddPrintLine("TIMessbericht");
    for (int Page = 1; Page <= Pages; ++Page) {
        if (Page > 1) output.AddPrintLine("PG");
        output.AddPrintLine("ZE040B  Arial");
        output.AddPrintLine("T+Seite " + std::to_string(Page));
    }
    output.FinishReport();
}

TEST(FormPrintTest, ToolBarHintsAndDefaultSize) {
    TFormPrint Form;
    EXPECT_EQ(Form.windowTitle(), "Ausgabe");
    EXPECT_EQ(Form.size(), QSize(804, 453));
    EXPECT_EQ(Form.Paneltop->height(), 34);
    struct Hint {
        QWidget* control;
        const char* hint;
    };
    for (const Hint& H :
         {Hint{Form.Btclose, "Fenster schließen"}, Hint{Form.ButtonSeitezur, "Seite zurück"},
          Hint{Form.EditSeite, "Aktuelle Seite, Click für Seitenwahl"},
          Hint{Form.ButtonSeiteVor, "Seite vor"}, Hint{Form.BtZoom60, "Verkleinern 60%"},
          Hint{Form.btZoom80, "Verkleinern 80%"}, Hint{Form.btZoom100, "Normale Größe"},
          Hint{Form.btzoom120, "Vergrößern 120%"}, Hint{Form.BtPortrait, "Hochformat"},
          Hint{Form.BtLandscape, "Querformat"}, Hint{Form.ButtonPrint, "Diese Seite drucken"},
          Hint{Form.BtDruckAlle, "Alle Seiten drucken"}, Hint{Form.BtSetup, "Drucker Setup"},
          Hint{Form.BtSave, "Ausdruck speichern"}, Hint{Form.BtLoad, "Aus Datei laden"},
          Hint{Form.BtEmail, "Report als Email"}})
        EXPECT_EQ(Form.findChild<QWidget*>(H.control->objectName())->toolTip(),
                  QString::fromUtf8(H.hint))
            << H.control->objectName().toStdString();
    EXPECT_EQ(Form.BtAbbruch->text(), "Abbruch");
    EXPECT_TRUE(Form.btZoom80->isChecked());
    EXPECT_TRUE(Form.BtPortrait->isChecked());
    EXPECT_EQ(Form.EditKopien->minimum(), 1);
    EXPECT_EQ(Form.EditKopien->maximum(), 99);
}

TEST(FormPrintTest, FinishedReportShowsItsFirstPage) {
    TFormPrint Form;
    Produce(Form.Output(), 3);
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(Form.windowTitle(), "Ausgabe - Messbericht");
    EXPECT_EQ(Form.EditSeite->text(), "1/3");
    EXPECT_FALSE(Form.ButtonSeitezur->isEnabled());
    EXPECT_TRUE(Form.ButtonSeiteVor->isEnabled());
    Form.ButtonSeiteVor->click();
    EXPECT_EQ(Form.EditSeite->text(), "2/3");
    EXPECT_TRUE(Form.ButtonSeitezur->isEnabled());

    const QSize Size = Form.Output().PreviewSize(Form.Image1->logicalDpiX());
    EXPECT_EQ(Form.Image1->size(), Size);
    EXPECT_EQ(Form.Image1->x(), TPrintOutput::PreviewLeft(Form.width(), Size.width()));
    Form.btzoom120->click();
    EXPECT_EQ(Form.Output().Zoom(), 120);
    Form.BtLandscape->click();
    EXPECT_EQ(Form.Image1->x(), 0);
    EXPECT_GT(Form.Image1->width(), Form.ScrollBox->viewport()->width());

    Form.EditKopien->setValue(4);
    EXPECT_EQ(Form.Output().Copies(), 4);
    Produce(Form.Output(), 1);
    EXPECT_EQ(Form.EditKopien->value(), 1);
    EXPECT_TRUE(Form.BtPortrait->isChecked());
    EXPECT_TRUE(Form.btzoom120->isChecked());
    EXPECT_FALSE(Form.BtEmail->isVisible());
}

// While printing, "Abbruch" covers the print buttons and the other controls
// wait; a repaint of the preview meanwhile draws the image from before.
TEST(FormPrintTest, PrintingDisablesControlsAndRepaintsOnlyThePreview) {
    QTemporaryDir Dir;
    TFormPrint Form;
    Produce(Form.Output(), 2);
    const QImage before = Form.Image1->Image();
    TPrinterSetup Setup;
    Setup.output_file = Dir.filePath("out.pdf").toStdString();
    Form.Output().SetSetup(Setup);

    int checks = 0;
    // Each page's pending events include a repaint of the preview.
    auto Check = [&] {
        ++checks;
        EXPECT_TRUE(Form.BtAbbruch->isVisible());
        EXPECT_FALSE(Form.ButtonPrint->isVisible());
        EXPECT_FALSE(Form.BtDruckAlle->isVisible());
        for (QWidget* Control :
             std::initializer_list<QWidget*>{Form.BtSave, Form.BtLoad, Form.btZoom100,
                                             Form.BtLandscape, Form.EditSeite, Form.EditKopien})
            EXPECT_FALSE(Control->isEnabled()) << Control->objectName().toStdString();
        const int Paints = Form.Image1->PaintCount();
        Form.Image1->repaint();
        EXPECT_EQ(Form.Image1->PaintCount(), Paints + 1);
        EXPECT_EQ(Form.Image1->Image(), before);
    };
    class TCheckingView : public TPrintOutputView {
    public:
        TCheckingView(TFormPrint& Form, std::function<void()> Check)
            : form_(Form), check_(std::move(Check)) {}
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
    } View(Form, Check);
    Form.Output().SetView(&View);
    EXPECT_EQ(Form.Output().PrintPages(true, 1), "");
    Form.Output().SetView(&Form);
    EXPECT_EQ(checks, 2);
    EXPECT_FALSE(Form.BtAbbruch->isVisible());
    EXPECT_TRUE(Form.ButtonPrint->isVisible());
    EXPECT_TRUE(Form.BtSave->isEnabled());
    EXPECT_EQ(Form.Image1->Image(), before);
}

// While printing, input reaches only "Abbruch": a click on another window's
// button waiting in the queue is swallowed, the click on "Abbruch" stops
// the job before its next page.
TEST(FormPrintTest, WhilePrintingOnlyAbbruchTakesInput) {
    QTemporaryDir Dir;
    TFormPrint form;
    Produce(form.Output(), 3);
    TPrinterSetup Setup;
    Setup.output_file = Dir.filePath("out.pdf").toStdString();
    form.Output().SetSetup(Setup);
    QPushButton Elsewhere(QStringLiteral("Drucken"));
    Elsewhere.resize(80, 30);
    Elsewhere.show();
    int Clicks = 0;
    QObject::connect(&Elsewhere, &QPushButton::clicked, [&] { ++Clicks; });

    auto click = [](QWidget* Widget) {
        const QPointF At(Widget->width() / 2.0, Widget->height() / 2.0);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                Widget,
                new QMouseEvent(type, At, Widget->mapToGlobal(At), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier));
    };
    // Posted before the first page, once "Abbruch" is shown.
    class TClickingView : public TPrintOutputView {
    public:
        TClickingView(TFormPrint& Form, std::function<void()> First) : form_(Form), first_(First) {}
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
    } View(form, [&] {
        click(&Elsewhere);
        click(form.BtAbbruch);
    });
    form.Output().SetView(&View);
    EXPECT_EQ(form.Output().PrintPages(true, 1), "");
    form.Output().SetView(&form);
    EXPECT_EQ(View.calls, 1);
    EXPECT_EQ(Clicks, 0);
    // Afterwards the other window takes clicks again.
    click(&Elsewhere);
    QCoreApplication::processEvents();
    EXPECT_EQ(Clicks, 1);
}

TEST(FormPrintTest, EnterOrEscapeClosesTheWindow) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        TFormPrint Form;
        Produce(Form.Output(), 1);
        ASSERT_TRUE(Form.isVisible());
        // Also when a control has the focus.
        QKeyEvent Press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(Form.EditKopien, &Press);
        EXPECT_FALSE(Form.isVisible()) << key;
    }
}

// A report from a modal window (the heating check prints from one) comes up
// above it and takes input; printed from the main window again, the preview
// leaves the other windows usable.
TEST(FormPrintTest, APreviewFromAModalWindowIsUsableAboveIt) {
    TFormPrint Form;
    QDialog Check;
    Check.setModal(true);
    Check.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &Check);
    Produce(Form.Output(), 2);
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(Form.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), &Form);
    // A second report while both are open keeps it on top.
    Produce(Form.Output(), 1);
    EXPECT_EQ(QApplication::activeModalWidget(), &Form);
    Form.close();
    EXPECT_EQ(QApplication::activeModalWidget(), &Check);
    Check.close();
    Produce(Form.Output(), 1);
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(Form.windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(FormPrintTest, TheSetupDialogOffersTheReportsPdfName) {
    QTemporaryDir Dir;
    TFormPrint Form;
    TPrintOutput& output = Form.Output();
    output.SetDataDir(Dir.path().toStdString());
    output.ClearReport();
    output.SetReportInfo({"Abgasmessung", "4711", "14.12.2026"});
    output.AddPrintLine("TIabgas.psc");
    output.FinishReport();
    const QString Proposal = Dir.path() + "/Abgasmessung_4711_2026-12-14.pdf";
    // Last time a PDF was chosen: this report's name replaces the old one.
    QPrinter Pdf(QPrinter::HighResolution);
    Pdf.setOutputFormat(QPrinter::PdfFormat);
    Pdf.setOutputFileName(Dir.path() + "/print.pdf");
    PrepareSetupDialogPrinter(Pdf, output);
    EXPECT_EQ(Pdf.outputFileName(), Proposal);
    EXPECT_EQ(Pdf.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(Pdf.docName(), QStringLiteral("Abgasmessung 4711 14.12.2026"));
    // A printer stays chosen.
    QPrinter Paper(QPrinter::HighResolution);
    Paper.setOutputFormat(QPrinter::NativeFormat);
    const QPrinter::OutputFormat Before = Paper.outputFormat();
    PrepareSetupDialogPrinter(Paper, output);
    EXPECT_EQ(Paper.outputFormat(), Before);
    EXPECT_EQ(Paper.docName(), QStringLiteral("Abgasmessung 4711 14.12.2026"));
}

TEST(FormPrintTest, EmailButtonShownForModeOne) {
    TMessageBoxRecorder boxes;
    TFormPrint Form;
    TPrintOutput& output = Form.Output();
    output.ClearReport();
    output.AddPrintLine("EMAM1");
    output.AddPrintLine("EMDAkeine-adresse");
    output.FinishReport();
    EXPECT_TRUE(Form.BtEmail->isVisible());
    Form.BtEmail->click();
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Message, "Keine g\xFCltige Email-Adresse (keine-adresse)");
}

}  // namespace

// A report run from a modal window (the script editor) shows its output
// window among the modal ones, so its pages can be scrolled and zoomed while
// that window runs; when it closes the output window is an ordinary one again.
TEST(FormPrintTest, ShownFromAModalWindowItCanBeUsedMeanwhile) {
    QDialog Editor;
    Editor.setModal(true);
    Editor.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &Editor);
    TFormPrint Form;
    Form.ShowWindow();
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(Form.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), &Form);
    Editor.done(QDialog::Rejected);
    EXPECT_EQ(Form.windowModality(), Qt::NonModal);
    EXPECT_TRUE(Form.isVisible());
    // Shown with no modal window, it stays an ordinary window.
    Form.hide();
    Form.ShowWindow();
    EXPECT_EQ(Form.windowModality(), Qt::NonModal);
    Form.hide();
}

namespace {

// A dialog that says how many slots its signals reach.
class TReopenedDialog : public QDialog {
public:
    int FinishedLinks() const { return receivers(SIGNAL(finished(int))); }
    int DestroyedLinks() const { return receivers(SIGNAL(destroyed(QObject*))); }
};

}  // namespace

// The heating check is one dialog opened again for every measurement; the
// output window joins it once per opening, however many reports it shows,
// so closing the dialog lets the output window go once.
TEST(FormPrintTest, AModalWindowOpenedAgainIsJoinedOncePerOpening) {
    TFormPrint Form;
    TReopenedDialog Check;
    Check.setModal(true);
    for (int Opening = 0; Opening < 3; ++Opening) {
        Check.show();
        ASSERT_EQ(QApplication::activeModalWidget(), &Check) << Opening;
        // What the shown window's own machinery links.
        const int FinishedBefore = Check.FinishedLinks();
        const int DestroyedBefore = Check.DestroyedLinks();
        for (int Report = 0; Report < 3; ++Report) {
            Produce(Form.Output(), 1);
            EXPECT_EQ(QApplication::activeModalWidget(), &Form) << Opening << " " << Report;
            // The user closes the preview before the next report.
            if (Report == 1) Form.close();
        }
        EXPECT_EQ(Check.FinishedLinks(), FinishedBefore + 1) << Opening;
        EXPECT_EQ(Check.DestroyedLinks(), DestroyedBefore + 1) << Opening;
        Check.done(QDialog::Accepted);
        EXPECT_EQ(Form.windowModality(), Qt::NonModal) << Opening;
        EXPECT_EQ(Check.FinishedLinks(), FinishedBefore) << Opening;
        EXPECT_EQ(Check.DestroyedLinks(), DestroyedBefore) << Opening;
    }
    Form.close();
}
