// The output window; see form_print.h.
#include "app/reports/window/form_print.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFrame>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <functional>

#include "app/base/dialogs/divdialogs.h"
#include "app/base/dialogs/event_guard.h"
#include "app/reports/window/print_icons.h"
#include "platform/ui/qt_text.h"

namespace {

constexpr int kButtonTop = 3;
constexpr int kButtonSize = 28;
const char kFileFilter[] = "Druckdateien (*.pmt);;Alle Dateien (*.*)";

QToolButton* ToolButton(QWidget* parent, const char* name, const char* hint, int& x,
                        int width = kButtonSize) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(Cp1252ToQString(hint));
    button->setGeometry(x, kButtonTop, width, kButtonSize);
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    x += width + 1;
    return button;
}

}  // namespace

void PrepareSetupDialogPrinter(QPrinter& Printer, const TPrintOutput& Output) {
    const QString proposal = QString::fromStdString(Output.ProposedPdfFile());
    Printer.setDocName(Cp1252ToQString(Output.DocumentTitle()));
    if (Printer.outputFormat() == QPrinter::PdfFormat) {
        // A PDF chosen for an earlier report would be written over.
        Printer.setOutputFileName(proposal);
    } else if (QPrintEngine* engine = Printer.printEngine()) {
        // Through the engine, so the printer stays chosen: the dialog offers
        // the name when the user picks the PDF instead.
        engine->setProperty(QPrintEngine::PPK_OutputFileName, proposal);
    }
}

TPreviewBox::TPreviewBox(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("Image1"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPreviewBox::SetImage(const QImage& Image) {
    Image_ = Image;
    update();
}

void TPreviewBox::paintEvent(QPaintEvent*) {
    ++PaintCount_;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.drawImage(0, 0, Image_);
}

void TPreviewBox::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton && OnLeftClick) OnLeftClick(Event->pos());
}

