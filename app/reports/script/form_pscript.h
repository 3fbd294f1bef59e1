// The report-script window "Print Script": the editor of a script and the
// way every measurement report is run.
//
// RunReportScript opens the script the measurement's type names. With the
// measurement window's "Script" box ticked the window shows the script for
// editing and runs it on "Script starten"; otherwise it runs the script at
// once without showing itself. The logic sits in TScriptEditor
// (script_editor.h); this window is the thin layer over it.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "app/reports/print/print_producer.h"
#include "app/reports/script/script_editor.h"

class QFrame;
class QLabel;
class TDataSet;
class TVDBTable;
class QPlainTextEdit;
class QToolButton;
class TScriptHighlighter;

// What the window gets from the program.
struct TScriptWindowContext {
    // Where the report goes; the program's output window when null.
    TPrintProducer* Output = nullptr;
    // The interface language (DE, EN, IT or SP); "DE" when empty.
    std::function<std::string()> LangCode;
    // The language texts: applied when the window is made; Alt+F11 opens
    // the editor of the window's texts.
    std::function<void(QWidget* Window)> ApplyLanguage;
    std::function<void(QWidget* Window)> EditWindowTexts;
    // Per-user window placement, group "PScript".
    std::function<void(QWidget& Window, const QString& Group)> RestorePlacement;
    std::function<void(const QWidget& Window, const QString& Group)> SavePlacement;
    // The measurement window's "Script" box: edit before running.
    bool ScriptBoxChecked = false;
    // Shows the window modally; empty: exec(). Tests answer it themselves.
    std::function<void(QDialog& Window)> ShowModal;
};

class TFormPScript : public QDialog {
    Q_OBJECT
public:
    TFormPScript(const TScriptWindowContext& Context, TScriptEnvironment Environment,
                 QWidget* Parent = nullptr);
    ~TFormPScript() override;

    TScriptEditor& Editor() { return *Editor_; }
    std::string LangCode() const;

    // Takes the script Name: LabelFname shows it, the path follows from the
    // language. True when its file was read into the memo (then unchanged).
    bool OpenScript(const std::string& Name);

    // Saves a changed memo, then runs the script from its file.
    void BtGoClick();
    // Closes the window; closing in any way asks "Save script ?" for a
    // changed memo and saves on yes. A save that fails keeps it open.
    void BtExitClick();
    void BtHelpClick();
    void MemoSelMove();
    // Alt+F11: the editor of the window's texts. True when the key was used.
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers);

    QPlainTextEdit* Memo;
    QFrame* Panel1;
    QToolButton* BtExit;
    QToolButton* BtGo;
    QToolButton* BtHelp;
    QLabel* LabelFname;
    QLabel* LabelPos;

    void reject() override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    bool SaveMemo();
    // False when the memo was changed, the user wants it saved and the save
    // failed.
    bool AskToSave();

    TScriptWindowContext Context_;
    std::unique_ptr<TScriptEditor> Editor_;
    TScriptHighlighter* Highlighter_;
};

// Runs the report script Name for the measurement in Environment: shows the
// editor first when Context.ScriptBoxChecked, else runs at once; "File ...
// does not exist" when the script is not there. Messages go to the error
// box.
void RunReportScript(const std::string& ScriptName, const TScriptEnvironment& Environment,
                     const TScriptWindowContext& Context);
// The same for the measurement window's tables: the measurement dataset
// positioned on the measurement, the measured-value table on its (measurement
// ID, value number) index, and the record definitions it loaded (null: none).
void RunReportScript(const std::string& ScriptName, TDataSet& Measurement, TVDBTable& Values,
                     const TRecordDefinitions* Definitions, const TScriptWindowContext& Context);
