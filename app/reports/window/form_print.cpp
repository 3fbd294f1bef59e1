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
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <functional>

#include "app/base/dialogs/event_guard.h"
#include "app/base/dialogs/message_dialogs.h"
#include "app/reports/window/print_icons.h"
#include "platform/ui/qt_text.h"

namespace {

// Builds the output window and keeps it in step with Output_, which holds the report's pages and
// settings. Clicks are passed on to Output_; ControlsChanged and LayoutPreview read its state back
// and set the controls and the page picture from it. The window registers as the view of Output_
// once its widgets exist and withdraws in its destructor. During a job the input filter in
// ProcessEvents holds back clicks and keys. A modal caller makes the window modal too, until that
// caller finishes or is destroyed.
constexpr int kButtonTop = 3;
constexpr int kButtonSize = 28;
const char kFileFilter[] = "Druckdateien (*.pmt);;Alle Dateien (*.*)";

// Places one button at X and moves X on to the next free place, so the tool bar's layout follows
// from the order of the calls. A button of the usual width takes 29 pixels, its 28 and a gap of 1.
// Hint is Windows-1252 text.
QToolButton* ToolButton(QWidget* parent, const char* Name, const char* Hint, int& X,
                        int Width = kButtonSize) {
    auto* Button = new QToolButton(parent);
    Button->setObjectName(QString::fromLatin1(Name));
    Button->setToolTip(Cp1252ToQString(Hint));
    Button->setGeometry(X, kButtonTop, Width, kButtonSize);
    Button->setIconSize(QSize(22, 22));
    Button->setAutoRaise(true);
    X += Width + 1;
    return Button;
}

}  // namespace

// Gives the printer the report's title and proposed PDF name before the setup dialog opens. The
// output format decides how the name is set, so the saved or chosen setup has to be applied to the
// printer first.
void PrepareSetupDialogPrinter(QPrinter& Printer, const TPrintOutput& Output) {
    const QString Proposal = QString::fromStdString(Output.ProposedPdfFile());
    Printer.setDocName(Cp1252ToQString(Output.DocumentTitle()));
    if (Printer.outputFormat() == QPrinter::PdfFormat) {
        // A PDF chosen for an earlier report would be written over.
        Printer.setOutputFileName(Proposal);
    } else if (QPrintEngine* Engine = Printer.printEngine()) {
        // Through the engine, so the printer stays chosen: the dialog offers
        // the name when the user picks the PDF instead.
        Engine->setProperty(QPrintEngine::PPK_OutputFileName, Proposal);
    }
}

TPreviewBox::TPreviewBox(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("Image1"));
    // Qt then does not clear the background before a paint, so paintEvent has to cover the whole
    // box itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPreviewBox::SetImage(const QImage& Image) {
    Image_ = Image;
    update();
}

void TPreviewBox::paintEvent(QPaintEvent*) {
    ++PaintCount_;
    QPainter Painter(this);
    // The picture may be empty or smaller than the box; without the fill, old pixels would stay
    // visible there.
    Painter.fillRect(rect(), Qt::white);
    Painter.drawImage(0, 0, Image_);
}

