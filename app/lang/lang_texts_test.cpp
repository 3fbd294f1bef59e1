// Looking up texts with their fallback, and applying them to a window.
#include "app/lang/lang_texts.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "app/base/dialogs/file_filter.h"
#include "app/lang/window_texts.h"

namespace {

// Checks how a text is chosen for a language and how a window's components receive it. The lookup
// tests put records into a shared table, set code_ and compare the string that comes back. The
// window tests add their records first, build a FixtureWindow, apply the language and read the
// widgets again. The tests for grid keys and file filters need neither table nor language and
// stand alone.
class LangTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        table_ = std::make_shared<TLangTable>();
        // The table is shared, not handed over: records a test adds later through table_ are seen
        // by texts_.
        texts_.SetStore(table_);
        // The code is read from the fixture when the callback runs, so assigning code_ is enough
        // to switch the language.
        texts_.LangCode = [this] { return code_; };
    }
    void Add(const char* Window, const char* Id, const char* De, const char* En, const char* It,
             const char* Sp) {
        // ASSERT leaves only this helper when the table refuses a record; the test goes on with
        // the failure noted.
        ASSERT_TRUE(table_->Add({Window, Id, De, En, It, Sp}));
    }

    std::shared_ptr<TLangTable> table_;
    TLanguageTexts texts_;
    std::string code_ = "DE";
};

// The language's own column comes first, then English, then German: Spanish with SP "" and EN " "
// ends at "Ja". German starts with its own column and turns to English when that is blank, so DE "
// " gives "Yes".
TEST_F(LangTextsTest, CurrentTextFallsBackToEnglishThenGerman) {
    const struct {
        const char* lang;
        TLangRecord record;
        const char* shown;
    } Cases[] = {
        {"IT", {"W", "K", "Ja", "Yes", "S\xEC", "S\xED"}, "S\xEC"},
        {"IT", {"W", "K", "Ja", "Yes", "", "S\xED"}, "Yes"},
        {"SP", {"W", "K", "Ja", "Yes", "S\xEC", "   "}, "Yes"},  // blanks count as empty
        {"SP", {"W", "K", "Ja", " ", "S\xEC", ""}, "Ja"},
        {"EN", {"W", "K", "", "", "S\xEC", ""}, ""},  // German as it is, even empty
        {"DE", {"W", "K", " ", "Yes", "", ""}, "Yes"},
        {"", {"W", "K", "Ja", "Yes", "", ""}, "Ja"},     // no language yet: German
        {"XX", {"W", "K", "Ja", "Yes", "", ""}, "Yes"},  // no such column
    };
    for (const auto& C : Cases) {
        code_ = C.lang;
        EXPECT_EQ(texts_.CurrentText(C.record), C.shown) << C.lang << " " << C.record.DE;
    }
}

// One record serves these lookups: its Spanish text is returned as it is, its empty Italian one
// yields "Fuels". A key that is not found gives an empty string, which a caller cannot tell from a
// record whose texts are blank.
TEST_F(LangTextsTest, GetLangTextFindsKeysWithoutRegardToCaseAndFallsBack) {
    Add("FormBrennstoffe", "@Brennstoffe", "Brennstoffe", "Fuels", "", "Combustibles");
    code_ = "SP";
    EXPECT_EQ(texts_.GetLangText("FormBrennstoffe", "@Brennstoffe"), "Combustibles");
    EXPECT_EQ(texts_.GetLangText("formbrennstoffe", "@BRENNSTOFFE"), "Combustibles");
    // A message missing in one language shows in English, not as an empty box.
    code_ = "IT";
    EXPECT_EQ(texts_.GetLangText("FormBrennstoffe", "@Brennstoffe"), "Fuels");
    // Another window's key, or a key nobody wrote, finds nothing.
    EXPECT_EQ(texts_.GetLangText("FormMain", "@Brennstoffe"), "");
    EXPECT_EQ(texts_.GetLangText("FormBrennstoffe", "@Ohne"), "");
    // The overload for windows takes the object name as the window half of the key, so a bare
    // QWidget with the right name is enough.
    QWidget Window;
    Window.setObjectName("FormBrennstoffe");
    EXPECT_EQ(texts_.GetLangText(&Window, "@Brennstoffe"), "Fuels");
    EXPECT_EQ(texts_.GetLangText(static_cast<const QWidget*>(nullptr), "@Brennstoffe"), "");
    // Without SetStore there is no table to ask, and the lookup must still return an empty string.
    TLanguageTexts NoStore;
    EXPECT_EQ(NoStore.GetLangText("FormBrennstoffe", "@Brennstoffe"), "");
}

