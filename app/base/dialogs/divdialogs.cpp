// Message boxes: layout, showing, and the test handler.
#include "app/base/dialogs/divdialogs.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <utility>

#include "platform/ui/qt_text.h"

namespace {

// Holds the one handler shared by the whole program. While it is set, ShowBox and
// ShowInfoBoxWithoutWaiting hand it the message and create no widget. The static is built at the
// first call, so callers need not care about start-up order.
TMessageBoxHandler& InstalledHandler() {
    static TMessageBoxHandler handler;
    return handler;
}

std::function<void(QWidget*)>& BoxLanguage() {
    static std::function<void(QWidget*)> apply;
    return apply;
}

// A QPointer turns null when its widget is destroyed; later boxes then open without a parent and
// are not centred, instead of using a dangling pointer.
QPointer<QWidget>& Anchor() {
    static QPointer<QWidget> anchor;
    return anchor;
}

// The label breaks lines on LF only; the program's messages use CR as well.
QString MessageText(const std::string& message) {
    QString text = Cp1252ToQString(message);
    // CRLF has to go first: replacing the single CR before it would turn one "\r\n" into two line
    // breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The picture starts hidden, since a child would otherwise appear together with its parent; the
// constructor makes all three and shows the one for its kind.
QLabel* MakeImage(QWidget* parent, const char* name, QStyle::StandardPixmap pixmap) {
    auto* image = new QLabel(parent);
    image->setObjectName(QString::fromLatin1(name));
    image->setGeometry(12, 21, 32, 32);
    image->setPixmap(QApplication::style()->standardIcon(pixmap).pixmap(32, 32));
    image->hide();
    return image;
}

// A click ends the dialog with modalResult, which exec() then returns to ShowBox. Naming dialog as
// the connection's context drops the connection when the dialog is destroyed.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int modalResult,
                        QDialog* dialog) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->resize(kMessageButtonWidth, kMessageButtonHeight);
    QObject::connect(button, &QPushButton::clicked, dialog,
                     [dialog, modalResult] { dialog->done(modalResult); });
    return button;
}

// Modal results as the boxes report them.
constexpr int kResultOk = 1;
// ShowBox tests for this value alone, so OK (1), Nein (7) and a dialog rejected with Escape (0)
// all come out as false.
constexpr int kResultYes = 6;
constexpr int kResultNo = 7;

// Blocks in exec() until the box is closed, unless a handler answers in its place. The language
// function gets the finished box, before it is shown.
bool ShowBox(TMessageBoxKind kind, const std::string& message) {
    if (const auto& handler = InstalledHandler()) return handler(kind, message);
    TFormDialogs box(kind, message, Anchor().data());
    if (BoxLanguage()) BoxLanguage()(&box);
    if (QWidget* anchor = Anchor().data()) {
        // The constructor has already fixed the size, so rect() is right even before the first
        // show.
        box.move(anchor->frameGeometry().center() - box.rect().center());
    }
    return box.exec() == kResultYes;
}

}  // namespace

// Works on numbers alone and fills just the fields of the buttons Kind shows. A label 127 wide
// gives 54 + 127 + 20 = 201, one past the minimum of 200.
TMessageBoxLayout LayoutMessageBox(TMessageBoxKind Kind, int LabelWidth, int LabelHeight) {
    TMessageBoxLayout layout;
    layout.PanelWidth = std::max(kMessageLabelLeft + LabelWidth + 20, kMessagePanelMinWidth);
    const int buttonTop = kMessageLabelTop + LabelHeight + 20;
    if (Kind == TMessageBoxKind::Question) {
        // The pair is two buttons and a 20 pixel gap. With 75 wide buttons on a 200 wide panel, Ja
        // lands at 100 - 170 / 2 = 15 and Nein at 15 + 75 + 20 = 110.
        layout.JaLeft = layout.PanelWidth / 2 - (kMessageButtonWidth * 2 + 20) / 2;
        layout.JaTop = buttonTop;
        layout.NeinLeft = layout.JaLeft + kMessageButtonWidth + 20;
        layout.NeinTop = buttonTop;
        layout.PanelHeight = layout.NeinTop + kMessageButtonHeight + 20;
    } else {
        layout.OkTop = buttonTop;
        layout.OkLeft = (layout.PanelWidth - kMessageButtonWidth) / 2;
        layout.PanelHeight = layout.OkTop + kMessageButtonHeight + 20;
    }
    return layout;
}