void TPreviewBox::mousePressEvent(QMouseEvent* Event) {
    // The position is in the box's own coordinates, and OnLeftClick may be unset.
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
    // X is the running left edge for the whole tool bar; the extra steps of 8 separate its groups.
    int X = 4;
    // The hint is split after the hex escape, because the e that follows would be read as another
    // hex digit.
    Btclose = ToolButton(Paneltop, "Btclose",
                         "Fenster schlie\xDF"
                         "en",
                         X);
    Btclose->setIcon(PrintWindowIcon(TPrintIcon::Close));
    X += 8;
    ButtonSeitezur = ToolButton(Paneltop, "ButtonSeitezur",
                                "Seite zur\xFC"
                                "ck",
                                X);
    ButtonSeitezur->setIcon(PrintWindowIcon(TPrintIcon::PageBack));
    EditSeite = new QLineEdit(Paneltop);
    EditSeite->setObjectName(QStringLiteral("EditSeite"));
    EditSeite->setReadOnly(true);
    EditSeite->setAlignment(Qt::AlignCenter);
    EditSeite->setToolTip(QStringLiteral("Aktuelle Seite, Click f\u00FCr Seitenwahl"));
    EditSeite->setGeometry(X, kButtonTop + 2, 60, kButtonSize - 4);
    EditSeite->setCursor(Qt::PointingHandCursor);
    // A line edit has no clicked signal, so the press is caught in eventFilter, which opens the
    // page question.
    EditSeite->installEventFilter(this);
    X += 61;
    ButtonSeiteVor = ToolButton(Paneltop, "ButtonSeiteVor", "Seite vor", X);
    ButtonSeiteVor->setIcon(PrintWindowIcon(TPrintIcon::PageForward));
    X += 8;

    ZoomGroup_ = new QButtonGroup(this);
    // Holds the address of the member that receives the button, so that one loop can create the
    // four buttons and fill their members.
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
        QToolButton* Button = ToolButton(Paneltop, zoom.name, zoom.hint, X, 38);
        Button->setText(QString::number(zoom.percent) + QLatin1Char('%'));
        Button->setCheckable(true);
        // The percentage doubles as the button's ID in the group: a click hands it to SetZoom, and
        // ControlsChanged finds the button to check by it.
        ZoomGroup_->addButton(Button, zoom.percent);
        *zoom.button = Button;
    }
    btZoom80->setChecked(true);
    X += 8;
    OrientationGroup_ = new QButtonGroup(this);
    BtPortrait = ToolButton(Paneltop, "BtPortrait", "Hochformat", X);
    BtPortrait->setIcon(PrintWindowIcon(TPrintIcon::Portrait));
    BtLandscape = ToolButton(Paneltop, "BtLandscape", "Querformat", X);
    BtLandscape->setIcon(PrintWindowIcon(TPrintIcon::Landscape));
    for (QToolButton* Button : {BtPortrait, BtLandscape}) {
        Button->setCheckable(true);
        OrientationGroup_->addButton(Button);
    }
    BtPortrait->setChecked(true);
    X += 8;
    // The left edge of the two print buttons, kept so that the cancel button can cover exactly
    // their place.
    const int PrintLeft = X;
    ButtonPrint = ToolButton(Paneltop, "ButtonPrint", "Diese Seite drucken", X);
    ButtonPrint->setIcon(PrintWindowIcon(TPrintIcon::PrintPage));
    BtDruckAlle = ToolButton(Paneltop, "BtDruckAlle", "Alle Seiten drucken", X);
    BtDruckAlle->setIcon(PrintWindowIcon(TPrintIcon::PrintAll));
    BtAbbruch = new QToolButton(Paneltop);
    BtAbbruch->setObjectName(QStringLiteral("BtAbbruch"));
    BtAbbruch->setText(QStringLiteral("Abbruch"));
    // Two buttons of 28 and the gap between them: X stands 58 further on, less the last gap of 1
    // makes 57.
    BtAbbruch->setGeometry(PrintLeft, kButtonTop, X - PrintLeft - 1, kButtonSize);
    BtAbbruch->hide();
    BtSetup = ToolButton(Paneltop, "BtSetup", "Drucker Setup", X);
    BtSetup->setIcon(PrintWindowIcon(TPrintIcon::Setup));
    X += 8;
    LabelKopien = new QLabel(QStringLiteral("Kopien"), Paneltop);
    LabelKopien->setObjectName(QStringLiteral("LabelKopien"));
    LabelKopien->setGeometry(X, kButtonTop, 44, kButtonSize);
    X += 44;
    EditKopien = new QSpinBox(Paneltop);
    EditKopien->setObjectName(QStringLiteral("EditKopien"));
    EditKopien->setRange(1, 99);
    EditKopien->setValue(1);
    EditKopien->setGeometry(X, kButtonTop + 2, 48, kButtonSize - 4);
    X += 49 + 8;
    BtSave = ToolButton(Paneltop, "BtSave", "Ausdruck speichern", X);
    BtSave->setIcon(PrintWindowIcon(TPrintIcon::Save));
    BtLoad = ToolButton(Paneltop, "BtLoad", "Aus Datei laden", X);
    BtLoad->setIcon(PrintWindowIcon(TPrintIcon::Load));
    X += 8;
    BtEmail = ToolButton(Paneltop, "BtEmail", "Report als Email", X);
    BtEmail->setIcon(PrintWindowIcon(TPrintIcon::Email));
    BtEmail->hide();

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    // The sheet keeps the size LayoutPreview gives it; a resizable one would be stretched to the
    // viewport.
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setBackgroundRole(QPalette::Dark);
    // Created without a parent, because setWidget below makes the scroll area its owner.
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
    // idClicked comes from clicks only. Checking a button in ControlsChanged therefore does not
    // set the zoom again.
    connect(ZoomGroup_, &QButtonGroup::idClicked, this,
            [this](int Percent) { RunGuarded([&] { Output_.SetZoom(Percent); }); });
    connect(BtPortrait, &QToolButton::clicked, this,
            Guarded([this] { Output_.SetLandscape(false); }));
    connect(BtLandscape, &QToolButton::clicked, this,
            Guarded([this] { Output_.SetLandscape(true); }));
    connect(ButtonPrint, &QToolButton::clicked, this, Guarded([this] { Print(false); }));
    connect(BtDruckAlle, &QToolButton::clicked, this, Guarded([this] { Print(true); }));
    // Belongs to a running job: the button is shown only while Output_ is busy, and the click
    // merely leaves a request with Output_.
    connect(BtAbbruch, &QToolButton::clicked, this, [this] { Output_.RequestCancel(); });
    connect(BtSetup, &QToolButton::clicked, this, Guarded([this] { ButtonSetupClick(); }));
    // valueChanged also fires when the program sets the number, so ControlsChanged blocks the
    // signal while it does that.
    connect(EditKopien, &QSpinBox::valueChanged, this,
            [this](int copies) { Output_.SetCopies(copies); });
    connect(BtSave, &QToolButton::clicked, this, Guarded([this] { BtSaveClick(); }));
    connect(BtLoad, &QToolButton::clicked, this, Guarded([this] { BtLoadClick(); }));
    connect(BtEmail, &QToolButton::clicked, this, Guarded([this] { Output_.EmailAction(); }));
    // The window sees keys before its controls: Enter closes it anywhere.
    installEventFilter(this);
    // Reaches only the widgets that exist at this point, so it has to follow the creation of all
    // controls. Dialogs opened later are not watched and keep Enter and Escape for themselves.
    for (QWidget* Child : findChildren<QWidget*>()) Child->installEventFilter(this);

    // Comes after the controls are built, because the view's methods use them without a null test.
    // The two calls below then bring the window to the state Output_ already has.
    Output_.SetView(this);
    ControlsChanged();
    LayoutPreview();
    // Puts the window's middle on the middle of the screen area that task bars leave free.
    if (QScreen* Screen = this->screen())
        move(Screen->availableGeometry().center() - rect().center());
}

