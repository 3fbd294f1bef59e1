// The editors' shared frame. The key preview is an event filter on every
// control of the window, so Insert and Delete reach the window's handler
// before a list box can act on them, as with a form's key preview.
#include "app/device/editors/device_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>

#include "platform/codepage/codepage.h"

TDeviceEditor::TDeviceEditor(const TDeviceWindowContext& Context, const QString& Caption,
                             const QString& PlacementGroup, QWidget* Parent)
    : QWidget(Parent), Context_(Context), PlacementGroup_(PlacementGroup) {
    setWindowTitle(Caption);
}

QWidget& TDeviceEditor::PlacedWidget() {
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) return *frame;
    return *this;
}

void TDeviceEditor::RestorePlacement(QSize DesignSize) {
    // A window opens at its own size unless the user gave it another one.
    QWidget& placed = PlacedWidget();
    // The size the window was designed at, when it is larger than what its
    // layout needs at least.
    const QSize frame = placed.size() - size();
    placed.resize((DesignSize.isValid() ? DesignSize + frame : QSize())
                      .expandedTo(placed.sizeHint())
                      .expandedTo(placed.minimumSizeHint()));
    if (Context_.RestorePlacement) Context_.RestorePlacement(placed, PlacementGroup_);
}

void TDeviceEditor::CloseWindow() {
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

bool TDeviceEditor::FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) {
    if (Key == Qt::Key_F11 && (Modifiers & ~Qt::KeypadModifier) == Qt::AltModifier) {
        if (MayEditTexts() && Context_.EditWindowTexts) Context_.EditWindowTexts(this);
        return true;
    }
    return false;
}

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
    if (!InTransfer_) return;
    Context_.Link->EndTransfer();
    if (Hourglass_) QGuiApplication::restoreOverrideCursor();
    InTransfer_ = false;
    setEnabled(true);
}

bool TDeviceEditor::Send(const std::string& Command) {
    TDeviceLink& link = *Context_.Link;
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

bool TDeviceEditor::EndReadTransfer() {
    const bool failed = Context_.Link->LinkError() || Unreported_;
    const bool report = Unreported_;
    EndWindowTransfer();
    if (report)
        InfoBox(
            "\xDC"
            "bertragungsfehler");
    return !failed;
}

bool TDeviceEditor::EndWriteTransfer() {
    return EndReadTransfer();
}

bool TDeviceEditor::SendSteps(const std::vector<std::vector<std::string>>& Steps) {
    TDeviceLink& link = *Context_.Link;
    for (size_t step = 0; step < Steps.size(); ++step) {
        link.StepProgress(static_cast<int32_t>(step));
        for (const std::string& command : Steps[step])
            if (!Send(command)) return false;
    }
    return true;
}

const char* const NoTableToWriteText =
    "Die Tabelle wurde noch nicht vom Ger\xE4t gelesen oder aus einer Datei geladen "
    "und wird daher nicht zum Ger\xE4t geschrieben.";

void TDeviceEditor::TableTaken() {
    HasTable_ = true;
    if (BtSend) BtSend->setEnabled(true);
}

bool TDeviceEditor::MayWrite() {
    if (HasTable_) return true;
    InfoBox(NoTableToWriteText);
    return false;
}

void TDeviceEditor::ErrorBox(const std::string& Message) const {
    if (Context_.ShowErrorBox) Context_.ShowErrorBox(Message);
}

void TDeviceEditor::InfoBox(const std::string& Message) const {
    if (Context_.ShowInfoBox) Context_.ShowInfoBox(Message);
}

std::string TDeviceEditor::LangText(const std::string& Key, const std::string& Default) {
    std::string text = Context_.LangText ? Context_.LangText(this, Key) : std::string();
    return text.empty() ? Default : text;
}

void TDeviceEditor::InstallKeyPreview() {
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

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
    const TButton buttons[] = {{BtRefresh, "BtRefresh", "Refresh", RefreshHint},
                               {BtSend, "BtSend", "QL730", SendHint},
                               {BtExit, "BtExit", "Beenden",
                                "Fenster schlie\xDF"
                                "en"}};
    for (const TButton& b : buttons) {
        b.Button = new QPushButton(Cp1252ToQString(b.Caption), this);
        b.Button->setObjectName(QString::fromLatin1(b.Name));
        b.Button->setToolTip(Cp1252ToQString(b.Hint));
        b.Button->setGeometry(Left, Top, 88, 28);
        Left += 96;
    }
    connect(BtRefresh, &QPushButton::clicked, this, [this] { ReadFromDevice(); });
    connect(BtSend, &QPushButton::clicked, this, [this] { WriteToDevice(); });
    BtSend->setEnabled(HasTable_);
    connect(BtExit, &QPushButton::clicked, this, [this] { CloseWindow(); });
}

QListWidget* TDeviceEditor::MakeListBox(const char* Name, const char* Hint, const QRect& Geometry) {
    auto* list = new QListWidget(this);
    list->setObjectName(QString::fromLatin1(Name));
    list->setToolTip(Cp1252ToQString(Hint));
    QFont font(QStringLiteral("Courier New"), 9);
    font.setStyleHint(QFont::TypeWriter);
    list->setFont(font);
    list->setGeometry(Geometry);
    return list;
}
