// The report-script window; see form_pscript.h.
#include "app/reports/script/form_pscript.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/base/dialogs/event_guard.h"
#include "app/base/dialogs/message_dialogs.h"
#include "app/base/helpers/shell_open.h"
#include "app/reports/script/script_highlighter.h"
#include "app/reports/script/script_table_data.h"
#include "app/reports/window/print_icons.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"
#include "platform/ui/qt_text.h"

namespace {

// Builds the script window and joins it to a TScriptEditor, which loads, saves and runs the
// script, while the window holds the memo's text and its modified flag. OpenScript fills the memo,
// BtGoClick saves a changed memo before running, and the ways of closing meet in closeEvent. The
// RunReportScript functions show the window or run the script without showing it. Text is
// converted between Qt's Unicode and Windows-1252 on its way in and out, and the context's hooks
// are optional, each tested before its call.
constexpr int kPanelHeight = 38;
constexpr int kScriptButtonSize = 30;
const QString kPlacementGroup = QStringLiteral("PScript");

QToolButton* PanelButton(QWidget* Parent, const char* Name, const char* Hint) {
    auto* Button = new QToolButton(Parent);
    Button->setObjectName(QString::fromLatin1(Name));
    Button->setToolTip(Cp1252ToQString(Hint));
    Button->setFixedSize(kScriptButtonSize, kScriptButtonSize);
    Button->setIconSize(QSize(22, 22));
    Button->setAutoRaise(true);
    return Button;
}

}  // namespace

TFormPScript::TFormPScript(const TScriptWindowContext& Context, TScriptEnvironment Environment,
                           QWidget* Parent)
    : QDialog(Parent), Context_(Context) {
    TPrintProducer* Output = Context.Output ? Context.Output : PrintOutput();
    // Stands in when neither the context nor PrintOutput() gives an output, as the editor needs
    // something to refer to. Being static, it outlives each window that uses it.
    static TRecordingPrintProducer Nowhere;
    Editor_ = std::make_unique<TScriptEditor>(Output ? *Output : Nowhere, std::move(Environment));

    setObjectName(QStringLiteral("FormPScript"));
    setWindowTitle(QStringLiteral("Print Script"));
    setAutoFillBackground(true);
    QPalette Colours = palette();
    Colours.setColor(QPalette::Window, QColor(0xD1, 0xD1, 0xD1));
    setPalette(Colours);
    resize(640, 480);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setFixedHeight(kPanelHeight);
    // The literal is split because a hex escape takes in all hex digits that follow: unsplit, the
    // e of "en" would become part of \xDF. In the next hint \xFCr stays whole, since r is no hex
    // digit.
    BtExit = PanelButton(Panel1, "BtExit",
                         "Fenster schlie\xDF"
                         "en");
    BtExit->setIcon(PrintWindowIcon(TPrintIcon::Close));
    BtGo = PanelButton(Panel1, "BtGo", "Script starten");
    BtGo->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    BtHelp = PanelButton(Panel1, "BtHelp",
                         "Hilfe f\xFCr Scripts \xF6"
                         "ffnen");
    BtHelp->setText(QStringLiteral("?"));
    QFont HelpFont = BtHelp->font();
    HelpFont.setBold(true);
    HelpFont.setPointSize(HelpFont.pointSize() + 4);
    BtHelp->setFont(HelpFont);
    LabelFname = new QLabel(Panel1);
    LabelFname->setObjectName(QStringLiteral("LabelFname"));
    QFont Bold = LabelFname->font();
    Bold.setBold(true);
    LabelFname->setFont(Bold);
    LabelPos = new QLabel(QStringLiteral("-"), Panel1);
    LabelPos->setObjectName(QStringLiteral("LabelPos"));
    LabelPos->setMinimumWidth(60);

    auto* PanelLayout = new QHBoxLayout(Panel1);
    PanelLayout->setContentsMargins(4, 2, 4, 2);
    PanelLayout->setSpacing(2);
    PanelLayout->addWidget(BtExit);
    PanelLayout->addWidget(BtGo);
    PanelLayout->addWidget(BtHelp);
    PanelLayout->addSpacing(12);
    PanelLayout->addWidget(LabelFname);
    PanelLayout->addStretch(1);
    PanelLayout->addWidget(LabelPos);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    QFont Courier(QStringLiteral("Courier New"));
    Courier.setPointSize(10);
    Courier.setStyleHint(QFont::Monospace);
    Memo->setFont(Courier);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette MemoColours = Memo->palette();
    MemoColours.setColor(QPalette::Base, Qt::white);
    MemoColours.setColor(QPalette::Text, Qt::black);
    Memo->setPalette(MemoColours);
    Highlighter_ = new TScriptHighlighter(Memo->document());
    // The focused memo would otherwise get its keys before the window, whose keyPressEvent sees
    // only what the memo ignores.
    Memo->installEventFilter(this);

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Layout->addWidget(Panel1);
    Layout->addWidget(Memo, 1);

    connect(BtGo, &QToolButton::clicked, this, Guarded([this] { BtGoClick(); }));
    connect(BtExit, &QToolButton::clicked, this, Guarded([this] { BtExitClick(); }));
    connect(BtHelp, &QToolButton::clicked, this, Guarded([this] { BtHelpClick(); }));
    connect(Memo, &QPlainTextEdit::cursorPositionChanged, this, Guarded([this] { MemoSelMove(); }));

    // The hooks come last: the language hook finds the widgets already built, and a restored
    // placement can replace the default size of 640 by 480.
    if (Context_.ApplyLanguage) Context_.ApplyLanguage(this);
    if (Context_.RestorePlacement) Context_.RestorePlacement(*this, kPlacementGroup);
}