TFormPrint::~TFormPrint() {
    // Withdrawn first, so that Output_ does not call into a window that is being taken down.
    Output_.SetView(nullptr);
    // The override cursor belongs to the whole application and would stay after the window is
    // gone.
    if (WaitCursor_) QApplication::restoreOverrideCursor();
}

void TFormPrint::ShowWindow() {
    // A report run from a modal window (the script editor) shows its pages
    // while that window still runs: the output window then joins the modal
    // windows, or it could not be scrolled or zoomed until that one closed.
    // It leaves them again when that window closes.
    QWidget* modal = QApplication::activeModalWidget();
    // A window that is already modal is left as it is, with the links it has.
    if (modal != nullptr && modal != this && !isModal()) JoinModalWindow(modal);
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

void TFormPrint::JoinModalWindow(QWidget* Owner) {
    // One set of links at a time: a dialog opened again (the same window
    // shown modally once more) would otherwise gather one more link per
    // report, each running when it closes.
    DropModalLinks();
    // The destroyed signal covers an owner that goes away without finishing. A dialog that is
    // merely closed may live on, so its finished signal is linked as well; whichever comes first
    // ends the modal state.
    ModalLinks_.push_back(
        connect(Owner, &QObject::destroyed, this, [this] { LeaveModalWindow(); }));
    if (auto* Dialog = qobject_cast<QDialog*>(Owner))
        ModalLinks_.push_back(
            connect(Dialog, &QDialog::finished, this, [this] { LeaveModalWindow(); }));
    SetModalWindow(true);
}

// Runs when the owner finishes or is destroyed. The links go first, so that the second of the two
// signals does not come back here.
void TFormPrint::LeaveModalWindow() {
    DropModalLinks();
    SetModalWindow(false);
}

void TFormPrint::DropModalLinks() {
    // Only the connections made in JoinModalWindow are cut; other connections to the same owner
    // stay.
    for (const QMetaObject::Connection& Link : ModalLinks_) disconnect(Link);
    ModalLinks_.clear();
}

void TFormPrint::SetModalWindow(bool Modal) {
    const Qt::WindowModality Wanted = Modal ? Qt::ApplicationModal : Qt::NonModal;
    // Nothing to change, and the window is spared being hidden and shown again.
    if (windowModality() == Wanted) return;
    // A window takes a new modality only while it is hidden.
    const bool Shown = isVisible();
    if (Shown) hide();
    setWindowModality(Wanted);
    // Showing the window again runs showEvent, which sets the shown page to 0. A window that was
    // hidden before stays hidden.
    if (Shown) show();
}

void TFormPrint::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    if (isMinimized()) showNormal();
    // Each show starts at page 0, whatever page was on view before.
    Output_.SetShownPage(0);
}

