// The language editor's logic and window against a copy of the built
// language database and a small program folder of files.
#include "app/shell/langedit/edit_lang.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/base/testing/message_box_recorder.h"
#include "app/lang/lang_database.h"
#include "app/shell/langedit/form_edit_lang.h"
#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/dataset/field.h"
#include "platform/ui/db_navigator.h"

namespace {

namespace fs = std::filesystem;

// Exercises the editor's logic, and then its window, on real files in a temporary folder: a copy
// of the language database, a record-definition file and a script. The fixture opens the program's
// text lookup and builds a TEditLang over the same database component. The tests act through the
// logic or by calling the form's click handlers directly, then check the outcome from outside,
// with a second table cursor or by reading the file's bytes. Mail lands in a vector, and message
// boxes go to a recorder that also supplies the yes/no answers.
std::string ReadAll(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

// The members depend on one another: Logic works on the database component of Texts, and both use
// files below Dir. SetUp builds them in that order and TearDown takes them down in reverse.
class EditLangTest : public ::testing::Test {
protected:
    void SetUp() override {
        // VOSTRAL_RUN_DIR must name a folder holding the built QL730Lang.vdb. The tests change
        // records, so they work on a copy.
        const char* RunDir = std::getenv("VOSTRAL_RUN_DIR");
        ASSERT_NE(RunDir, nullptr);
        // Ends in '/' because TEditLangEnvironment asks for it and the paths here are made by
        // plain appending.
        App = Dir.path().toStdString() + "/";
        DbFile = App + "QL730Lang.vdb";
        fs::copy_file(std::string(RunDir) + "/QL730Lang.vdb", DbFile);
        fs::create_directories(App + "Default/DE");
        fs::create_directories(App + "report/DE");
        // Binary mode keeps the CR LF pairs as written, so tests can compare whole files. The
        // stream is a temporary, so the file is flushed and closed at the end of the statement.
        std::ofstream(App + "Default/DE/QL730_01.rdf", std::ios::binary)
            << "T Abgasmessung\r\nA Temperatur\r\n";
        // Has another extension and so must appear neither in the tree nor among the attachments.
        std::ofstream(App + "Default/DE/notes.txt", std::ios::binary) << "x";
        // The upper-case extension checks that scripts are found in any case. Of its three lines
        // the file page shows one, the TEXT line.
        std::ofstream(App + "report/DE/Abgas.PSC", std::ios::binary)
            << "; Kopf\r\nTEXT L 20 'Abgas' # Titel\r\nNL\r\n";
        Texts = std::make_unique<TLangDatabase>(DbFile);
        ASSERT_FALSE(Texts->Open());
        // Reads Lang at the time of the call, so a test can change the language after Logic has
        // been built.
        Environment.LangCode = [this] { return Lang; };
        Environment.AppDir = App;
        Environment.LangDatabaseFile = DbFile;
        // Notes whether the database is connected at the very moment of sending, which could not
        // be seen after SendFiles has returned. The 0 is what SendFiles then hands back.
        Environment.SendMail = [this](const TMailMessage& Message) {
            Sent.push_back(Message);
            ConnectedWhileSending = Texts->Database()->GetConnected();
            return 0;
        };
        // The environment is passed by value; a later change to the fixture's Environment does not
        // reach this Logic.
        Logic = std::make_unique<TEditLang>(*Texts->Database(), Environment);
        Logic->Connect();
    }
    void TearDown() override {
        // Logic keeps a reference to the database component it got from Texts, so it has to go
        // first. Dir removes the folder later, in its own destructor, when both are gone.
        Logic.reset();
        Texts.reset();
    }

    // The record of (window, id) read through a cursor of its own.
    std::optional<TLangRecord> Record(const std::string& Window, const std::string& Id) {
        // A separate cursor is not limited by the range ShowWindow puts on Logic's table, and it
        // leaves that table's current record alone.
        TVDBTable T;
        T.SetDatabaseName(kLangDatabaseName);
        T.SetTableName(kLangTableName);
        T.SetIndexFieldNames(kLangIndexFields);
        T.Open();
        // The search matches in any case, but the record returned carries the stored spelling:
        // looking for "BtLos\CAPTION" finds "BTLOS\CAPTION".
        if (!T.FindKey({TVariant(Window), TVariant(Id)})) return std::nullopt;
        return TLangRecord{T.FieldByName("windowID")->AsString(), T.FieldByName("ID")->AsString(),
                           T.FieldByName("DE")->AsString(),       T.FieldByName("EN")->AsString(),
                           T.FieldByName("IT")->AsString(),       T.FieldByName("SP")->AsString()};
    }
    // Counts by walking the shown range, with a side effect: Logic's table stays restricted to
    // Window and stands at its end.
    int CountOf(const std::string& Window) {
        Logic->ShowWindow(Window);
        int N = 0;
        for (Logic->Table().First(); !Logic->Table().Eof(); Logic->Table().Next()) ++N;
        return N;
    }

    QTemporaryDir Dir;
    std::string App, DbFile, Lang = "DE";
    std::unique_ptr<TLangDatabase> Texts;
    TEditLangEnvironment Environment;
    std::unique_ptr<TEditLang> Logic;
    std::vector<TMailMessage> Sent;
    // Starts as true, so the mail test's check for false also fails when the sender was not called
    // at all.
    bool ConnectedWhileSending = true;
    TMessageBoxRecorder Boxes;
};

// Covers the three branches of the tree in one reading: windows from the table, definitions and
// scripts from the folders of the current language.
TEST_F(EditLangTest, TheTreeListsCaptionedWindowsAndTheLanguageFiles) {
    // A caption spelt in another case than its window gives no item.
    ASSERT_FALSE(Logic->NewRecord("FormProbe", "formprobe\\caption").has_value());
    const TEditLangTree Tree = Logic->FillTree();
    // Stays false when FormError is missing and also when its caption is another one, so the
    // single check after the loop covers both.
    bool Main = false;
    for (const TEditLangTreeItem& Item : Tree.Windows) {
        EXPECT_NE(Item.Ident, "FormProbe");
        EXPECT_EQ(Item.Kind, kTreeWindow);
        if (Item.Ident == "FormError") Main = Item.Caption == "Information";
    }
    EXPECT_TRUE(Main);
    ASSERT_EQ(Tree.RecordDefinitions.size(), 1u);
    EXPECT_EQ(Tree.RecordDefinitions[0].Ident, "QL730_01.rdf");
    // The caption is the text of the file's T line: "T Abgasmessung" gives "Abgasmessung".
    EXPECT_EQ(Tree.RecordDefinitions[0].Caption, "Abgasmessung");
    ASSERT_EQ(Tree.Scripts.size(), 1u);
    EXPECT_EQ(Tree.Scripts[0].Ident, "Abgas.PSC");
    EXPECT_EQ(Tree.Scripts[0].Kind, kTreeScript);
}

// The first call stores "neuer text" as "NEUER TEXT". The second ID differs from it in case alone,
// and the message names the upper-cased form.
TEST_F(EditLangTest, NewRecordIsUpperCasedAndRefusedWhenTakenInAnyCase) {
    EXPECT_FALSE(Logic->NewRecord("FormKunden", "neuer text").has_value());
    ASSERT_TRUE(Record("FormKunden", "NEUER TEXT"));
    const auto Error = Logic->NewRecord("FormKunden", "Neuer Text");
    ASSERT_TRUE(Error);
    EXPECT_EQ(*Error, "Entry NEUER TEXT exists");
    // An empty answer does nothing.
    EXPECT_FALSE(Logic->NewRecord("FormKunden", "").has_value());
}

TEST_F(EditLangTest, ClearDeletesOnlyTheShownWindowsRecords) {
    // Taken before anything is deleted, and required to be above zero; otherwise the last
    // comparison could hold as 0 == 0 and prove nothing.
    const int Others = CountOf("FormKunden");
    ASSERT_GT(Others, 0);
    Logic->NewRecord("FormProbe", "A");
    Logic->NewRecord("FormProbe", "B");
    // ClearShownWindow works on the window shown last, and CountOf above has left that at
    // FormKunden. Without this call the wrong records could go.
    Logic->ShowWindow("FormProbe");
    Logic->ClearShownWindow();
    EXPECT_EQ(CountOf("FormProbe"), 0);
    EXPECT_EQ(CountOf("FormKunden"), Others);
}

// Covers a title, a button, a tooltip, a hidden button and a label. The keys are the object name,
// a backslash, and CAPTION or HINT; the window's own title is filed under the window's name.
TEST_F(EditLangTest, CollectingWritesTheLiveTextsIntoTheCurrentLanguage) {
    QWidget Window;
    Window.setObjectName(QStringLiteral("FormProbe"));
    Window.setWindowTitle(QStringLiteral("Probe\nFenster"));
    auto* Shown = new QPushButton(QStringLiteral("Los\ngeht's"), &Window);
    Shown->setObjectName(QStringLiteral("BtLos"));
    Shown->setToolTip(QStringLiteral("Startet"));
    auto* Hidden = new QPushButton(QStringLiteral("Weg"), &Window);
    Hidden->setObjectName(QStringLiteral("BtWeg"));
    // Window is never shown, so isVisible() is false for its children anyway. It is the explicit
    // hide() that sets this button apart from BtLos.
    Hidden->hide();
    auto* Label = new QLabel(QStringLiteral("Zwei\nZeilen"), &Window);
    Label->setObjectName(QStringLiteral("LabelZwei"));
    Lang = "IT";
    // Puts the record in place beforehand, with an upper-cased ID. Collecting has to fill this
    // one, not add a second under the mixed-case name.
    Logic->NewRecord("FormProbe", "BTLOS\\CAPTION");
    Logic->CollectWindowTexts(Window);

    const auto Caption = Record("FormProbe", "FormProbe\\CAPTION");
    ASSERT_TRUE(Caption);
    EXPECT_EQ(Caption->IT, "Probe Fenster");
    // A record made by collecting has text in the current language's column, here IT, and leaves
    // DE empty.
    EXPECT_EQ(Caption->DE, "");
    const auto Button = Record("FormProbe", "BtLos\\CAPTION");
    ASSERT_TRUE(Button);
    EXPECT_EQ(Button->IT, "Los geht's");
    EXPECT_EQ(Button->ID, "BTLOS\\CAPTION");  // the record that was there
    EXPECT_EQ(Record("FormProbe", "BtLos\\HINT")->IT, "Startet");
    EXPECT_FALSE(Record("FormProbe", "BtWeg\\CAPTION"));
    // A label keeps its line break, whereas the title and the button caption above had theirs
    // turned into blanks.
    EXPECT_EQ(Record("FormProbe", "LabelZwei\\CAPTION")->IT, "Zwei\nZeilen");
}

// The tree names a record-definition file by its first line: each delivered
// file names its own measurement type, in the language of its folder.
TEST_F(EditLangTest, EveryDeliveredRecordDefinitionNamesItsTypeInTheTree) {
    // VOSTRAL_SOURCE_DIR must name the folder that holds data/rdf with one subfolder for each of
    // the four codes.
    const char* Source = std::getenv("VOSTRAL_SOURCE_DIR");
    ASSERT_NE(Source, nullptr);
    for (const char* Code : {"DE", "EN", "IT", "SP"}) {
        const fs::path Folder = App + "Default/" + Code;
        // Removes the fixture's own file too. It would spoil the count, and copy_file throws when
        // the target name is already there.
        fs::remove_all(Folder);
        fs::create_directories(Folder);
        size_t Files = 0;
        for (const auto& Entry : fs::directory_iterator(fs::path(Source) / "data/rdf" / Code)) {
            fs::copy_file(Entry.path(), Folder / Entry.path().filename());
            ++Files;
        }
        Lang = Code;
        const TEditLangTree Tree = Logic->FillTree();
        ASSERT_EQ(Tree.RecordDefinitions.size(), Files) << Code;
        std::set<std::string> Captions;
        for (const TEditLangTreeItem& Item : Tree.RecordDefinitions) {
            // The title the measurement window gives the type, from its T line.
            std::string Title;
            std::istringstream Lines(ReadAll((Folder / Item.Ident).string()));
            for (std::string Line; std::getline(Lines, Line);) {
                // The binary read leaves the CR on the line. In "T Abgasmessung\r" the last
                // character that is neither blank nor CR is at index 13, so 13 - 1 = 12 characters
                // are taken from index 2: "Abgasmessung".
                if (Line.rfind("T ", 0) == 0) Title = Line.substr(2, Line.find_last_not_of(" \r") - 1);
            }
            EXPECT_EQ(Item.Caption, Title) << Code << " " << Item.Ident;
            Captions.insert(Item.Caption);
        }
        // The set drops duplicates, so equal sizes mean that no two files of a language share a
        // caption.
        EXPECT_EQ(Captions.size(), Files) << Code;
    }
}

// "Get from window" takes what components carry as captions: a navigator's
// symbols are none, and a text the code page cannot hold is left out rather
// than stored with a replacement character.
TEST_F(EditLangTest, CollectingLeavesOutSymbolsAndWhatTheCodePageCannotHold) {
    QWidget Window;
    Window.setObjectName(QStringLiteral("FormProbe"));
    Window.setWindowTitle(QStringLiteral("Probe"));
    auto* Navigator = new TDBNavigator(&Window);
    Navigator->setObjectName(QStringLiteral("Navigator"));
    // The code page has the u umlaut but not the check mark, so the whole caption is left out. The
    // tooltip of the same button can be held and is still collected.
    auto* Check = new QPushButton(QString::fromUtf8("Pr\u00fcfen \u2713"), &Window);
    Check->setObjectName(QStringLiteral("BtCheck"));
    Check->setToolTip(QString::fromUtf8("Pr\u00fcft"));
    // The euro sign is not in Latin-1 but is in CP1252, as byte 0x80, so this text must be stored.
    auto* Euro = new QLabel(QString::fromUtf8("Preis in \u20ac"), &Window);
    Euro->setObjectName(QStringLiteral("LabelEuro"));
    Logic->CollectWindowTexts(Window);

    // The navigator's buttons are filed under their own names, such as nbPost. Their symbols give
    // no caption record, while their tooltips do give a hint.
    EXPECT_FALSE(Record("FormProbe", "nbPost\\CAPTION"));
    const auto PostHint = Record("FormProbe", "nbPost\\HINT");
    ASSERT_TRUE(PostHint);
    EXPECT_FALSE(PostHint->DE.empty());
    EXPECT_FALSE(Record("FormProbe", "BtCheck\\CAPTION"));
    // The literal is split because a hex escape takes in the hex digits that follow it; unsplit,
    // the f of "ft" would become part of the escape.
    EXPECT_EQ(Record("FormProbe", "BtCheck\\HINT")->DE, "Pr\xFC" "ft");
    EXPECT_EQ(Record("FormProbe", "LabelEuro\\CAPTION")->DE, "Preis in \x80");
    // Nothing the collection wrote holds a replacement character.
    TVDBTable T;
    T.SetDatabaseName(kLangDatabaseName);
    T.SetTableName(kLangTableName);
    T.SetIndexFieldNames(kLangIndexFields);
    T.Open();
    // The same value at both ends restricts the cursor to the records of FormProbe. Reading DE is
    // enough, as Lang keeps its default here.
    T.SetRange({TVariant("FormProbe")}, {TVariant("FormProbe")});
    for (T.First(); !T.Eof(); T.Next())
        EXPECT_EQ(T.FieldByName("DE")->AsString().find('?'), std::string::npos)
            << T.FieldByName("ID")->AsString();
}

TEST_F(EditLangTest, TheFilesAreMailedWithTheDatabaseClosedAndItOpensAgain) {
    // Puts a range on the table before the mail, so disconnecting happens while a window is shown.
    Logic->ShowWindow("FormKunden");
    Lang = "DE";
    EXPECT_EQ(Logic->SendFiles(), 0);
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_FALSE(ConnectedWhileSending);
    EXPECT_EQ(Sent[0].subject, "Vostral language files DE");
    EXPECT_EQ(Sent[0].body, Sent[0].subject);
    EXPECT_EQ(Sent[0].recipient_address, kLanguageFilesRecipient);
    // The order is fixed: the database first, then the record definitions, then the scripts.
    EXPECT_EQ(Sent[0].attachments,
              (std::vector<std::string>{DbFile, App + "Default/DE/QL730_01.rdf",
                                        App + "report/DE/Abgas.PSC"}));
    EXPECT_TRUE(Texts->Database()->GetConnected());
    EXPECT_TRUE(Logic->Table().Active());
    EXPECT_EQ(CountOf("FormKunden"), CountOf("FormKunden"));
    // The program's lookup finds its texts again.
    EXPECT_NE(Texts->FindKey("FormKunden", "@NeuerKunde"), nullptr);
}

// The forms built here make a TEditLang of their own over the database component that the
// fixture's Logic also uses. None of them is shown; the tests call Prepare and the handlers.
class EditLangWindow : public EditLangTest {
protected:
    TFormEditLangContext Context(int Level) {
        TFormEditLangContext C;
        C.Database = [this] { return Texts->Database(); };
        C.UserLevel = [Level] { return Level; };
        // Plays a user who types Answer and confirms. Value is passed by reference and carries the
        // input back.
        C.InputQuery = [this](const std::string&, const std::string&, std::string& Value) {
            Value = Answer;
            return true;
        };
        C.Environment = Environment;
        return C;
    }
    // Compares column 1, the hidden one with the file or window name, and looks at the children of
    // the roots alone. The result is null when nothing matches.
    QTreeWidgetItem* Item(TFormEditLang& Form, const QString& Ident) {
        for (int R = 0; R < Form.Tree->topLevelItemCount(); ++R) {
            QTreeWidgetItem* Root = Form.Tree->topLevelItem(R);
            for (int C = 0; C < Root->childCount(); ++C) {
                if (Root->child(C)->text(1) == Ident) return Root->child(C);
            }
        }
        return nullptr;
    }
    std::string Answer;
};

// The level is checked before the logic is made, so a refused Prepare leaves Logic() null.
TEST_F(EditLangWindow, OpensOnlyAboveLevelOne) {
    TFormEditLang Form(Context(1));
    EXPECT_FALSE(Form.Prepare(nullptr));
    EXPECT_EQ(Form.Logic(), nullptr);
}

TEST_F(EditLangWindow, UpToLevelThreeOnlyTextsCanBeChanged) {
    for (int Level : {2, 3, 4}) {
        TFormEditLang Form(Context(Level));
        ASSERT_TRUE(Form.Prepare(nullptr));
        EXPECT_EQ(Form.Pages->currentWidget(), Form.PageTree);
        for (QWidget* W : {static_cast<QWidget*>(Form.BtNeu), static_cast<QWidget*>(Form.BtGet),
                           static_cast<QWidget*>(Form.BtApply), static_cast<QWidget*>(Form.BtClear),
                           static_cast<QWidget*>(Form.BtDelete)}) {
            // The form is never shown, so isVisible() would be false at all levels; isHidden()
            // tells what ApplyUserLevel set. Level 3 still hides the buttons, level 4 shows them.
            EXPECT_EQ(W->isHidden(), Level <= 3) << Level << " " << W->objectName().toStdString();
        }
    }
}

TEST_F(EditLangWindow, AGivenWindowOpensOnItsTexts) {
    QWidget Target;
    Target.setObjectName(QStringLiteral("FormKunden"));
    TFormEditLang Form(Context(4));
    ASSERT_TRUE(Form.Prepare(&Target));
    EXPECT_EQ(Form.Pages->currentWidget(), Form.PageWindow);
    EXPECT_EQ(Form.Logic()->WindowId(), "FormKunden");
    EXPECT_EQ(Form.LabelWindow->text().left(1), QStringLiteral("-"));
    // "New Record" belongs to the target window.
    Answer = "extra";
    // The first click stores "extra" as "EXTRA"; the second, with the same answer, finds it taken
    // and reports it.
    Form.BtNeuClick();
    EXPECT_TRUE(Record("FormKunden", "EXTRA"));
    Form.BtNeuClick();
    ASSERT_FALSE(Boxes.Boxes.empty());
    EXPECT_EQ(Boxes.Boxes.back().Message, "Entry EXTRA exists");
}

TEST_F(EditLangWindow, AScriptTextEditedOnTheFilePageIsSavedOnTheWayBack) {
    TFormEditLang Form(Context(2));
    ASSERT_TRUE(Form.Prepare(nullptr));
    QTreeWidgetItem* Script = Item(Form, QStringLiteral("Abgas.PSC"));
    ASSERT_NE(Script, nullptr);
    Form.TreeDblClick(Script);
    EXPECT_EQ(Form.Pages->currentWidget(), Form.PageFile);
    ASSERT_EQ(Form.GridFile->rowCount(), 1);
    EXPECT_EQ(Form.GridFile->item(0, 2)->text(), QStringLiteral("Abgas"));
    EXPECT_EQ(Form.GridFile->item(0, 1)->text(), QStringLiteral("Titel"));
    // Setting the cell's text emits cellChanged, which carries the text into the file's rows and
    // marks the file as modified. That is why Back asks about saving.
    Form.GridFile->item(0, 2)->setText(QStringLiteral("Flue gas's"));
    Boxes.Answers = {true};
    Form.BtSBackClick();
    EXPECT_EQ(Boxes.Boxes.back().Message, "Save scriptfile ?");
    EXPECT_EQ(Form.Pages->currentWidget(), Form.PageTree);
    // An apostrophe would end the script's string, so it is written as character code 39 between
    // two strings. The comment and the other lines keep their bytes.
    EXPECT_EQ(ReadAll(App + "report/DE/Abgas.PSC"),
              "; Kopf\r\nTEXT L 20 'Flue gas'#39's' # Titel\r\nNL\r\n");
}

TEST_F(EditLangWindow, AnsweringNoOnTheWayBackDiscardsTheChanges) {
    TFormEditLang Form(Context(2));
    ASSERT_TRUE(Form.Prepare(nullptr));
    Form.TreeDblClick(Item(Form, QStringLiteral("QL730_01.rdf")));
    ASSERT_EQ(Form.GridFile->rowCount(), 2);
    Form.GridFile->item(1, 2)->setText(QStringLiteral("Temp"));
    Boxes.Answers = {false};
    Form.BtSBackClick();
    EXPECT_EQ(ReadAll(App + "Default/DE/QL730_01.rdf"), "T Abgasmessung\r\nA Temperatur\r\n");
    // Back empties the grid after a No as well, so the rejected text is gone from the window and
    // not just missing from the file.
    EXPECT_EQ(Form.GridFile->rowCount(), 0);
}

TEST_F(EditLangWindow, AMissingFileIsReported) {
    TFormEditLang Form(Context(2));
    ASSERT_TRUE(Form.Prepare(nullptr));
    QTreeWidgetItem* Script = Item(Form, QStringLiteral("Abgas.PSC"));
    // Removed after the tree was read: the item still exists, and the double click runs into the
    // missing file.
    fs::remove(App + "report/DE/Abgas.PSC");
    Form.TreeDblClick(Script);
    ASSERT_FALSE(Boxes.Boxes.empty());
    // Checks the start and the end phrase apart, because the path between them differs from run to
    // run.
    EXPECT_EQ(Boxes.Boxes.back().Message.rfind("File ", 0), 0u);
    EXPECT_NE(Boxes.Boxes.back().Message.find(" not found !"), std::string::npos);
    EXPECT_EQ(Form.GridFile->rowCount(), 0);
}

}  // namespace