// The order of steps counts: the label must have its font, text and final size before
// LayoutMessageBox can place the buttons and size the panel.
TFormDialogs::TFormDialogs(TMessageBoxKind Kind, const std::string& Message, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FormDialogs"));
    setWindowTitle(QStringLiteral("Fehler"));
    setModal(true);

    Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel->setLineWidth(1);
    const QPalette colours = palette();
    // The selector names the panel because QLabel is a QFrame too; a plain QFrame rule would also
    // draw the border and gradient on the labels inside.
    Panel->setStyleSheet(
        QStringLiteral("QFrame#Panel { border: 1px solid %3; background: qlineargradient("
                       "x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); }")
            .arg(colours.color(QPalette::Button).name(), colours.color(QPalette::Light).name(),
                 colours.color(QPalette::Mid).name()));

    Label1 = new QLabel(Panel);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    Label1->setFont(font);
    Label1->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    // Messages quote file names, replies and SQL texts: never markup.
    Label1->setTextFormat(Qt::PlainText);
    Label1->setText(MessageText(Message));
    Label1->move(kMessageLabelLeft, kMessageLabelTop);
    // Sizes the label to its unwrapped text, so that its width can be compared with the limit.
    Label1->adjustSize();
    if (Label1->width() > kMessageLabelMaxWidth) {
        // A long line (a path, a reply) wraps instead of widening the box
        // past the screen; a path may break after each of its separators.
        QString text = Label1->text();
        // U+200B is a zero-width space: invisible, but a place to break. The label's text
        // therefore differs from the message once it wraps.
        text.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\u200B"));
        Label1->setText(text);
        Label1->setWordWrap(true);
        Label1->setFixedWidth(kMessageLabelMaxWidth);
        // The height from adjustSize belonged to unwrapped text; the layout below reads this new
        // one.
        Label1->setFixedHeight(Label1->heightForWidth(kMessageLabelMaxWidth));
    }

    ImageError = MakeImage(Panel, "ImageError", QStyle::SP_MessageBoxCritical);
    ImageInfo = MakeImage(Panel, "ImageInfo", QStyle::SP_MessageBoxInformation);
    ImageFrage = MakeImage(Panel, "ImageFrage", QStyle::SP_MessageBoxQuestion);

    BtNein = MakeButton(Panel, "BtNein", QStringLiteral("&Nein"), kResultNo, this);
    BtJa = MakeButton(Panel, "BtJa", QStringLiteral("&Ja"), kResultYes, this);
    BTOK = MakeButton(Panel, "BTOK", QStringLiteral("&OK"), kResultOk, this);

    const TMessageBoxLayout layout = LayoutMessageBox(Kind, Label1->width(), Label1->height());
    const bool question = Kind == TMessageBoxKind::Question;
    BTOK->setVisible(!question);
    BtJa->setVisible(question);
    BtNein->setVisible(question);
    if (question) {
        BtJa->move(layout.JaLeft, layout.JaTop);
        BtNein->move(layout.NeinLeft, layout.NeinTop);
        // Enter answers Ja.
        BtJa->setDefault(true);
    } else {
        BTOK->move(layout.OkLeft, layout.OkTop);
        BTOK->setDefault(true);
    }
    Panel->setGeometry(0, 0, layout.PanelWidth, layout.PanelHeight);
    setFixedSize(layout.PanelWidth, layout.PanelHeight);

    switch (Kind) {
        case TMessageBoxKind::Error:
            ImageError->show();
            break;
        case TMessageBoxKind::Info:
            ImageInfo->show();
            break;
        case TMessageBoxKind::Question:
            ImageFrage->show();
            break;
    }
}

void ShowErrorBox(const std::string& Message) {
    ShowBox(TMessageBoxKind::Error, Message);
}

void ShowInfoBox(const std::string& Message) {
    ShowBox(TMessageBoxKind::Info, Message);
}

// Returns while the box is still open, so it gives no answer back; a handler's result is dropped
// as well.
void ShowInfoBoxWithoutWaiting(const std::string& Message) {
    if (const auto& handler = InstalledHandler()) {
        handler(TMessageBoxKind::Info, Message);
        return;
    }
    auto* box = new TFormDialogs(TMessageBoxKind::Info, Message, Anchor().data());
    if (BoxLanguage()) BoxLanguage()(box);
    // The box lives on the heap and no caller holds it, so it must delete itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (QWidget* anchor = Anchor().data())
        box->move(anchor->frameGeometry().center() - box->rect().center());
    box->open();
}

bool AskYesNo(const std::string& Message) {
    return ShowBox(TMessageBoxKind::Question, Message);
}

// Returns the handler that was installed before, so a caller can put it back later; an empty
// Handler brings the real boxes back.
TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler Handler) {
    return std::exchange(InstalledHandler(), std::move(Handler));
}

// An empty Apply switches the step off, and boxes keep their German captions.
void SetMessageBoxLanguage(std::function<void(QWidget*)> Apply) {
    BoxLanguage() = std::move(Apply);
}

// Null is allowed: boxes then have no parent and are not moved. The anchor is not owned here.
void SetMessageBoxAnchor(QWidget* Anchor_) {
    Anchor() = Anchor_;
}
