// The editors' shared frame. The key preview is an event filter on every
// control of the window, so Insert and Delete reach the window's handler
// before a list box can act on them, as with a form's key preview.
#include "app/device/editors/device_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>

#include "app/device/editors/device_messages.h"
#include "platform/codepage/codepage.h"

// The context is copied, so its functions are fixed from here on, while the link behind the
// pointer stays shared and must outlive the window.
TDeviceEditor::TDeviceEditor(const TDeviceWindowContext& Context, const QString& Caption,
                             const QString& PlacementGroup, QWidget* Parent)
    : QWidget(Parent), Context_(Context), PlacementGroup_(PlacementGroup) {
    setWindowTitle(Caption);
}

// Inside an MDI area the frame is what the user moves and sizes, so placement is applied to and
// saved from the frame, not the editor in it.
QWidget& TDeviceEditor::PlacedWidget() {
    if (auto* Frame = qobject_cast<QMdiSubWindow*>(parentWidget())) return *Frame;
    return *this;
}

void TDeviceEditor::RestorePlacement(QSize DesignSize) {
    // A window opens at its own size unless the user gave it another one.
    QWidget& Placed = PlacedWidget();
    // The size the window was designed at, when it is larger than what its
    // layout needs at least.
    const QSize Frame = Placed.size() - size();
    // Without a design size the QSize is invalid (-1 by -1), so the layout's hints win. With 400 x
    // 300 and a frame that adds 8 x 30, the window gets 408 x 330 unless a hint is larger.
    Placed.resize((DesignSize.isValid() ? DesignSize + Frame : QSize())
                      .expandedTo(Placed.sizeHint())
                      .expandedTo(Placed.minimumSizeHint()));
    // Comes last, so that a placement the user left replaces the size computed above.
    if (Context_.RestorePlacement) Context_.RestorePlacement(Placed, PlacementGroup_);
}

// The frame's close asks the editor inside to close first, so closeEvent can refuse on both paths.
void TDeviceEditor::CloseWindow() {
    if (auto* Frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        Frame->close();
    else
        close();
}

bool TDeviceEditor::FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) {
    // The keypad flag is masked out before the comparison; with Ctrl or Shift held as well, the
    // key does not match.
    if (Key == Qt::Key_F11 && (Modifiers & ~Qt::KeypadModifier) == Qt::AltModifier) {
        if (MayEditTexts() && Context_.EditWindowTexts) Context_.EditWindowTexts(this);
        // The key counts as used even when the user may not edit texts, so no control gets to see
        // it.
        return true;
    }
    return false;
}

// The checks come before any change, so a refused start leaves the window, the cursor and the
// flags of an earlier transfer alone. A caller that gets true must finish with one of the End
// methods, or the window stays disabled.
bool TDeviceEditor::BeginWindowTransfer(const std::string& Name, int32_t Steps, bool Hourglass) {
    if (InTransfer_ || !Context_.Link || Context_.Link->Busy()) return false;
    // Marked before the link starts: it drains input for a tick and pumps
    // events meanwhile, where a close or a second start must already see
    // this window's transfer.
    InTransfer_ = true;
    Unreported_ = false;
    Hourglass_ = Hourglass;
    setEnabled(false);
    if (Hourglass) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // When the link refuses, the steps above are undone here, because EndWindowTransfer would also
    // end a transfer on the link that never began.
    if (!Context_.Link->BeginTransfer(Name, Steps)) {
        if (Hourglass) QGuiApplication::restoreOverrideCursor();
        InTransfer_ = false;
        Hourglass_ = false;
        setEnabled(true);
        return false;
    }
    return true;
}

void TDeviceEditor::EndWindowTransfer() {
    // A second call does nothing. Without this check it would take one override cursor too many
    // off Qt's stack.
    if (!InTransfer_) return;
    Context_.Link->EndTransfer();
    if (Hourglass_) QGuiApplication::restoreOverrideCursor();
    InTransfer_ = false;
    setEnabled(true);
}

bool TDeviceEditor::Send(const std::string& Command) {
    TDeviceLink& link = *Context_.Link;
    // Two kinds of failure are kept apart: a refused command has shown no message, so it is noted
    // for EndExchange, while a link error has already been reported by the link.
    if (!link.SendCommand(Command)) {
        Unreported_ = true;
        return false;
    }
    return !link.LinkError();
}

bool TDeviceEditor::Garbled() {
    Unreported_ = true;
    return false;
}

bool TDeviceEditor::EndExchange() {
    // Both results are taken while the transfer is still open. The box comes after its end, so the
    // window is enabled and the hourglass gone while the user reads it.
    const bool Failed = Context_.Link->LinkError() || Unreported_;
    const bool Report = Unreported_;
    EndWindowTransfer();
    if (Report) InfoBox(TransferErrorText());
    return !Failed;
}

bool TDeviceEditor::EndReadTransfer() {
    // Dropped before the message shows, so "QL730" is off while it does.
    if (Context_.Link->LinkError() || Unreported_) TableDropped();
    return EndExchange();
}

bool TDeviceEditor::EndWriteTransfer() {
    return EndExchange();
}