TFormPScript::~TFormPScript() = default;

// Both a missing hook and an empty answer give "DE". The hook is asked on each call, so the help
// follows a language changed while the window is open.
std::string TFormPScript::LangCode() const {
    const std::string Code = Context_.LangCode ? Context_.LangCode() : std::string();
    return Code.empty() ? std::string("DE") : Code;
}

// On a failed load the memo keeps its old text, but the label already shows the new name. The
// error is only reported as false; a caller that wants its text has to load again through the
// editor.
bool TFormPScript::OpenScript(const std::string& Name) {
    Editor_->SetScript(Name, LangCode());
    if (!Name.empty()) LabelFname->setText(Cp1252ToQString(Name));
    std::string Text;
    if (Editor_->Load(Text)) return false;
    Memo->setPlainText(Cp1252ToQString(Text));
    Memo->document()->setModified(false);
    return true;
}

bool TFormPScript::SaveMemo() {
    // A failed save leaves the modified flag set, so the next start or close deals with the change
    // again.
    if (auto Error = Editor_->Save(QStringToCp1252(Memo->toPlainText()))) {
        ShowErrorBox(*Error);
        return false;
    }
    Memo->document()->setModified(false);
    return true;
}

void TFormPScript::BtGoClick() {
    // The run reads the file, not the memo, so changes are saved first without asking. If that
    // fails nothing runs, as the file would still hold the old script.
    if (Memo->document()->isModified() && !SaveMemo()) return;
    if (auto Error = Editor_->RunFromFile()) ShowErrorBox(*Error);
}

// True means the window may close: nothing changed, the user declined, or the save worked. Only a
// wanted save that fails gives false and keeps the text on screen.
bool TFormPScript::AskToSave() {
    if (!Memo->document()->isModified()) return true;
    if (AskYesNo("Save script ?") && !SaveMemo()) return false;
    // Answered: closing asks no more.
    Memo->document()->setModified(false);
    return true;
}

void TFormPScript::BtExitClick() {
    close();
}

void TFormPScript::BtHelpClick() {
    OpenDocument(TScriptEditor::HelpPath(LangCode()));
}