TFormPrint::TFormPrint(QWidget* Parent) : QWidget(Parent, Qt::Window) {
    setObjectName(QStringLiteral("FormPrint"));
    setWindowTitle(QStringLiteral("Ausgabe"));
    resize(804, 453);

    Paneltop = new QFrame(this);
    Paneltop->setObjectName(QStringLiteral("Paneltop"));
    Paneltop->setFrameShape(QFrame::StyledPanel);
    Paneltop->setFixedHeight(34);
    int x = 4;
    Btclose = ToolButton(Paneltop, "Btclose",
                         "Fenster schlie\xDF"
                         "en",
                         x);
    Btclose->setIcon(PrintWindowIcon(TPrintIcon::Close));
    x += 8;
    ButtonSeitezur = ToolButton(Paneltop, "ButtonSeitezur",
                                "Seite zur\xFC"
                                "ck",
                                x);
    ButtonSeitezur->setIcon(PrintWindowIcon(TPrintIcon::PageBack));
    EditSeite = new QLineEdit(Paneltop);
    EditSeite->setObjectName(QStringLiteral("EditSeite"));
    EditSeite->setReadOnly(true);
    EditSeite->setAlignment(Qt::AlignCenter);
    EditSeite->setToolTip(QStringLiteral("Aktuelle Seite, Click f\u00FCr Seitenwahl"));
    EditSeite->setGeometry(x, kButtonTop + 2, 60, kButtonSize - 4);
    EditSeite->setCursor(Qt::PointingHandCursor);
    EditSeite->installEventFilter(this);
    x += 61;
    ButtonSeiteVor = ToolButton(Paneltop, "ButtonSeiteVor", "Seite vor", x);
    ButtonSeiteVor->setIcon(PrintWindowIcon(TPrintIcon::PageForward));
    x += 8;

    ZoomGroup_ = new QButtonGroup(this);
    struct TZoomButton {
        QToolButton** button;
        const char* name;
        const char* hint;
        int percent;
    };
    for (const TZoomButton& zoom : {TZoomButton{&BtZoom60, "BtZoom60", "Verkleinern 60%", 60},
                                    TZoomButton{&btZoom80, "btZoom80", "Verkleinern 80%", 80},
                                    TZoomButton{&btZoom100, "btZoom100",
                                                "Normale Gr\xF6\xDF"
                                                "e",
                                                100},
                                    TZoomButton{&btzoom120, "btzoom120",
                                                "Vergr\xF6\xDF"
                                                "ern 120%",
                                                120}}) {
        QToolButton* button = ToolButton(Paneltop, zoom.name, zoom.hint, x, 38);
        button->setText(QString::number(zoom.percent) + QLatin1Char('%'));
        button->setCheckable(true);
        ZoomGroup_->addButton(button, zoom.percent);
        *zoom.button = button;
    }
    btZoom80->setChecked(true);
    x += 8;
    OrientationGroup_ = new QButtonGroup(this);
    BtPortrait = ToolButton(Paneltop, "BtPortrait", "Hochformat", x);
    BtPortrait->setIcon(PrintWindowIcon(TPrintIcon::Portrait));
    BtLandscape = ToolButton(Paneltop, "BtLandscape", "Querformat", x);
    BtLandscape->setIcon(PrintWindowIcon(TPrintIcon::Landscape));
    for (QToolButton* button : {BtPortrait, BtLandscape}) {
        button->setCheckable(true);
        OrientationGroup_->addButton(button);
    }
    BtPortrait->setChecked(true);
    x += 8;
    const int printLeft = x;
    ButtonPrint = ToolButton(Paneltop, "ButtonPrint", "Diese Seite drucken", x);
    ButtonPrint->setIcon(PrintWindowIcon(TPrintIcon::PrintPage));
    BtDruckAlle = ToolButton(Paneltop, "BtDruckAlle", "Alle Seiten drucken", x);
    BtDruckAlle->setIcon(PrintWindowIcon(TPrintIcon::PrintAll));
    BtAbbruch = new QToolButton(Paneltop);
    BtAbbruch->setObjectName(QStringLiteral("BtAbbruch"));
    BtAbbruch->setText(QStringLiteral("Abbruch"));
    BtAbbruch->setGeometry(printLeft, kButtonTop, x - printLeft - 1, kButtonSize);
    BtAbbruch->hide();
    BtSetup = ToolButton(Paneltop, "BtSetup", "Drucker Setup", x);
    BtSetup->setIcon(PrintWindowIcon(TPrintIcon::Setup));
    x += 8;
    LabelKopien = new QLabel(QStringLiteral("Kopien"), Paneltop);
    LabelKopien->setObjectName(QStringLiteral("LabelKopien"));
    LabelKopien->setGeometry(x, kButtonTop, 44, kButtonSize);
    x += 44;
    EditKopien = new QSpinBox(Paneltop);
    EditKopien->setObjectName(QStringLiteral("EditKopien"));
    EditKopien->setRange(1, 99);
    EditKopien->setValue(1);
    EditKopien->setGeometry(x, kButtonTop + 2, 48, kButtonSize - 4);
    x += 49 + 8;
    BtSave = ToolButton(Paneltop, "BtSave", "Ausdruck speichern", x);
    BtSave->setIcon(PrintWindowIcon(TPrintIcon::Save));
    BtLoad = ToolButton(Paneltop, "BtLoad", "Aus Datei laden", x);
    BtLoad->setIcon(PrintWindowIcon(TPrintIcon::Load));
    x += 8;
    BtEmail = ToolButton(Paneltop, "BtEmail", "Report als Email", x);
    BtEmail->setIcon(PrintWindowIcon(TPrintIcon::Email));
    BtEmail->hide();

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setBackgroundRole(QPalette::Dark);
    Sheet_ = new QWidget;
    Sheet_->setBackgroundRole(QPalette::Dark);
    Sheet_->setAutoFillBackground(true);
    Image1 = new TPreviewBox(Sheet_);
    Image1->OnLeftClick = [this](QPoint point) { Image1MouseDown(point); };
    ScrollBox->setWidget(Sheet_);

    connect(Btclose, &QToolButton::clicked, this, &QWidget::close);
    connect(ButtonSeitezur, &QToolButton::clicked, this, Guarded([this] { Output_.PageBack(); }));
    connect(ButtonSeiteVor, &QToolButton::clicked, this,
            Guarded([this] { Output_.PageForward(); }));
    connect(ZoomGroup_, &QButtonGroup::idClicked, this,
            [this](int percent) { RunGuarded([&] { Output_.SetZoom(percent); }); });
    connect(BtPortrait, &QToolButton::clicked, this,
            Guarded([this] { Output_.SetLandscape(false); }));
    connect(BtLandscape, &QToolButton::clicked, this,
            Guarded([this] { Output_.SetLandscape(true); }));
    connect(ButtonPrint, &QToolButton::clicked, this, Guarded([this] { Print(false); }));
    connect(BtDruckAlle, &QToolButton::clicked, this, Guarded([this] { Print(true); }));
    connect(BtAbbruch, &QToolButton::clicked, this, [this] { Output_.RequestCancel(); });
    connect(BtSetup, &QToolButton::clicked, this, Guarded([this] { ButtonSetupClick(); }));
    connect(EditKopien, &QSpinBox::valueChanged, this,
            [this](int copies) { Output_.SetCopies(copies); });
    connect(BtSave, &QToolButton::clicked, this, Guarded([this] { BtSaveClick(); }));
    connect(BtLoad, &QToolButton::clicked, this, Guarded([this] { BtLoadClick(); }));
    connect(BtEmail, &QToolButton::clicked, this, Guarded([this] { Output_.EmailAction(); }));
    // The window sees keys before its controls: Enter closes it anywhere.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

    Output_.SetView(this);
    ControlsChanged();
    LayoutPreview();
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

TFormPrint::~TFormPrint() {
    Output_.SetView(nullptr);
    if (WaitCursor_) QApplication::restoreOverrideCursor();
}

void TFormPrint::ShowWindow() {
    // A report run from a modal window (the script editor) shows its pages
    // while that window still runs: the output window then joins the modal
    // windows, or it could not be scrolled or zoomed until that one closed.
    // It leaves them again when that window closes.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != this && !isModal()) {
        SetModalWindow(true);
        connect(modal, &QObject::destroyed, this, [this] { SetModalWindow(false); });
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            connect(dialog, &QDialog::finished, this, [this] { SetModalWindow(false); });
    }
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void TFormPrint::BringToFront() {
    // A new report from a modal window (the heating check) comes up in front
    // and usable as the first one did.
    ShowWindow();
}

void TFormPrint::SetModalWindow(bool Modal) {
    const Qt::WindowModality wanted = Modal ? Qt::ApplicationModal : Qt::NonModal;
    if (windowModality() == wanted) return;
    // A window takes a new modality only while it is hidden.
    const bool shown = isVisible();
    if (shown) hide();
    setWindowModality(wanted);
    if (shown) show();
}

void TFormPrint::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    if (isMinimized()) showNormal();
    Output_.SetShownPage(0);
}

