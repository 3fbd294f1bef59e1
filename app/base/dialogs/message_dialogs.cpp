// Message boxes: layout, showing, and the test handler.
#include "app/base/dialogs/message_dialogs.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <utility>

#include "platform/ui/qt_text.h"

namespace {

// Returns a reference to the single stored handler, which SetMessageBoxHandler overwrites and the
// showing functions test before they build a box. An empty one means real boxes. Being a local
// static, it exists from the first call on, whichever caller comes first.
TMessageBoxHandler& InstalledHandler() {
    static TMessageBoxHandler handler;
    return handler;
}

std::function<void(QWidget*)>& BoxLanguage() {
    static std::function<void(QWidget*)> apply;
    return apply;
}

// The widget may be destroyed while it is still set here; the QPointer then reads as null, and
// callers skip the centring and pass no parent.
QPointer<QWidget>& Anchor() {
    static QPointer<QWidget> anchor;
    return anchor;
}

// The label breaks lines on LF only; the program's messages use CR as well.
QString MessageText(const std::string& message) {
    QString Text = Cp1252ToQString(message);
    // Pairs are replaced before single CRs, so "a\r\nb" gives two lines; the other way round it
    // would give an empty line between them.
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return Text;
}

// Takes x 12 to 44, left of the message label. The explicit hide() keeps the picture out of sight
// when the box opens, until the constructor calls show() on it.
QLabel* MakeImage(QWidget* parent, const char* Name, QStyle::StandardPixmap Pixmap) {
    auto* Image = new QLabel(parent);
    Image->setObjectName(QString::fromLatin1(Name));
    Image->setGeometry(12, 21, 32, 32);
    Image->setPixmap(QApplication::style()->standardIcon(Pixmap).pixmap(32, 32));
    Image->hide();
    return Image;
}

// The button sits on parent but closes dialog: done() stores ModalResult as the dialog's result
// and ends a running exec().
QPushButton* MakeButton(QWidget* parent, const char* Name, const QString& Caption, int ModalResult,
                        QDialog* dialog) {
    auto* button = new QPushButton(Caption, parent);
    button->setObjectName(QString::fromLatin1(Name));
    button->resize(kMessageButtonWidth, kMessageButtonHeight);
    QObject::connect(button, &QPushButton::clicked, dialog,
                     [dialog, ModalResult] { dialog->done(ModalResult); });
    return button;
}

// Modal results as the boxes report them.
constexpr int kResultOk = 1;
// The one result that counts as a yes. Escape rejects the dialog with 0, so leaving a question
// that way is the same as Nein.
constexpr int kResultYes = 6;
constexpr int kResultNo = 7;

// With a handler installed its answer is returned and nothing appears on screen. Otherwise the box
// lives on the stack for the length of exec(), and the result means something for questions only.
bool ShowBox(TMessageBoxKind kind, const std::string& message) {
    if (const auto& handler = InstalledHandler()) return handler(kind, message);
    TFormDialogs Box(kind, message, Anchor().data());
    // Runs after the constructor, because the buttons and labels must exist before their texts can
    // be set.
    if (BoxLanguage()) BoxLanguage()(&Box);
    if (QWidget* anchor = Anchor().data()) {
        Box.move(anchor->frameGeometry().center() - Box.rect().center());
    }
    return Box.exec() == kResultYes;
}

}  // namespace

// Places everything from the label's size, without touching a widget, so it can be tested alone.
// For a label 15 high the button top is 20 + 15 + 20 = 55 and the panel height 55 + 30 + 20 = 105.
TMessageBoxLayout LayoutMessageBox(TMessageBoxKind Kind, int LabelWidth, int LabelHeight) {
    TMessageBoxLayout Layout;
    Layout.PanelWidth = std::max(kMessageLabelLeft + LabelWidth + 20, kMessagePanelMinWidth);
    const int ButtonTop = kMessageLabelTop + LabelHeight + 20;
    if (Kind == TMessageBoxKind::Question) {
        // Half the panel minus half the pair's width, each in whole numbers: a 375 wide panel
        // gives 187 - 85 = 102, and Nein follows at 102 + 75 + 20 = 197.
        Layout.JaLeft = Layout.PanelWidth / 2 - (kMessageButtonWidth * 2 + 20) / 2;
        Layout.JaTop = ButtonTop;
        Layout.NeinLeft = Layout.JaLeft + kMessageButtonWidth + 20;
        Layout.NeinTop = ButtonTop;
        Layout.PanelHeight = Layout.NeinTop + kMessageButtonHeight + 20;
    } else {
        Layout.OkTop = ButtonTop;
        // An odd remainder rounds down: (201 - 75) / 2 = 63.
        Layout.OkLeft = (Layout.PanelWidth - kMessageButtonWidth) / 2;
        Layout.PanelHeight = Layout.OkTop + kMessageButtonHeight + 20;
    }
    return Layout;
}

