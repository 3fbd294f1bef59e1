// The display copy window; see screen_view.h.
#include "app/device/display/screen_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "app/device/display/button_row.h"

namespace {

// Copies the instrument's display into a window: a read fetches 32 quarter pages into Pixels_ and
// repaints Picture_ page by page. The "Holen" button, the timer and a click on a soft-key label
// all end in ReadDisplay. Events keep running while the link waits, so Reading_ locks out a second
// read; the callers of ReadDisplay set it before the call and clear it afterwards.
const char* const kServiceModeCommand = "KALIBRA591";
const char* const kEndOfReadCommand = "W904";
constexpr int kAutoRefreshMs = 10000;

}  // namespace

TFormScreenView::TFormScreenView(const TDeviceWindowContext& Context, QWidget* Parent)
    : TDeviceEditor(Context, QStringLiteral("Display Kopie"), QStringLiteral("ScreenView"), Parent),
      Picture_(BlankDisplayImage()) {
    setObjectName(QStringLiteral("FormScreenView"));
    setFixedSize(296, 268);

    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setGeometry(10, 10, DisplayImageWidth, DisplayImageHeight);
    // A QLabel has no click signal, so its mouse presses are caught in eventFilter. Their
    // positions are relative to the label, which is what SoftKeyAt expects.
    Image->installEventFilter(this);
    auto* Hint =
        new QLabel(Cp1252ToQString(
                       "Mausklick auf die Bedienhinweise wird als Tastenfernbedienung zum Ger\xE4t "
                       "\xFC"
                       "bertragen ."),
                   this);
    Hint->setObjectName(QStringLiteral("Label1"));
    // Two lines by wrapping: a language text is one line of text.
    Hint->setWordWrap(true);
    Hint->setGeometry(10, 164, 276, 32);

    BuildButtonRow(
        this,
        {
            {BtGet, "BtGet", "Holen", "Aktuellen Displayinhalt vom Ger\xE4t holen"},
            {BtCopy, "BtCopy", "Kopieren",
             "Kopieren in den Zwischenspeicher. Die Bilddaten k\xF6nnen dann in ein Dokument "
             "eingef\xFCgt werden. "},
            {BtAuto, "BtAuto", "AUTO",
             "Aktiviert das automatische Update der anzeige alle 10 Sekunden"},
            {RxSpeedButton1, "RxSpeedButton1",
             "Schlie\xDF"
             "en",
             "Displayanzeige schliessen."},
        },
        QRect(10, 204, 66, 28), 70);
    BtAuto->setCheckable(true);
    connect(BtGet, &QPushButton::clicked, this, [this] { BtGetClick(); });
    connect(BtCopy, &QPushButton::clicked, this, [this] { BtCopyClick(); });
    connect(RxSpeedButton1, &QPushButton::clicked, this, [this] { CloseWindow(); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kAutoRefreshMs);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();

    // Inside an MDI area the frame around this form is what becomes active, so the area is asked;
    // a form without such a frame answers for itself.
    IsActiveWindow = [this] {
        if (auto* Frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
            return Frame->mdiArea() && Frame->mdiArea()->activeSubWindow() == Frame;
        return isActiveWindow();
    };
    InstallKeyPreview();
    ShowPicture();
}

void TFormScreenView::ShowPicture() {
    Image->setPixmap(QPixmap::fromImage(Picture_));
}

// This member hides the free function of the same name, hence the :: on the call.
void TFormScreenView::DrawDisplayPage(int Page) {
    ::DrawDisplayPage(Picture_, Pixels_, Page);
    ShowPicture();
}

void TFormScreenView::BtGetClick() {
    if (Reading_) return;
    // Reading from before the transfer begins: its first drain already runs events.
    Reading_ = true;
    ReadDisplay();
    Reading_ = false;
}

void TFormScreenView::ReadDisplay() {
    // Once this succeeds, each way out of the method must pass EndReadTransfer.
    if (!BeginWindowTransfer("Screen", DisplayPages * DisplayQuarters)) return;
    TDeviceLink& link = Link();
    // Leaving here keeps the previous picture, because the memory is cleared only further down.
    if (link.LinkError() || !Send(kServiceModeCommand)) {
        EndReadTransfer();
        return;
    }
    // Cleared first, so that quarters not reached show white instead of pixels from an earlier
    // read.
    Pixels_.fill(0);
    int Step = 0;
    link.WaitAndDiscardInput();
    // After a failed quarter nothing more is read: the rest stays white.
    bool Whole = true;
    for (int page = 0; page < DisplayPages; ++page) {
        for (int Quarter = 0; Quarter < DisplayQuarters && Whole; ++Quarter) {
            link.StepProgress(++Step);
            // The reply is looked at only when Send succeeded, so Garbled() is reached only for an
            // answer of the wrong shape.
            Whole = Send(QuarterReadCommand(page, Quarter)) &&
                    (StoreQuarterReply(Pixels_, page, Quarter, link.Reply()) || Garbled());
        }
        // Pages are drawn after a failure as well: if page 2, quarter 0 fails, pages 2 to 7 are
        // painted white.
        DrawDisplayPage(page);
    }
    // The instrument leaves service mode, also after a failed read.
    if (!link.SendCommand(kEndOfReadCommand)) Garbled();
    EndReadTransfer();
    link.ClosePort();
}

void TFormScreenView::BtCopyClick() {
    QGuiApplication::clipboard()->setImage(Picture_);
}

void TFormScreenView::ImageMouseDown(int X, int Y) {
    const int Key = SoftKeyAt(X, Y);
    if (Key == 0 || Reading_) return;
    Reading_ = true;
    // The key press has a transfer of its own, which must end before ReadDisplay begins the next
    // one.
    if (BeginWindowTransfer("Screen", DisplayPages * DisplayQuarters)) {
        const bool Pressed = Send(SoftKeyCommand(Key));
        EndReadTransfer();
        // BtGetClick would return at once here, as Reading_ is already set.
        if (Pressed) ReadDisplay();
    }
    Reading_ = false;
}

void TFormScreenView::Timer1Timer() {
    // The timer runs from construction on, so the first read after pressing "AUTO" comes at the
    // next tick, not a full ten seconds later.
    if (BtAuto->isChecked() && IsActiveWindow && IsActiveWindow()) BtGetClick();
}

bool TFormScreenView::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == Image && Event->type() == QEvent::MouseButtonPress) {
        const QPoint At = static_cast<QMouseEvent*>(Event)->position().toPoint();
        ImageMouseDown(At.x(), At.y());
        return true;
    }
    return TDeviceEditor::eventFilter(Watched, Event);
}

TFormScreenView* ShowScreenView(QMdiArea* Area, const TDeviceWindowContext& Context) {
    // A QPointer turns null when its window is deleted, so no later call gets a dangling pointer.
    static QPointer<TFormScreenView> Instance;
    TFormScreenView* Form = ShowSingleEditor(Instance, Area, Context);
    Form->BtGetClick();
    return Form;
}