void TFormPrint::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    Paneltop->setGeometry(0, 0, width(), 34);
    ScrollBox->setGeometry(0, 34, width(), height() - 34);
    LayoutPreview();
}

bool TFormPrint::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    if (Watched == EditSeite && Event->type() == QEvent::MouseButtonPress &&
        EditSeite->isEnabled()) {
        RunGuarded([this] { EditSeiteClick(); });
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TFormPrint::ControlsChanged() {
    setWindowTitle(Cp1252ToQString(Output_.Caption()));
    EditSeite->setText(QString::fromStdString(Output_.PageText()));
    const bool busy = Output_.Busy();
    ButtonSeitezur->setEnabled(!busy && Output_.CanPageBack());
    ButtonSeiteVor->setEnabled(!busy && Output_.CanPageForward());
    (Output_.Landscape() ? BtLandscape : BtPortrait)->setChecked(true);
    if (QAbstractButton* zoom = ZoomGroup_->button(Output_.Zoom())) zoom->setChecked(true);
    {
        const QSignalBlocker blocker(EditKopien);
        EditKopien->setValue(Output_.Copies());
    }
    BtEmail->setVisible(Output_.EmailButtonVisible());
    for (QWidget* control : std::initializer_list<QWidget*>{
             Btclose, EditSeite, BtZoom60, btZoom80, btZoom100, btzoom120, BtPortrait, BtLandscape,
             BtSetup, EditKopien, BtSave, BtLoad, BtEmail})
        control->setEnabled(!busy);
    ButtonPrint->setVisible(!busy);
    BtDruckAlle->setVisible(!busy);
    BtAbbruch->setVisible(busy);
    if (busy != WaitCursor_) {
        WaitCursor_ = busy;
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
}

void TFormPrint::PreviewChanged() {
    LayoutPreview();
}

namespace {

// While printing, only "Abbruch" takes input: a click elsewhere (say a
// report's "Drucken" in another window) would change the report under the
// running job.
class TOnlyCancelInput : public QObject {
public:
    explicit TOnlyCancelInput(QWidget* cancel) : cancel_(cancel) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Wheel:
            case QEvent::Shortcut:
            case QEvent::ShortcutOverride:
                return watched != cancel_;
            default:
                return false;
        }
    }

private:
    QWidget* cancel_;
};

}  // namespace

