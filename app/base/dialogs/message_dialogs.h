// The program's three modal message boxes: error, information and yes/no.
//
// Windows report problems and ask for confirmation only through these; no
// error travels from one window to another. Each box is a fresh frameless
// window laid out around its message and centred on the main window.
//
// Tests (and anything else that must not block on a modal box) install a
// handler: every box then goes to the handler instead of the screen, and the
// handler's answer is the box's answer.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QFrame;
class QLabel;
class QPushButton;

enum class TMessageBoxKind { Error, Info, Question };

// Where every widget of a box goes, from the size the message label takes.
struct TMessageBoxLayout {
    int PanelWidth = 0;
    int PanelHeight = 0;
    int OkLeft = 0, OkTop = 0;      // BTOK (error and information box)
    int JaLeft = 0, JaTop = 0;      // BtJa (question)
    int NeinLeft = 0, NeinTop = 0;  // BtNein (question)
};

inline constexpr int kMessageLabelLeft = 54;
inline constexpr int kMessageLabelTop = 20;
inline constexpr int kMessageButtonWidth = 75;
inline constexpr int kMessageButtonHeight = 30;
inline constexpr int kMessagePanelMinWidth = 200;
// Wider lines wrap.
inline constexpr int kMessageLabelMaxWidth = 480;

TMessageBoxLayout LayoutMessageBox(TMessageBoxKind Kind, int LabelWidth, int LabelHeight);

// Messages are CP1252 text; line breaks (CR, LF or CR LF) start new lines.
void ShowErrorBox(const std::string& Message);
void ShowInfoBox(const std::string& Message);
bool AskYesNo(const std::string& Message);
// The information box, returning at once: for a message shown from inside a
// running exchange, which a modal loop would hold up until the box closes.
void ShowInfoBoxWithoutWaiting(const std::string& Message);

// The answer is what AskYesNo returns; it is ignored for the other kinds.
using TMessageBoxHandler = std::function<bool(TMessageBoxKind Kind, const std::string& Message)>;

// Installs Handler (an empty one restores the real boxes) and returns the
// previous one.
TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler Handler);

// The window the boxes are centred on (the main window once it exists).
void SetMessageBoxAnchor(QWidget* Anchor);
// Applies the interface language to every box before it shows, as every
// window applies it when it is made (the program sets it; empty: the German
// captions the box is built with).
void SetMessageBoxLanguage(std::function<void(QWidget* Box)> Apply);

// The box itself. Made public so that its layout can be checked without
// showing it.
class TFormDialogs : public QDialog {
    Q_OBJECT
public:
    TFormDialogs(TMessageBoxKind Kind, const std::string& Message, QWidget* Parent = nullptr);

    QFrame* Panel;
    QLabel* Label1;
    QLabel* ImageError;
    QLabel* ImageInfo;
    QLabel* ImageFrage;
    QPushButton* BtNein;
    QPushButton* BtJa;
    QPushButton* BTOK;
};