// Creates the widgets for all three kinds, then shows those that Kind needs, so the members are
// set whatever the kind. Panel is a child of the dialog and the rest are children of Panel, so Qt
// deletes them with the box.
TFormDialogs::TFormDialogs(TMessageBoxKind Kind, const std::string& Message, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FormDialogs"));
    setWindowTitle(QStringLiteral("Fehler"));
    setModal(true);

    Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel->setLineWidth(1);
    const QPalette Colours = palette();
    Panel->setStyleSheet(
        QStringLiteral("QFrame#Panel { border: 1px solid %3; background: qlineargradient("
                       "x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); }")
            .arg(Colours.color(QPalette::Button).name(), Colours.color(QPalette::Light).name(),
                 Colours.color(QPalette::Mid).name()));

    Label1 = new QLabel(Panel);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont Font(QStringLiteral("Arial"));
    // Set before the label is measured, since the box's size follows from the text's size in this
    // font.
    Font.setPixelSize(13);
    Label1->setFont(Font);
    Label1->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    // Messages quote file names, replies and SQL texts: never markup.
    Label1->setTextFormat(Qt::PlainText);
    Label1->setText(MessageText(Message));
    Label1->move(kMessageLabelLeft, kMessageLabelTop);
    Label1->adjustSize();
    // Short messages skip this block and keep the size adjustSize gave them.
    if (Label1->width() > kMessageLabelMaxWidth) {
        // A long line (a path, a reply) wraps instead of widening the box
        // past the screen; a path may break after each of its separators.
        QString Text = Label1->text();
        // The zero-width space after each separator lets a path without blanks wrap; word wrap
        // alone would find few places to break it.
        Text.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
        Text.replace(QLatin1Char('\\'), QStringLiteral("\\\u200B"));
        Label1->setText(Text);
        Label1->setWordWrap(true);
        Label1->setFixedWidth(kMessageLabelMaxWidth);
        // heightForWidth counts the wrapped lines; without it the button would be placed for the
        // unwrapped height and overlap the text.
        Label1->setFixedHeight(Label1->heightForWidth(kMessageLabelMaxWidth));
    }

    ImageError = MakeImage(Panel, "ImageError", QStyle::SP_MessageBoxCritical);
    ImageInfo = MakeImage(Panel, "ImageInfo", QStyle::SP_MessageBoxInformation);
    ImageFrage = MakeImage(Panel, "ImageFrage", QStyle::SP_MessageBoxQuestion);

    BtNein = MakeButton(Panel, "BtNein", QStringLiteral("&Nein"), kResultNo, this);
    BtJa = MakeButton(Panel, "BtJa", QStringLiteral("&Ja"), kResultYes, this);
    BTOK = MakeButton(Panel, "BTOK", QStringLiteral("&OK"), kResultOk, this);

    const TMessageBoxLayout Layout = LayoutMessageBox(Kind, Label1->width(), Label1->height());
    const bool question = Kind == TMessageBoxKind::Question;
    // The dialog is not on screen yet, so this just settles which buttons appear when it opens.
    BTOK->setVisible(!question);
    BtJa->setVisible(question);
    BtNein->setVisible(question);
    if (question) {
        BtJa->move(Layout.JaLeft, Layout.JaTop);
        BtNein->move(Layout.NeinLeft, Layout.NeinTop);
        BtJa->setDefault(true);
    } else {
        BTOK->move(Layout.OkLeft, Layout.OkTop);
        BTOK->setDefault(true);
    }
    Panel->setGeometry(0, 0, Layout.PanelWidth, Layout.PanelHeight);
    // The panel covers the whole frameless dialog, and the fixed size also gives the callers a
    // correct rect() for centring.
    setFixedSize(Layout.PanelWidth, Layout.PanelHeight);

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

// Uses open() instead of exec(), so the caller goes on working while the box stands. The handler
// is asked first, as in ShowBox, but its answer is ignored.
void ShowInfoBoxWithoutWaiting(const std::string& Message) {
    if (const auto& handler = InstalledHandler()) {
        handler(TMessageBoxKind::Info, Message);
        return;
    }
    auto* Box = new TFormDialogs(TMessageBoxKind::Info, Message, Anchor().data());
    if (BoxLanguage()) BoxLanguage()(Box);
    // Needed because nobody keeps the pointer: closing the box frees it, and so does destroying
    // its parent.
    Box->setAttribute(Qt::WA_DeleteOnClose);
    if (QWidget* anchor = Anchor().data())
        Box->move(anchor->frameGeometry().center() - Box->rect().center());
    Box->open();
}

bool AskYesNo(const std::string& Message) {
    return ShowBox(TMessageBoxKind::Question, Message);
}

// Swaps in one step and hands the old handler to the caller, which allows nested use if each user
// restores what it received.
TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler Handler) {
    return std::exchange(InstalledHandler(), std::move(Handler));
}

// Affects boxes shown from now on; one already open keeps its texts.
void SetMessageBoxLanguage(std::function<void(QWidget*)> Apply) {
    BoxLanguage() = std::move(Apply);
}

// Stores the widget without owning it; it serves as both parent and centre for later boxes.
void SetMessageBoxAnchor(QWidget* Anchor_) {
    Anchor() = Anchor_;
}
