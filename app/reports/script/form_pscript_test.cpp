// The script window: running at once or after editing, saving before a run,
// asking on close, the caret field, help, Alt+F11, and refused scripts.
#include "app/reports/script/form_pscript.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <fstream>
#include <sstream>

#include "app/base/helpers/shell_open.h"
#include "app/base/testing/message_box_recorder.h"
#include "platform/paths/paths.h"

namespace {

// Runs the script window against a temporary program folder and checks what reaches the output,
// the message boxes and the script file. SetUp points the program folder at Dir_ and fills
// Context_ with a recording output and the language EN, so scripts are looked up in report/EN. A
// test writes a script, then either calls Run, which goes through RunReportScript, or builds a
// TFormPScript itself and works its controls. Changes to Context_ must come before either step.
// Output_.clear_count and finish_count tell a report that never started from one that stopped
// halfway.
class FormPScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir_.isValid());
        Root_ = Dir_.path().toStdString() + "/";
        // ScriptFilePath and HelpPath build on AppDir(), so this must come before a test opens a
        // script or the help.
        SetAppDir(Root_);
        ASSERT_TRUE(QDir().mkpath(Dir_.path() + "/report/EN"));
        Data_.Id = 1;
        Data_.Fields = {{"Name", "Meier"}};
        Context_.Output = &Output_;
        Context_.LangCode = [] { return std::string("EN"); };
    }
    // TearDown runs before the fixture's members are destroyed, so the program folder is reset
    // before Dir_ removes the temporary one.
    void TearDown() override { SetAppDir(""); }

    std::string ScriptFile(const std::string& Name = "test.psc") const {
        return Root_ + "report/EN/" + Name;
    }
    void WriteScript(const std::string& Text, const std::string& Name = "test.psc") const {
        // Binary mode keeps the line ends as the test spells them. The unnamed stream closes at
        // the end of the statement, so the file is complete before the window reads it.
        std::ofstream(ScriptFile(Name), std::ios::binary) << Text;
    }
    std::string ReadScript(const std::string& Name = "test.psc") const {
        std::ifstream In(ScriptFile(Name), std::ios::binary);
        std::stringstream Text;
        Text << In.rdbuf();
        return Text.str();
    }
    void Run(const std::string& Name = "test.psc") {
        RunReportScript(Name, {&Data_, nullptr, "/pictures/"}, Context_);
    }

    QTemporaryDir Dir_;
    std::string Root_;
    TScriptMemoryData Data_;
    TRecordingPrintProducer Output_;
    TScriptWindowContext Context_;
    TMessageBoxRecorder Boxes_;
};

TEST_F(FormPScriptTest, DesignTextsAndControls) {
    TFormPScript Window(Context_, {});
    EXPECT_EQ(Window.objectName(), "FormPScript");
    EXPECT_EQ(Window.windowTitle(), "Print Script");
    EXPECT_EQ(Window.Panel1->height(), 38);
    EXPECT_EQ(Window.BtExit->toolTip(), QString::fromUtf8("Fenster schließen"));
    EXPECT_EQ(Window.BtGo->toolTip(), "Script starten");
    EXPECT_EQ(Window.BtHelp->toolTip(), QString::fromUtf8("Hilfe für Scripts öffnen"));
    EXPECT_EQ(Window.LabelPos->text(), "-");
    EXPECT_TRUE(Window.LabelFname->font().bold());
    EXPECT_EQ(Window.Memo->font().family(), "Courier New");
    EXPECT_EQ(Window.Memo->font().pointSize(), 10);
    EXPECT_EQ(Window.palette().color(QPalette::Window), QColor(0xD1, 0xD1, 0xD1));
}

TEST_F(FormPScriptTest, RunsAtOnceWithoutTheScriptBox) {
    WriteScript("TEXT L 20 'Kunde'\r\nM1.5 L 40\r\n");
    Run();
    EXPECT_TRUE(Boxes_.Boxes.empty());
    // The title is the script's name. TEXT L 20 'Kunde' arrives as TL020Kunde, and M1.5 L 40
    // prints the Name field from SetUp as TL040Meier.
    EXPECT_EQ(Output_.lines, (std::vector<std::string>{"TItest.psc", "ML020", "Lw002",
                                                       "TL020Kunde", "TL040Meier"}));
    EXPECT_EQ(Output_.finish_count, 1);
}