void TFormPrint::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    Paneltop->setGeometry(0, 0, width(), 34);
    ScrollBox->setGeometry(0, 34, width(), height() - 34);
    // The preview's left margin depends on the window's width, so it is worked out again with
    // every new size.
    LayoutPreview();
}

bool TFormPrint::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress) {
        // The filter sees the key before the control it is meant for, so Enter in the copies box
        // closes the window too. Returning true keeps the key from that control.
        const int Key = static_cast<QKeyEvent*>(Event)->key();
        if (Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    // The test for enabled keeps the page question shut while Output_ is busy, since
    // ControlsChanged disables the field then.
    if (Watched == EditSeite && Event->type() == QEvent::MouseButtonPress &&
        EditSeite->isEnabled()) {
        RunGuarded([this] { EditSeiteClick(); });
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

// Sets all controls from the current state of Output_ rather than from a single change, so it can
// be called at any time and repeatedly. The busy state decides which controls take input, which
// buttons are visible and which cursor is shown.
void TFormPrint::ControlsChanged() {
    setWindowTitle(Cp1252ToQString(Output_.Caption()));
    EditSeite->setText(QString::fromStdString(Output_.PageText()));
    const bool busy = Output_.Busy();
    ButtonSeitezur->setEnabled(!busy && Output_.CanPageBack());
    ButtonSeiteVor->setEnabled(!busy && Output_.CanPageForward());
    (Output_.Landscape() ? BtLandscape : BtPortrait)->setChecked(true);
    // A zoom without a button of its own gives null here, and the checked button then stays as it
    // was.
    if (QAbstractButton* zoom = ZoomGroup_->button(Output_.Zoom())) zoom->setChecked(true);
    {
        // Without the blocker, setting the number would send it straight back to Output_ through
        // SetCopies.
        const QSignalBlocker Blocker(EditKopien);
        EditKopien->setValue(Output_.Copies());
    }
    BtEmail->setVisible(Output_.EmailButtonVisible());
    for (QWidget* Control : std::initializer_list<QWidget*>{
             Btclose, EditSeite, BtZoom60, btZoom80, btZoom100, btzoom120, BtPortrait, BtLandscape,
             BtSetup, EditKopien, BtSave, BtLoad, BtEmail})
        Control->setEnabled(!busy);
    // The cancel button lies in the same place as the two print buttons, so the three are switched
    // together and never overlap.
    ButtonPrint->setVisible(!busy);
    BtDruckAlle->setVisible(!busy);
    BtAbbruch->setVisible(busy);
    // Override cursors are stacked. Comparing with the last state sets the cursor once when a job
    // begins and restores it once when it ends, however often this method runs in between.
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
    explicit TOnlyCancelInput(QWidget* Cancel) : cancel_(Cancel) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only mouse, wheel, key and shortcut events are judged. Paint, timer and other events
        // pass, so the windows go on being redrawn during a job.
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Wheel:
            case QEvent::Shortcut:
            case QEvent::ShortcutOverride:
                // True stops the event before it reaches its receiver.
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
    // The filter lives on the stack and is taken off again before the method returns, so it
    // applies only to the events handled in this one call.
    TOnlyCancelInput Filter(BtAbbruch);
    qApp->installEventFilter(&Filter);
    // Handles what is waiting and returns; it does not wait for new events.
    QApplication::processEvents();
    qApp->removeEventFilter(&Filter);
}

void TFormPrint::LayoutPreview() {
    // Size and picture are asked for with the same resolution, so that the picture below fits the
    // box exactly as laid out here.
    const QSize Size = Output_.PreviewSize(Image1->logicalDpiX());
    // The margin is worked out from the window's full width, not from the part the scroll bars
    // leave free.
    const int Left = TPrintOutput::PreviewLeft(width(), Size.width());
    Image1->setGeometry(Left, 0, Size.width(), Size.height());
    // The sheet is no larger than the page and its left margin, so the
    // scroll bars appear only when the page does not fit.
    Sheet_->resize(Left + Size.width(), Size.height());
    Image1->SetImage(Output_.PreviewImage(Image1->logicalDpiX()));
}

// Scrolls so that the clicked point comes to the middle of the visible part. In a scroll area 804
// wide, a click at 600 on the sheet scrolls to 600 - 402 = 198. Near an edge the result can be
// negative or too large; the scroll bar then stops at its limit.
void TFormPrint::Image1MouseDown(QPoint Point) {
    // The click arrives in the picture's coordinates, while the scroll bars count from the sheet's
    // edge, which includes the left margin.
    const QPoint OnSheet = Image1->mapTo(Sheet_, Point);
    ScrollBox->horizontalScrollBar()->setValue(OnSheet.x() - ScrollBox->width() / 2);
    ScrollBox->verticalScrollBar()->setValue(OnSheet.y() - ScrollBox->height() / 2);
}

void TFormPrint::EditSeiteClick() {
    bool ok = false;
    const QString Answer =
        QInputDialog::getText(this, QStringLiteral("Neue Seite w\u00E4hlen"),
                              QString::fromStdString(Output_.PageQuestion()), QLineEdit::Normal,
                              QString::fromStdString(Output_.PageOffered()), &ok);
    // ok tells a cancelled question from an empty answer. What was typed goes on as Windows-1252
    // text, and Output_ decides which page it means.
    if (ok) Output_.ChoosePage(QStringToCp1252(Answer));
}

void TFormPrint::Print(bool AllPages) {
    // The copies come from the box at the moment of the click. The result is an error text, empty
    // when there is nothing to report.
    const std::string Error = Output_.PrintPages(AllPages, EditKopien->value());
    if (!Error.empty()) ShowErrorBox(Error);
}

void TFormPrint::ButtonSetupClick() {
    QPrinter printer(QPrinter::HighResolution);
    // A setup equal to a default-made one counts as none chosen yet, and the saved setup is taken
    // instead.
    ApplyPrinterSetup(Output_.Setup() == TPrinterSetup{} ? Output_.SavedSetup() : Output_.Setup(),
                      printer);
    // Has to follow the line above, because it sets the file name according to the output format
    // just applied.
    PrepareSetupDialogPrinter(printer, Output_);
    QPrintDialog Dialog(&printer, this);
    Dialog.setWindowTitle(QStringLiteral("Drucker Setup"));
    // Page range and selection are switched off, since the tool bar decides between this page and
    // all pages.
    Dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    Dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    // The dialog only chooses; printing is the tool bar's.
    if (auto* Buttons = Dialog.findChild<QDialogButtonBox*>()) {
        if (QPushButton* ok = Buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("\u00DCbernehmen"));
    }
    // The printer is local to this method; what the user chose outlives it only as the setup
    // handed to Output_. Cancelling leaves the earlier setup in force.
    if (Dialog.exec() == QDialog::Accepted) Output_.ChooseSetup(PrinterSetupOf(printer));
}

void TFormPrint::BtSaveClick() {
    QFileDialog Dialog(this);
    Dialog.setObjectName(QStringLiteral("SaveDialog"));
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setNameFilter(QString::fromLatin1(kFileFilter));
    // Added when the user types a name without an extension.
    Dialog.setDefaultSuffix(QStringLiteral("pmt"));
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return;
    // Set only after the dialog has closed, and taken back before an error is shown, so that the
    // message box does not appear under a wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::string Error = Output_.SaveFile(Dialog.selectedFiles().first().toStdString());
    QApplication::restoreOverrideCursor();
    if (!Error.empty()) ShowErrorBox(Error);
}

void TFormPrint::BtLoadClick() {
    const QString Name =
        QFileDialog::getOpenFileName(this, QString(), QString(), QString::fromLatin1(kFileFilter));
    // A cancelled dialog gives an empty name, and the report on view stays.
    if (Name.isEmpty()) return;
    const std::string Error = Output_.LoadFile(Name.toStdString());
    if (!Error.empty()) ShowErrorBox(Error);
}