void TFormPrint::ProcessEvents() {
    TOnlyCancelInput filter(BtAbbruch);
    qApp->installEventFilter(&filter);
    QApplication::processEvents();
    qApp->removeEventFilter(&filter);
}

void TFormPrint::LayoutPreview() {
    const QSize size = Output_.PreviewSize(Image1->logicalDpiX());
    const int left = TPrintOutput::PreviewLeft(width(), size.width());
    Image1->setGeometry(left, 0, size.width(), size.height());
    // The sheet is no larger than the page and its left margin, so the
    // scroll bars appear only when the page does not fit.
    Sheet_->resize(left + size.width(), size.height());
    Image1->SetImage(Output_.PreviewImage(Image1->logicalDpiX()));
}

void TFormPrint::Image1MouseDown(QPoint Point) {
    const QPoint onSheet = Image1->mapTo(Sheet_, Point);
    ScrollBox->horizontalScrollBar()->setValue(onSheet.x() - ScrollBox->width() / 2);
    ScrollBox->verticalScrollBar()->setValue(onSheet.y() - ScrollBox->height() / 2);
}

void TFormPrint::EditSeiteClick() {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(this, QStringLiteral("Neue Seite w\u00E4hlen"),
                              QString::fromStdString(Output_.PageQuestion()), QLineEdit::Normal,
                              QString::fromStdString(Output_.PageOffered()), &ok);
    if (ok) Output_.ChoosePage(QStringToCp1252(answer));
}

void TFormPrint::Print(bool AllPages) {
    const std::string error = Output_.PrintPages(AllPages, EditKopien->value());
    if (!error.empty()) ShowErrorBox(error);
}

void TFormPrint::ButtonSetupClick() {
    QPrinter printer(QPrinter::HighResolution);
    ApplyPrinterSetup(Output_.Setup() == TPrinterSetup{} ? Output_.SavedSetup() : Output_.Setup(),
                      printer);
    PrepareSetupDialogPrinter(printer, Output_);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Drucker Setup"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    // The dialog only chooses; printing is the tool bar's.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("\u00DCbernehmen"));
    }
    if (dialog.exec() == QDialog::Accepted) Output_.ChooseSetup(PrinterSetupOf(printer));
}

void TFormPrint::BtSaveClick() {
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QString::fromLatin1(kFileFilter));
    dialog.setDefaultSuffix(QStringLiteral("pmt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::string error = Output_.SaveFile(dialog.selectedFiles().first().toStdString());
    QApplication::restoreOverrideCursor();
    if (!error.empty()) ShowErrorBox(error);
}

void TFormPrint::BtLoadClick() {
    const QString name =
        QFileDialog::getOpenFileName(this, QString(), QString(), QString::fromLatin1(kFileFilter));
    if (name.isEmpty()) return;
    const std::string error = Output_.LoadFile(name.toStdString());
    if (!error.empty()) ShowErrorBox(error);
}