TEST_F(FormPScriptTest, AMissingScriptRunsNothing) {
    Run("none.psc");
    ASSERT_EQ(Boxes_.Boxes.size(), 1u);
    EXPECT_EQ(Boxes_.Boxes[0].Message, "File " + ScriptFile("none.psc") + " does not exist");
    // The read fails before an interpreter is made, so the output is not even cleared.
    EXPECT_EQ(Output_.clear_count, 0);
}

TEST_F(FormPScriptTest, TheScriptIsFoundWhateverTheCaseOfItsName) {
    WriteScript("NL\r\n", "Abgas.PSC");
    // The name differs in case from the file on disk; on a case-sensitive file system the path
    // only fits because ScriptFilePath passes it through ResolvePath.
    Run("abgas.psc");
    EXPECT_TRUE(Boxes_.Boxes.empty());
    EXPECT_EQ(Output_.finish_count, 1);
}

TEST_F(FormPScriptTest, AScriptNameWithAFolderIsRefused) {
    WriteScript("NL\r\n");
    // This path leads back to the script just written, so the refusal comes from the slash in the
    // name and not from a missing file.
    Run("../EN/test.psc");
    ASSERT_EQ(Boxes_.Boxes.size(), 1u);
    EXPECT_EQ(Boxes_.Boxes[0].Message,
              "Script name ../EN/test.psc is not a file name of the report folder");
    EXPECT_EQ(Output_.clear_count, 0);
}

TEST_F(FormPScriptTest, AFailedCheckShowsItsLineAndColumnAndDoesNotFinish) {
    WriteScript("NL\r\nTEXT L 0 'x'\r\nNL\r\n");
    Run();
    ASSERT_EQ(Boxes_.Boxes.size(), 1u);
    EXPECT_EQ(Boxes_.Boxes[0].Kind, TMessageBoxKind::Error);
    // In the second line the 0 stands in column 8 and a blank in 9, so column 10 is the opening
    // quote: the position reported is the one after the rejected number.
    EXPECT_EQ(Boxes_.Boxes[0].Message, "Line 2, Col 10\rError: Length 1..200 required");
    EXPECT_EQ(Output_.lines.back(), "NL");
    // The run had already started printing when the check failed; a report broken off this way is
    // never finished.
    EXPECT_EQ(Output_.finish_count, 0);
}

TEST_F(FormPScriptTest, WithTheScriptBoxTheEditorShowsTheScriptAndSavesBeforeARun) {
    WriteScript("TEXT L 20 'alt'\r\nNL\r\n");
    Context_.ScriptBoxChecked = true;
    int Shown = 0;
    // Takes the place of exec(), so the whole editing session happens inside Run and no event loop
    // is needed.
    Context_.ShowModal = [&](QDialog& Dialog) {
        ++Shown;
        auto& Window = static_cast<TFormPScript&>(Dialog);
        EXPECT_EQ(Window.LabelFname->text(), "test.psc");
        EXPECT_EQ(Window.Memo->toPlainText(), "TEXT L 20 'alt'\nNL\n");
        EXPECT_FALSE(Window.Memo->document()->isModified());
        EXPECT_EQ(Output_.clear_count, 0);  // nothing runs before the button

        QTextCursor Caret(Window.Memo->document()->firstBlock());
        // The selection leaves out the line end, so the new text replaces only the first line. The
        // edit also marks the document as modified, which is what makes the button save.
        Caret.select(QTextCursor::LineUnderCursor);
        Caret.insertText("TEXT L 20 'neu'");
        Window.BtGo->click();
        EXPECT_FALSE(Window.Memo->document()->isModified());
    };
    Run();
    EXPECT_EQ(Shown, 1);
    // The memo holds bare LF line ends; Save turns each into CR LF again, so the untouched second
    // line comes back byte for byte.
    EXPECT_EQ(ReadScript(), "TEXT L 20 'neu'\r\nNL\r\n");
    // A run reads the script from the file, so TL020neu shows that the save came first. The list
    // holds one run only: closing the editor does not start another.
    EXPECT_EQ(Output_.lines, (std::vector<std::string>{"TItest.psc", "ML020", "Lw002",
                                                       "TL020neu", "NL"}));
    EXPECT_TRUE(Boxes_.Boxes.empty());
}

