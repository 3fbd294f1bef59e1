// The wait window; see wait_window.h.
#include "app/shell/engine_dialogs/wait_window.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QWindowStateChangeEvent>

#include "app/shell/engine_dialogs/engine_dialog_font.h"

// Shows a delayed progress window for a long operation that runs in the caller's code. BeginWait,
// EndWait, the timer and the Background Mode button first tell Logic what happened; Sync then
// makes the real timer and windows match Logic's answers. There is no modal loop, so clicks and
// the timer get through while the caller pumps events with ProcessMessages. Showing this window
// disables the others, and hiding or destroying it enables them again.
TfrmWait::TfrmWait() {
    setObjectName(QStringLiteral("frmWait"));
    setWindowTitle(QStringLiteral("Please Wait..."));
    // A dialog frame without the close, minimise and help buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    setCursor(Qt::WaitCursor);
    setFont(EngineDialogFont());
    setFixedSize(312, 118);

    lMessage = new QLabel(QStringLiteral("Wait..."), this);
    lMessage->setObjectName(QStringLiteral("lMessage"));
    lMessage->setGeometry(0, 0, 312, 49);
    lMessage->setAlignment(Qt::AlignCenter);
    lMessage->setWordWrap(true);

    pb = new QProgressBar(this);
    pb->setObjectName(QStringLiteral("pb"));
    pb->setGeometry(16, 64, 281, 16);
    pb->setRange(0, 100);
    pb->setTextVisible(false);

    btnCancel = new QPushButton(QStringLiteral("Abort"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(104, 89, 75, 25);
    btnCancel->setDefault(true);
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

    btnBgMode = new QPushButton(QStringLiteral("Background Mode"), this);
    btnBgMode->setObjectName(QStringLiteral("btnBgMode"));
    btnBgMode->setGeometry(192, 88, 105, 25);
    connect(btnBgMode, &QPushButton::clicked, this, [this] { btnBgModeClick(); });

    ShowTimer.setSingleShot(true);
    ShowTimer.setInterval(TVDBWaitLogic::kShowDelayMs);
    connect(&ShowTimer, &QTimer::timeout, this, [this] { ShowFormOnTimer(); });
}

TfrmWait::~TfrmWait() {
    if (WatchingRestore) qApp->removeEventFilter(this);
    // Covers a window destroyed while it still shows, which would leave the others disabled. After
    // a hide through Sync it returns at once.
    EnableOtherWindows();
}

void TfrmWait::BeginWait(const std::string& Message) {
    Logic.BeginWait(Message);
    lMessage->setText(QString::fromStdString(Message));
    btnCancel->setFocus();
    Sync();
}

void TfrmWait::SetPosition(int Percent) {
    Logic.SetPosition(Percent);
    // The bar shows the position as Logic holds it, not the raw Percent.
    pb->setValue(Logic.Position());
}

void TfrmWait::ProcessMessages() {
    QCoreApplication::processEvents();
}

void TfrmWait::EndWait() {
    Logic.EndWait();
    Sync();
    // The program comes back if the user left it minimised.
    for (QWidget* Window : QApplication::topLevelWidgets())
        if (Window != this && Window->isMinimized()) Window->showNormal();
}

void TfrmWait::ShowFormOnTimer() {
    Logic.TimerFired();
    Sync();
    // Handles events right away, so that the window just shown can be painted before the operation
    // goes on.
    ProcessMessages();
}

void TfrmWait::btnCancelClick() {
    // The click is only noted in Logic and interrupts nothing; the caller has to ask Cancelled()
    // between its steps.
    Logic.CancelClicked();
}

void TfrmWait::btnBgModeClick() {
    Logic.BackgroundClicked();
    Sync();
    if (!WatchingRestore) {
        qApp->installEventFilter(this);
        WatchingRestore = true;
    }
    for (QWidget* Window : QApplication::topLevelWidgets())
        if (Window != this && Window->isVisible() && Window->parentWidget() == nullptr)
            Window->showMinimized();
    ProcessMessages();
}

bool TfrmWait::eventFilter(QObject* Watched, QEvent* Event) {
    // A top-level window of the program that leaves the minimised state means
    // the user restored the program.
    if (Event->type() == QEvent::WindowStateChange && Watched != this && Watched->isWidgetType()) {
        auto* Window = static_cast<QWidget*>(Watched);
        auto* Change = static_cast<QWindowStateChangeEvent*>(Event);
        // Minimising passes through here too, but its old state lacks WindowMinimized, so only the
        // way back matches.
        if (Window->isWindow() && (Change->oldState() & Qt::WindowMinimized) &&
            !Window->isMinimized() && Logic.InBackground()) {
            // Removed at the first restored window, so that others coming back after it do not
            // report a restore again. The next click on Background Mode installs the filter anew.
            qApp->removeEventFilter(this);
            WatchingRestore = false;
            Logic.Restored();
            Sync();
        }
    }
    // False passes the event on to its receiver; the filter only watches.
    return false;
}

void TfrmWait::Sync() {
    // start() on a running timer would begin the delay anew, so repeated calls of Sync leave it
    // alone.
    if (Logic.IsTimerArmed() && !ShowTimer.isActive()) ShowTimer.start();
    if (!Logic.IsTimerArmed()) ShowTimer.stop();
    if (Logic.IsVisible() && !isVisible()) {
        // Taken before show(), which may make this window the active one. The QPointer becomes
        // null if that window is deleted during the wait.
        PreviousActiveWindow = QApplication::activeWindow();
        if (const QScreen* Screen = QGuiApplication::primaryScreen())
            move(Screen->availableGeometry().center() - rect().center());
        show();
        DisableOtherWindows();
    } else if (!Logic.IsVisible() && isVisible()) {
        hide();
        // Enabling comes before activating, because a disabled window cannot take the user's
        // input.
        EnableOtherWindows();
        if (PreviousActiveWindow) PreviousActiveWindow->activateWindow();
    }
}

void TfrmWait::DisableOtherWindows() {
    if (WindowsDisabled) return;
    for (QWidget* Window : QApplication::topLevelWidgets()) {
        // Windows that were already disabled stay off the list; otherwise EnableOtherWindows would
        // switch on what another part of the program had switched off.
        if (Window == this || !Window->isEnabled() || !Window->isVisible()) continue;
        Window->setEnabled(false);
        DisabledWindows.emplace_back(Window);
    }
    WindowsDisabled = true;
}

void TfrmWait::EnableOtherWindows() {
    if (!WindowsDisabled) return;
    for (const QPointer<QWidget>& Window : DisabledWindows)
        if (Window) Window->setEnabled(true);
    DisabledWindows.clear();
    WindowsDisabled = false;
}