void TFormPScript::MemoSelMove() {
    // The memo does not wrap, so a block is one visible line. Qt counts both the block and the
    // position in it from 0.
    const QTextCursor Caret = Memo->textCursor();
    LabelPos->setText(QString::fromStdString(
        TScriptEditor::CaretText(Caret.blockNumber(), Caret.positionInBlock())));
}

bool TFormPScript::FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) {
    // The modifiers must match exactly, so Ctrl+Alt+F11 is passed on. Alt+F11 itself counts as
    // used even without a hook.
    if (Key == Qt::Key_F11 && Modifiers == Qt::AltModifier) {
        if (Context_.EditWindowTexts) Context_.EditWindowTexts(this);
        return true;
    }
    return false;
}

bool TFormPScript::eventFilter(QObject* Watched, QEvent* Event) {
    // The window sees the memo's keys first.
    if (Watched == Memo && Event->type() == QEvent::KeyPress) {
        auto* Key = static_cast<QKeyEvent*>(Event);
        bool Used = false;
        // The keypad flag is masked out because it would make the exact comparison in FormKeyDown
        // fail.
        RunGuarded([&] { Used = FormKeyDown(Key->key(), Key->modifiers() & ~Qt::KeypadModifier); });
        if (Used) return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// Gets the keys pressed while a button has the focus, and those the memo ignores. Unused ones go
// to QDialog, which turns Escape into reject().
void TFormPScript::keyPressEvent(QKeyEvent* Event) {
    bool Used = false;
    RunGuarded([&] { Used = FormKeyDown(Event->key(), Event->modifiers() & ~Qt::KeypadModifier); });
    if (!Used) QDialog::keyPressEvent(Event);
}

// QDialog's own reject() would hide the window without a close event, skipping both the question
// and the saving of the placement.
void TFormPScript::reject() {
    // Escape closes as the exit button does, asking about a changed script.
    close();
}

void TFormPScript::closeEvent(QCloseEvent* Event) {
    bool Close = true;
    RunGuarded([&] { Close = AskToSave(); });
    if (!Close) {
        // An ignored close event leaves the window open and a modal run going.
        Event->ignore();
        return;
    }
    // Saved only once the close is certain, and while the window is still on screen.
    if (Context_.SavePlacement) Context_.SavePlacement(*this, kPlacementGroup);
    // Hiding ends a modal run; the dialog's own close handling would call
    // reject() and so close() again.
    setResult(QDialog::Rejected);
    QWidget::closeEvent(Event);
}

void RunReportScript(const std::string& ScriptName, const TScriptEnvironment& Environment,
                     const TScriptWindowContext& Context) {
    TScriptEnvironment Run = Environment;
    // Works on a copy, so the caller's environment keeps its empty folder. The parts are joined
    // without a separator, so AppDir() has to end in one.
    if (Run.PictureFolder.empty()) Run.PictureFolder = Utf8ToCp1252(AppDir()) + "report/";
    TFormPScript Window(Context, std::move(Run));
    if (!Window.OpenScript(ScriptName)) {
        std::string Ignored;
        // OpenScript has already set the name and language, so this second load serves to fetch
        // the error text for the box. The window is not shown.
        if (auto Error = Window.Editor().Load(Ignored)) ShowErrorBox(*Error);
        return;
    }
    if (Context.ScriptBoxChecked) {
        if (Context.ShowModal) {
            // Window is a local, so the hook must not return before the window is closed.
            Context.ShowModal(Window);
        } else {
            Window.exec();
        }
    } else {
        // The freshly loaded memo is unmodified, so this runs the file directly, without writing
        // it or showing the window.
        Window.BtGoClick();
    }
}

void RunReportScript(const std::string& ScriptName, TDataSet& Measurement, TVDBTable& Values,
                     const TRecordDefinitions* Definitions, const TScriptWindowContext& Context) {
    // The environment points to this local, which lasts long enough because the call below returns
    // only after the run or the modal window has ended. The empty folder selects the default one.
    const TScriptTableData Data(Measurement, Values);
    RunReportScript(ScriptName, TScriptEnvironment{&Data, Definitions, ""}, Context);
}