TEST_F(FormPScriptTest, TheModalEditorEndsWhenItsExitButtonIsPressed) {
    WriteScript("NL\r\n");
    Context_.ScriptBoxChecked = true;
    bool Pressed = false;
    // ShowModal is empty here, so Run blocks in exec(). The timer is set beforehand and fires
    // inside that event loop; without the click Run would not return.
    QTimer::singleShot(0, [&] {
        for (QWidget* Window : QApplication::topLevelWidgets()) {
            // The cast below relies on this object name, and the visibility test picks the window
            // that is being shown.
            if (Window->objectName() == "FormPScript" && Window->isVisible()) {
                static_cast<TFormPScript*>(Window)->BtExit->click();
                Pressed = true;
            }
        }
    });
    Run();
    EXPECT_TRUE(Pressed);
    EXPECT_EQ(Output_.clear_count, 0);
    EXPECT_TRUE(Boxes_.Boxes.empty());
}

TEST_F(FormPScriptTest, ClosingAfterAChangeAsksAndSavesOnYes) {
    WriteScript("NL\r\n");
    for (bool Answer : {false, true}) {
        TFormPScript Window(Context_, {&Data_, nullptr, ""});
        ASSERT_TRUE(Window.OpenScript("test.psc"));
        Window.Memo->moveCursor(QTextCursor::End);
        Window.Memo->insertPlainText("TEXT L 5 'x'");
        Boxes_.Answers = {Answer};
        Window.BtExitClick();
        // The boxes of both passes pile up in the recorder, so the latest one is checked.
        ASSERT_FALSE(Boxes_.Boxes.empty());
        EXPECT_EQ(Boxes_.Boxes.back().Kind, TMessageBoxKind::Question);
        EXPECT_EQ(Boxes_.Boxes.back().Message, "Save script ?");
        // The caret stood on the empty line after NL, so the typed text follows the CR LF and the
        // saved file ends without a line end.
        EXPECT_EQ(ReadScript(), Answer ? "NL\r\nTEXT L 5 'x'" : "NL\r\n");
        // The pass that answers yes has changed the file; each pass must start from the same
        // script.
        WriteScript("NL\r\n");
    }
    Boxes_.Boxes.clear();
    TFormPScript Unchanged(Context_, {&Data_, nullptr, ""});
    ASSERT_TRUE(Unchanged.OpenScript("test.psc"));
    Unchanged.BtExitClick();
    EXPECT_TRUE(Boxes_.Boxes.empty());
}

TEST_F(FormPScriptTest, EscapeAndTheWindowsCloseAskToo) {
    WriteScript("NL\r\n");
    for (const bool ByEscape : {true, false}) {
        TFormPScript Window(Context_, {&Data_, nullptr, ""});
        ASSERT_TRUE(Window.OpenScript("test.psc"));
        // The window has to be visible first, or the check at the end of the pass would prove
        // nothing.
        Window.show();
        Window.Memo->moveCursor(QTextCursor::End);
        Window.Memo->insertPlainText("NL");
        Boxes_.Boxes.clear();
        Boxes_.Answers = {true};
        if (ByEscape) {
            // QDialog turns Escape into reject(), while close() arrives through closeEvent; the
            // window overrides both.
            QKeyEvent Escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&Window, &Escape);
        } else {
            Window.close();
        }
        // Exactly one box: however the two overrides work together, a single close must not ask
        // twice.
        ASSERT_EQ(Boxes_.Boxes.size(), 1u) << ByEscape;
        EXPECT_EQ(Boxes_.Boxes[0].Message, "Save script ?");
        EXPECT_EQ(ReadScript(), "NL\r\nNL");
        EXPECT_FALSE(Window.isVisible());
        WriteScript("NL\r\n");
    }
}

TEST_F(FormPScriptTest, AFailedSaveOnClosingKeepsTheWindowOpen) {
    WriteScript("NL\r\n");
    TFormPScript Window(Context_, {&Data_, nullptr, ""});
    ASSERT_TRUE(Window.OpenScript("test.psc"));
    Window.show();
    Window.Memo->insertPlainText("TEXT L 5 'x'");
    ASSERT_TRUE(QFile::remove(QString::fromStdString(ScriptFile())));
    // A folder now bears the script's name. The temporary file can still be written, but the
    // rename onto a folder fails.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(ScriptFile() + "/kept")));
    Boxes_.Answers = {true};
    Window.BtExitClick();
    EXPECT_TRUE(Window.isVisible());
    // The text stays marked as changed, so the next attempt to close can offer to save it again.
    EXPECT_TRUE(Window.Memo->document()->isModified());
    // The first box is the question, the second reports the failed save.
    ASSERT_EQ(Boxes_.Boxes.size(), 2u);
    EXPECT_EQ(Boxes_.Boxes[1].Kind, TMessageBoxKind::Error);
}