// The number is padded to two digits, not prefixed with a zero: column 1 gives "01", column 10
// gives "10". Records must spell their keys the same way or the title is not found.
TEST(WindowTexts, GridTitleKeysNumberColumnsWithTwoDigits) {
    EXPECT_EQ(GridTitleKey("dbGridMessung", 1), "dbGridMessung01\\TITLE");
    EXPECT_EQ(GridTitleKey("dbGridMessung", 10), "dbGridMessung10\\TITLE");
}

// A window with one component of every kind the texts reach, a few that they
// do not, a window of its own inside it and a work window in its frame.
struct FixtureWindow {
    // Declared first because the initialisers below take its address as parent, and members are
    // initialised in order of declaration. As parent it also deletes those widgets, so the raw
    // pointers need no cleanup.
    QMainWindow window;
    QPushButton* button = new QPushButton("Beenden", &window);
    QCheckBox* check = new QCheckBox("Script", &window);
    QGroupBox* group = new QGroupBox("Tools", &window);
    QLabel* label = new QLabel("Datum", group);
    QLabel* unnamed = new QLabel("ohne Namen", group);
    QTabWidget* tabs = new QTabWidget(&window);
    // Has no parent until addTab takes it into the tab widget, which owns it from then on.
    QWidget* page = new QWidget;
    // Eleven columns, so that the index reaches 10, the first that fills both digits of a title
    // key.
    QTableWidget* grid = new QTableWidget(0, 11, &window);
    TFileFilter* filter = new TFileFilter("opendialogb", "Tabellen (*.ftb)|*.ftb", &window);
    QFileDialog* save = new QFileDialog(&window);
    QMenu* menu = nullptr;
    QAction* item = nullptr;
    QAction* separator = nullptr;
    QDialog* dialog = new QDialog(&window);
    QPushButton* dialogButton = new QPushButton("Beenden", dialog);
    QMdiArea* area = new QMdiArea(&window);
    QPushButton* childButton = new QPushButton("Beenden");

    // The object names set here are one half of the keys in the tests' records; renaming a
    // component cuts it off from its record.
    FixtureWindow() {
        window.setObjectName("FormTest");
        window.setWindowTitle("Test");
        button->setObjectName("BtExit");
        button->setToolTip("Fenster schliessen");
        check->setObjectName("CbScript");
        group->setObjectName("GBTools");
        label->setObjectName("LbDatum");
        page->setObjectName("TabSheet1");
        tabs->addTab(page, "Seite 1");
        grid->setObjectName("dbGridMessung");
        // Each column needs an item: horizontalHeaderItem returns null where none was set, and the
        // tests dereference it.
        for (int I = 0; I < 11; ++I) grid->setHorizontalHeaderItem(I, new QTableWidgetItem("x"));
        save->setObjectName("savedialog");
        save->setNameFilters({"Tabellen (*.ftb)"});
        menu = window.menuBar()->addMenu("&Datei");
        menu->setObjectName("Mnfile");
        item = menu->addAction("Laden");
        item->setObjectName("MnLoad");
        separator = menu->addSeparator();
        // Named so that a record can address it; it must then be passed over for being a
        // separator, not for lacking a name.
        separator->setObjectName("N1");
        dialog->setObjectName("FormDialog");
        // The same name as the main window's button. If the walk entered the dialog, the record
        // for BtExit would change this text too.
        dialogButton->setObjectName("BtExit");
        QWidget* Child = new QWidget;
        Child->setObjectName("FormChild");
        childButton->setParent(Child);
        childButton->setObjectName("BtExit");
        area->addSubWindow(Child);
        button->hide();
    }
};

TEST_F(LangTextsTest, AWindowWithoutRecordsKeepsItsDesignTexts) {
    // The ID is this window's caption key, but it is filed under another window's name; both
    // halves of the key must match.
    Add("FormOther", "FormTest\\CAPTION", "Anders", "Other", "Altro", "Otro");
    FixtureWindow F;
    // The design texts are German, so a text applied by mistake shows up in English, here as
    // "Other".
    code_ = "EN";
    texts_.ApplyLanguage(&F.window);
    texts_.ApplyLanguage(nullptr);
    EXPECT_EQ(F.window.windowTitle(), "Test");
    EXPECT_EQ(F.button->text(), "Beenden");
    EXPECT_EQ(F.button->toolTip(), "Fenster schliessen");
    EXPECT_EQ(F.menu->title(), "&Datei");
}