bool TDeviceEditor::SendSteps(const std::vector<std::vector<std::string>>& Steps) {
    TDeviceLink& link = *Context_.Link;
    for (size_t Step = 0; Step < Steps.size(); ++Step) {
        // The gauge counts from 0: three steps show 0, 1 and 2. A step without commands only moves
        // the gauge. After a failure the caller still has to end the transfer.
        link.StepProgress(static_cast<int32_t>(Step));
        for (const std::string& command : Steps[Step])
            if (!Send(command)) return false;
    }
    return true;
}

void TDeviceEditor::TableTaken() {
    HasTable_ = true;
    // The buttons may not exist yet; BuildCommandButtons then picks up the state from HasTable_.
    if (BtSend) BtSend->setEnabled(true);
}

void TDeviceEditor::TableDropped() {
    HasTable_ = false;
    // Disabled on its own account, the button stays off when EndWindowTransfer enables the whole
    // window again.
    if (BtSend) BtSend->setEnabled(false);
}

bool TDeviceEditor::MayWrite() {
    if (HasTable_) return true;
    InfoBox(Message(kNoTableToWriteMessage));
    return false;
}

void TDeviceEditor::ErrorBox(const std::string& Message) const {
    // A context without this function drops the message silently.
    if (Context_.ShowErrorBox) Context_.ShowErrorBox(Message);
}

void TDeviceEditor::InfoBox(const std::string& Message) const {
    if (Context_.ShowInfoBox) Context_.ShowInfoBox(Message);
}

std::string TDeviceEditor::LangText(const std::string& Key, const std::string& Default) {
    std::string Text = Context_.LangText ? Context_.LangText(this, Key) : std::string();
    // An empty text means there is no translation, so a key cannot be translated to nothing.
    return Text.empty() ? Default : Text;
}

std::string TDeviceEditor::Message(const TLangMessage& Message,
                                   const std::vector<std::string>& Values) const {
    return MessageText(Context_.Message, Message, Values);
}

std::string TDeviceEditor::TransferErrorText() const {
    return Message(kTransferErrorMessage);
}

// Covers only the controls that exist now, at any depth; one created later would bypass
// FormKeyDown.
void TDeviceEditor::InstallKeyPreview() {
    installEventFilter(this);
    for (QWidget* Child : findChildren<QWidget*>()) Child->installEventFilter(this);
}

// A key that FormKeyDown leaves goes on to the control. If the control ignores it, Qt offers it to
// the parent, where this filter sees it again, so a handler must return true for each key it acts
// on.
bool TDeviceEditor::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (FormKeyDown(key->key(), key->modifiers())) return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TDeviceEditor::closeEvent(QCloseEvent* Event) {
    if (!CanClose()) {
        Event->ignore();
        return;
    }
    // Saved only once the close is certain, and before the event is accepted, while the frame
    // still has its place.
    if (Context_.SavePlacement) Context_.SavePlacement(PlacedWidget(), PlacementGroup_);
    Event->accept();
}

void TDeviceEditor::BuildCommandButtons(int Left, int Top, const char* RefreshHint,
                                        const char* SendHint) {
    struct TButton {
        QPushButton*& Button;
        const char* Name;
        const char* Caption;
        const char* Hint;
    };
    // Each entry refers to the member pointer itself, so the loop below fills BtRefresh, BtSend
    // and BtExit. The last hint is split in two because the "e" after \xDF would otherwise be read
    // as another hex digit.
    const TButton Buttons[] = {{BtRefresh, "BtRefresh", "Refresh", RefreshHint},
                               {BtSend, "BtSend", "QL730", SendHint},
                               {BtExit, "BtExit", "Beenden",
                                "Fenster schlie\xDF"
                                "en"}};
    for (const TButton& B : Buttons) {
        B.Button = new QPushButton(Cp1252ToQString(B.Caption), this);
        B.Button->setObjectName(QString::fromLatin1(B.Name));
        B.Button->setToolTip(Cp1252ToQString(B.Hint));
        B.Button->setGeometry(Left, Top, 88, 28);
        // A width of 88 and a gap of 8: from Left = 10 the buttons start at 10, 106 and 202.
        Left += 96;
    }
    connect(BtRefresh, &QPushButton::clicked, this, [this] { ReadFromDevice(); });
    connect(BtSend, &QPushButton::clicked, this, [this] { WriteToDevice(); });
    BtSend->setEnabled(HasTable_);
    connect(BtExit, &QPushButton::clicked, this, [this] { CloseWindow(); });
}

QListWidget* TDeviceEditor::MakeListBox(const char* Name, const char* Hint, const QRect& Geometry) {
    auto* List = new QListWidget(this);
    List->setObjectName(QString::fromLatin1(Name));
    List->setToolTip(Cp1252ToQString(Hint));
    QFont Font(QStringLiteral("Courier New"), 9);
    // Where Courier New is not installed, the hint makes Qt choose another fixed-pitch font, so
    // columns stay aligned.
    Font.setStyleHint(QFont::TypeWriter);
    List->setFont(Font);
    List->setGeometry(Geometry);
    return List;
}