TEST_F(FormPScriptTest, ACaretMoveShowsLineAndColumn) {
    WriteScript("NL\r\nTEXT L 5 'x'\r\n");
    TFormPScript Window(Context_, {});
    ASSERT_TRUE(Window.OpenScript("test.psc"));
    QTextCursor Caret(Window.Memo->document()->findBlockByNumber(1));
    // Block 1 is the second line and four steps right is column 4, both counted from 0; CaretText
    // adds one to each and gives 2/5.
    Caret.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 4);
    Window.Memo->setTextCursor(Caret);
    EXPECT_EQ(Window.LabelPos->text(), "2/5");
}

TEST_F(FormPScriptTest, HelpOpensTheScriptManualOfTheLanguage) {
    std::vector<std::string> Opened;
    const TShellOpener Previous = SetShellOpener([&](const std::string& Url) {
        Opened.push_back(Url);
        return true;
    });
    ASSERT_TRUE(QDir().mkpath(Dir_.path() + "/Help/EN"));
    std::ofstream(Root_ + "Help/EN/VostralScript.pdf") << "%PDF";
    TFormPScript Window(Context_, {});
    Window.BtHelp->click();
    // Restored before the first ASSERT after the click: a failed ASSERT leaves the test at once,
    // and the opener would keep a reference to the local Opened.
    SetShellOpener(Previous);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_NE(Opened[0].find("Help/EN/VostralScript.pdf"), std::string::npos) << Opened[0];
    EXPECT_TRUE(Boxes_.Boxes.empty());
}

TEST_F(FormPScriptTest, AltF11OpensTheEditorOfTheWindowsTexts) {
    QWidget* Edited = nullptr;
    QWidget* Applied = nullptr;
    // Both hooks must be set before the window is made, because it keeps its own Context_ and
    // applies the language while it is constructed.
    Context_.EditWindowTexts = [&](QWidget* Window) { Edited = Window; };
    Context_.ApplyLanguage = [&](QWidget* Window) { Applied = Window; };
    TFormPScript Window(Context_, {});
    EXPECT_EQ(Applied, &Window);
    QKeyEvent Plain(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
    QCoreApplication::sendEvent(&Window, &Plain);
    EXPECT_EQ(Edited, nullptr);
    // The modifiers must be Alt alone; a further Shift makes it a different key.
    QKeyEvent WithShift(QEvent::KeyPress, Qt::Key_F11, Qt::AltModifier | Qt::ShiftModifier);
    QCoreApplication::sendEvent(&Window, &WithShift);
    EXPECT_EQ(Edited, nullptr);
    QKeyEvent AltF11(QEvent::KeyPress, Qt::Key_F11, Qt::AltModifier);
    QCoreApplication::sendEvent(&Window, &AltF11);
    EXPECT_EQ(Edited, &Window);
    // The window sees the keys typed into the memo first.
    Edited = nullptr;
    QKeyEvent InMemo(QEvent::KeyPress, Qt::Key_F11, Qt::AltModifier);
    QCoreApplication::sendEvent(Window.Memo, &InMemo);
    EXPECT_EQ(Edited, &Window);
}

TEST_F(FormPScriptTest, AFailedSaveLeavesNothingBehindAndRunsNothing) {
    WriteScript("NL\r\n");
    TFormPScript Window(Context_, {&Data_, nullptr, ""});
    ASSERT_TRUE(Window.OpenScript("test.psc"));
    // The change makes the button save before it runs, and that save is what fails here.
    Window.Memo->appendPlainText("TEXT L 5 'x'");
    // Something that no file can replace now stands where the script was.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(ScriptFile())));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(ScriptFile() + "/kept")));
    Window.BtGoClick();
    ASSERT_EQ(Boxes_.Boxes.size(), 1u);
    // rfind with position 0 tests only the beginning, because the system's own error text follows.
    EXPECT_EQ(Boxes_.Boxes[0].Message.rfind("File " + ScriptFile() + " cannot be saved", 0), 0u)
        << Boxes_.Boxes[0].Message;
    // The temporary file is created in this same folder, so an empty file list shows that it was
    // removed after the failure.
    EXPECT_EQ(QDir(QString::fromStdString(Root_ + "report/EN")).entryList(QDir::Files).size(), 0);
    EXPECT_TRUE(QDir(QString::fromStdString(ScriptFile() + "/kept")).exists());
    EXPECT_EQ(Output_.clear_count, 0);
    EXPECT_TRUE(Window.Memo->document()->isModified());
}

}  // namespace