TEST_F(LangTextsTest, ApplyingSetsEveryKindOfComponentThatHasARecord) {
    Add("FormTest", "FormTest\\CAPTION", "Test", "Trial", "Prova", "Prueba");
    Add("FormTest", "btexit\\caption", "Beenden", "Exit", "Esci", "Salir");  // any case
    Add("FormTest", "BtExit\\HINT", "", "", "", "");  // all blank: the hint becomes empty
    Add("FormTest", "CbScript\\CAPTION", "Script", "Script", "Script", "Guion");
    Add("FormTest", "GBTools\\CAPTION", "Tools", "Tools", "Strumenti", "Herramientas");
    Add("FormTest", "LbDatum\\CAPTION", "Datum", "Date", "Data", "Fecha");
    Add("FormTest", "TabSheet1\\CAPTION", "Seite 1", "Page 1", "Pagina 1", "");
    Add("FormTest", "dbGridMessung01\\TITLE", "Zeit", "Time", "Ora", "Hora");
    Add("FormTest", "dbGridMessung10\\TITLE", "Wert", "Value", "Valore", "Valor");
    Add("FormTest", "opendialogb\\FILTER", "Tabellen (*.ftb)|*.ftb", "Tables (*.ftb)|*.ftb",
        "Tabelle (*.ftb)|*.ftb", "Tablas|*.ftb");
    Add("FormTest", "savedialog\\FILTER", "Tabellen (*.ftb)|*.ftb", "", "", "Tablas|*.ftb");
    Add("FormTest", "Mnfile\\CAPTION", "&Datei", "&File", "&File", "&Archivo");
    Add("FormTest", "MnLoad\\CAPTION", "Laden", "Load", "Carica", "Cargar");
    Add("FormTest", "N1\\CAPTION", "-", "Trenner", "Trenner", "Trenner");
    FixtureWindow F;
    code_ = "SP";
    texts_.ApplyLanguage(&F.window);
    EXPECT_EQ(F.window.windowTitle(), "Prueba");
    EXPECT_EQ(F.button->text(), "Salir");  // hidden, translated all the same
    // A record with blank texts clears the hint; without a record "Fenster schliessen" would have
    // stayed.
    EXPECT_EQ(F.button->toolTip(), "");
    EXPECT_EQ(F.check->text(), "Guion");
    EXPECT_EQ(F.group->title(), "Herramientas");
    EXPECT_EQ(F.label->text(), "Fecha");
    EXPECT_EQ(F.unnamed->text(), "ohne Namen");
    EXPECT_EQ(F.tabs->tabText(0), "Page 1");  // Spanish blank: English
    EXPECT_EQ(F.grid->horizontalHeaderItem(0)->text(), "x");
    // Key numbers count from zero, so "01" is the second column. Column 0 has no record and keeps
    // its "x".
    EXPECT_EQ(F.grid->horizontalHeaderItem(1)->text(), "Hora");
    EXPECT_EQ(F.grid->horizontalHeaderItem(10)->text(), "Valor");
    // The stored pair "Tablas|*.ftb" comes out in Qt's form, with the pattern in brackets behind
    // the name.
    EXPECT_EQ(F.filter->NameFilters(), QStringList{"Tablas (*.ftb)"});
    EXPECT_EQ(F.save->nameFilters(), QStringList{"Tablas (*.ftb)"});
    EXPECT_EQ(F.menu->title(), "&Archivo");
    EXPECT_EQ(F.item->text(), "Cargar");
    EXPECT_TRUE(F.separator->isSeparator());
    EXPECT_EQ(F.separator->text(), "");
    // The dialog it owns and the work window in its frame are windows of their own.
    EXPECT_EQ(F.dialogButton->text(), "Beenden");
    EXPECT_EQ(F.childButton->text(), "Beenden");
}

TEST(FileFilter, PairsBecomeNameFiltersAndBack) {
    EXPECT_EQ(NameFiltersOf("Brennstofftabelle (*.ftb)|*.ftb|Alle Dateien (*.*)|*.*"),
              (QStringList{"Brennstofftabelle (*.ftb)", "Alle Dateien (*.*)"}));
    // A name without brackets gets its patterns appended, with blanks for the semicolons. "broken"
    // has no pattern after it and is dropped.
    EXPECT_EQ(NameFiltersOf("Hexfiles|*.s24;*.hex|broken"), QStringList{"Hexfiles (*.s24 *.hex)"});
    // On the way back the name keeps its brackets, and "Alle", which carries no pattern, is given
    // "*".
    EXPECT_EQ(FilterTextOf({"Hexfiles (*.s24 *.hex)", "Alle"}),
              "Hexfiles (*.s24 *.hex)|*.s24;*.hex|Alle|*");
}

}  // namespace
