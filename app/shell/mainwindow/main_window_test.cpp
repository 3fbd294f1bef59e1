// The main window: groups and menus by user level, the language menu, the
// per-user storage, the table-file dispatch and the link status.
#include "app/shell/mainwindow/main_window.h"

#include <gtest/gtest.h>

#include <QActionGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <stdexcept>

#include "app/base/table_file_window.h"
#include "app/base/testing/message_box_recorder.h"
#include "app/shell/global/glb.h"
#include "app/shell/mainwindow/status_lamp.h"
#include "app/shell/testing/shell_test_bed.h"
#include "platform/paths/paths.h"

namespace main_window_test {

// A stand-in for the fuel table window: same class name, records the calls.
class TFormBrennstoffe : public QWidget, public TTableFileWindow {
    Q_OBJECT
public:
    // Keeps only the path and touches no file, so a test can compare the exact name that the
    // chooser returned with the one that arrived here.
    void SaveToFile(const std::string& FileName) override { Saved.push_back(FileName); }
    void LoadFromFile(const std::string& FileName) override { Loaded.push_back(FileName); }
    std::vector<std::string> Saved, Loaded;
};

class TFormOther : public QWidget, public TTableFileWindow {
    Q_OBJECT
public:
    void SaveToFile(const std::string&) override { ++Calls; }
    void LoadFromFile(const std::string&) override { ++Calls; }
    int Calls = 0;
};

class MainWindow : public TShellTestBed {};

// Works on a window that is built but not shown, so the sizes are those set by the constructor,
// before any stored placement or user level is applied.
TEST_F(MainWindow, HasTheDesignSizes) {
    TFormMain Window;
    EXPECT_EQ(Window.size(), QSize(734, 783));
    EXPECT_EQ(Window.sPanel1->width(), 157);
    EXPECT_EQ(Window.BtKunden->size(), QSize(149, 27));
    EXPECT_EQ(Window.GBKonfig->height(), 156);
    EXPECT_EQ(Window.GBEntwicklung->height(), 212);
    EXPECT_EQ(Window.Panel2->height(), 27);
    EXPECT_EQ(Window.LabelRs232->text(), QStringLiteral("-"));
    // Reads the widget's own hidden flag. isVisible() would be false for every child here, because
    // the main window itself is not on the screen.
    EXPECT_TRUE(Window.Gauge->isHidden());
    EXPECT_EQ(Window.BtDisplayKonfig->toolTip(),
              QStringLiteral("Display-Tabelle für Abgasmessungen einstellen"));
}

TEST_F(MainWindow, MenusCarryTheirComponentNames) {
    TFormMain Window;
    EXPECT_EQ(Window.menuBar()->objectName(), QStringLiteral("MainMenu1"));
    // findChild searches by object name, so a menu that was built without its name gives null and
    // fails here.
    for (const char* Name : {"Mnfile", "Mnkonfig", "MnHelp", "MnSprache"}) {
        EXPECT_NE(Window.findChild<QMenu*>(QString::fromLatin1(Name)), nullptr) << Name;
    }
}

TEST_F(MainWindow, ShowsGroupsMenusAndCaptionByUserLevel) {
    struct Case {
        int level;
        const char* caption;
        bool service, maker, development, files, editLang;
    };
    // Rights mostly add up with the level: 2 brings the service group and both file and text
    // editing, 3 adds the maker group, 4 adds development. Level 1 keeps only the configuration
    // and tools groups.
    const Case Cases[] = {
        {1, "Vostral", false, false, false, false, false},
        {2, "Vostral Service", true, false, false, true, true},
        {3, "Vostral Hersteller", true, true, false, true, true},
        {4, "Vostral Entwicklung", true, true, true, true, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.level);
        // The level has to be set before FormShow, which reads it to choose groups, menus and
        // caption. A new window for each level keeps the visibility left by one case from reaching
        // the next.
        Glb->UserLevel = C.level;
        TFormMain Window;
        Window.FormShow();
        EXPECT_EQ(Window.windowTitle(), QString::fromLatin1(C.caption));
        EXPECT_FALSE(Window.GBKonfig->isHidden());
        EXPECT_FALSE(Window.GBTools->isHidden());
        EXPECT_EQ(!Window.GBService->isHidden(), C.service);
        EXPECT_EQ(!Window.GBHersteller->isHidden(), C.maker);
        EXPECT_EQ(!Window.GBEntwicklung->isHidden(), C.development);
        EXPECT_EQ(Window.MnDateien->isVisible(), C.files);
        EXPECT_EQ(Window.MnEditLang->isVisible(), C.editLang);
        EXPECT_EQ(Window.Mn1->isVisible(), C.editLang);
        EXPECT_TRUE(Window.MnScripte->isVisible());
        EXPECT_TRUE(Window.MnSprache->menuAction()->isVisible());
        EXPECT_TRUE(Window.Mnkonfig->menuAction()->isVisible());
        EXPECT_FALSE(Window.BtMData->isHidden());
    }
}

// Below level 1 there is no language menu to choose from, so FormShow has to tick German itself.
// The tools group also shrinks to 45 because buttons such as BtMData are hidden in it.
TEST_F(MainWindow, LevelZeroHidesTheLanguageMenuAndTicksGerman) {
    Glb->UserLevel = 0;
    TFormMain Window;
    Window.FormShow();
    EXPECT_FALSE(Window.MnSprache->menuAction()->isVisible());
    EXPECT_FALSE(Window.Mnkonfig->menuAction()->isVisible());
    EXPECT_TRUE(Window.MnDeutsch->isChecked());
    EXPECT_TRUE(Window.BtMData->isHidden());
    EXPECT_EQ(Window.GBTools->height(), 45);
    EXPECT_EQ(Window.windowTitle(), QStringLiteral("Vostral"));
}

TEST_F(MainWindow, ButtonsWithoutTheirWindowStayDisabled) {
    TFormMain Window;
    int Opened = 0;
    // The opener is set after construction and before FormShow, since the buttons are enabled
    // there according to which openers are filled.
    Window.Openers.ShowCustomers = [&](const std::string& Search) {
        EXPECT_TRUE(Search.empty());
        ++Opened;
    };
    Window.FormShow();
    EXPECT_TRUE(Window.BtKunden->isEnabled());
    EXPECT_FALSE(Window.BtBrennstoff->isEnabled());
    Window.BtKunden->click();
    // Qt ignores click() on a disabled button, so the empty ShowFuelTable is not called. Calling
    // an empty std::function would throw std::bad_function_call.
    Window.BtBrennstoff->click();
    EXPECT_EQ(Opened, 1);
}

TEST_F(MainWindow, AWorkWindowThatThrowsEndsInAnErrorBox) {
    TFormMain Window;
    // The exception starts inside a button's click handler and must not pass on into Qt's event
    // code. It has to be caught on the way, with its what() text becoming the message of the error
    // box.
    Window.Openers.ShowFuelTable = [](bool) { throw std::runtime_error("Tabelle defekt"); };
    Window.FormShow();
    Window.BtBrennstoff->click();
    // Must be an ASSERT: with no box recorded, the test has to stop before Boxes[0] is read.
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Kind, TMessageBoxKind::Error);
    EXPECT_EQ(boxes_.Boxes[0].Message, "Tabelle defekt");
}

TEST_F(MainWindow, LanguageMenuIsOneRadioGroup) {
    TFormMain Window;
    Window.FormStorageRestorePlacement();
    // First start: nothing ticked, German texts, the device information shown.
    for (QAction* Item : Window.LanguageGroup->actions()) EXPECT_FALSE(Item->isChecked());
    EXPECT_EQ(Glb->LangCode, "DE");
    EXPECT_FALSE(Window.BtGerInfo->isHidden());

    struct Step {
        QAction* item;
        const char* code;
    };
    // Each step starts from the state the step before left behind, so the order matters. The
    // repeated Spanish entry checks that an exclusive group does not untick its item when that is
    // triggered again.
    const Step Steps[] = {{Window.MnEnglisch, "EN"},
                          {Window.MnItalienisch, "IT"},
                          {Window.MnSpanisch, "SP"},
                          {Window.MnSpanisch, "SP"},  // clicking the ticked item keeps it
                          {Window.MnDeutsch, "DE"}};
    for (const auto& step : Steps) {
        // trigger() takes the same path as a user's click on the menu item: it moves the tick
        // within the group and then runs the connected handler, which sets Glb->LangCode.
        step.item->trigger();
        SCOPED_TRACE(step.code);
        for (QAction* Item : Window.LanguageGroup->actions()) {
            EXPECT_EQ(Item->isChecked(), Item == step.item);
        }
        EXPECT_EQ(Glb->LangCode, step.code);
        // The device information is reached only in the German interface;
        // in the others the group is one button row lower.
        const bool German = std::string(step.code) == "DE";
        EXPECT_EQ(Window.BtGerInfo->isHidden(), !German);
        int Shown = 0;
        for (QPushButton* Button : Window.GBTools->findChildren<QPushButton*>())
            Shown += Button->isHidden() ? 0 : 1;
        EXPECT_EQ(Shown, German ? 4 : 3);
        // The difference of 130 - 103 = 27 is the height of one button, so hiding BtGerInfo takes
        // exactly its row out of the group.
        EXPECT_EQ(Window.GBTools->height(), German ? 130 : 103);
    }
}

// The choice follows the tick and not the language code. On a first start the code is already "DE"
// but no item is ticked, so the first recorded choice is false; once Deutsch is ticked, the later
// ones are true.
TEST_F(MainWindow, TheValueNameTableIsGermanOnlyWhenDeutschIsTicked) {
    TFormMain Window;
    std::vector<bool> Choices;
    Window.Openers.SelectValueNameTable = [&](bool German) { Choices.push_back(German); };
    Window.FormStorageRestorePlacement();
    Window.FormShow();
    Window.MnDeutsch->trigger();
    Window.Openers.ShowDisplayConfig = [](bool Read) { EXPECT_TRUE(Read); };
    // The display opener was filled after the first FormShow, so a second call is needed to enable
    // its button. Without it the click below would do nothing.
    Window.FormShow();
    Window.BtDisplayKonfig->click();
    EXPECT_EQ(Choices, (std::vector<bool>{false, true, true}));
}

// A work window that stores its typing when it closes, or refuses to close
// when the store fails.
class TClosingWindow : public QWidget {
public:
    bool Refuse = false;
    int Closes = 0;

protected:
    // A close event is accepted unless told otherwise, so ignore() is what makes close() return
    // false. The count goes up first, so that refused attempts are counted too.
    void closeEvent(QCloseEvent* Event) override {
        ++Closes;
        if (Refuse) Event->ignore();
    }
};

TEST_F(MainWindow, EndingTheProgramClosesTheWorkWindowsFirst) {
    TFormMain Window;
    Window.show();
    // Plain new is right here: addSubWindow puts each widget into a sub-window owned by the MDI
    // area, which deletes it.
    auto* Storing = new TClosingWindow;
    auto* Refusing = new TClosingWindow;
    Refusing->Refuse = true;
    for (QWidget* W : {static_cast<QWidget*>(Storing), static_cast<QWidget*>(Refusing)})
        Window.MdiArea->addSubWindow(W)->show();
    // One work window cannot store its record: the program goes on.
    EXPECT_FALSE(Window.close());
    EXPECT_TRUE(Window.isVisible());
    EXPECT_EQ(Storing->Closes, 1);
    EXPECT_EQ(Refusing->Closes, 1);
    // Once it can, the program ends.
    Refusing->Refuse = false;
    // The refusing window is still open and is asked again, which brings its count from 1 to 2.
    EXPECT_TRUE(Window.close());
    EXPECT_EQ(Refusing->Closes, 2);
}

TEST_F(MainWindow, PlacementAndLanguageAreKeptPerUser) {
    {
        // The inner block destroys the first window before the second is built, so the language
        // tick and size can reach the second only through the stored settings.
        TFormMain Window;
        Window.FormStorageRestorePlacement();
        Window.MnItalienisch->trigger();
        Window.resize(800, 700);
        EXPECT_TRUE(Window.close());
    }
    // Reads the settings apart from any window, which pins down the location and the key names.
    // Renaming a key would make users lose the choice they have stored.
    QSettings Stored(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vostral"),
                     QStringLiteral("Vostral"));
    EXPECT_TRUE(Stored.value(QStringLiteral("Main/MnItalienisch.Checked")).toBool());
    EXPECT_FALSE(Stored.value(QStringLiteral("Main/MnDeutsch.Checked")).toBool());

    TFormMain Again;
    Again.FormStorageRestorePlacement();
    EXPECT_TRUE(Again.MnItalienisch->isChecked());
    EXPECT_EQ(Glb->LangCode, "IT");
    EXPECT_EQ(Again.size(), QSize(800, 700));
}

TEST_F(MainWindow, SaveAndLoadGoToTheActiveConfigurationWindow) {
    TFormMain Window;
    std::vector<TTableFileRequest> Requests;
    // Takes the place of the modal file dialogs, which would otherwise wait for a user, and
    // records what each one would have been asked.
    Window.ChooseTableFile = [&](const TTableFileRequest& Request) {
        Requests.push_back(Request);
        return std::string("/tmp/x.ftb");
    };
    // No child window: nothing happens.
    Window.MnSaveClick();
    EXPECT_TRUE(Requests.empty());

    auto* Other = new TFormOther;
    Window.MdiArea->setActiveSubWindow(Window.MdiArea->addSubWindow(Other));
    Window.MnSaveClick();
    // The window's kind is looked up before a file name is asked for, so an unsuitable active
    // window brings up no dialog at all.
    EXPECT_TRUE(Requests.empty());
    EXPECT_EQ(Other->Calls, 0);

    auto* Fuel = new TFormBrennstoffe;
    QMdiSubWindow* Sub = Window.MdiArea->addSubWindow(Fuel);
    Window.MdiArea->setActiveSubWindow(Sub);
    // Everything below depends on the fuel window being the active one; if activation failed, the
    // later checks would say nothing about the dispatch.
    ASSERT_EQ(Window.MdiArea->currentSubWindow(), Sub);
    Window.MnSaveClick();
    Window.MnLoadClick();
    ASSERT_EQ(Requests.size(), 2u);
    EXPECT_TRUE(Requests[0].Save);
    EXPECT_FALSE(Requests[1].Save);
    EXPECT_EQ(Requests[0].InitialDir, AppDir() + "Daten/");
    EXPECT_EQ(Requests[0].DefaultExt, "FTB");
    EXPECT_EQ(Requests[0].FilterIndex, 1);
    EXPECT_EQ(Fuel->Saved, (std::vector<std::string>{"/tmp/x.ftb"}));
    EXPECT_EQ(Fuel->Loaded, (std::vector<std::string>{"/tmp/x.ftb"}));

    // A cancelled dialog calls nothing.
    Window.ChooseTableFile = [](const TTableFileRequest&) { return std::string(); };
    Window.MnSaveClick();
    // The count of 1 is from the save before; an empty name is taken as cancelled and does not
    // reach the window.
    EXPECT_EQ(Fuel->Saved.size(), 1u);
}

TEST(TableFileKinds, FollowTheWindowClass) {
    struct Case {
        const char* className;
        const char* ext;
        int filter;
    };
    const Case Cases[] = {{"TFormBrennstoffe", "FTB", 1}, {"TFormPrintText", "PRT", 2},
                          {"TFormadjust", "ATB", 3},      {"TFormPrinter", "PTB", 4},
                          {"TFormdisplay", "DTB", 5},     {"ns::TFormdisplay", "DTB", 5}};
    for (const auto& C : Cases) {
        const TTableFileKind* kind = FindTableFileKind(C.className);
        ASSERT_NE(kind, nullptr) << C.className;
        EXPECT_STREQ(kind->DefaultExt, C.ext);
        EXPECT_EQ(kind->FilterIndex, C.filter);
    }
    // The lookup is case-sensitive: TFormdisplay is a known class, TFormDisplay is not. Null is
    // the answer for a class without table files, so callers have to check for it.
    EXPECT_EQ(FindTableFileKind("TFormDisplay"), nullptr);
    EXPECT_EQ(FindTableFileKind("TFormScreen"), nullptr);
}

TEST_F(MainWindow, InfoBoxNamesTheVersion) {
    TFormMain Window;
    Window.MnInfoClick();
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Kind, TMessageBoxKind::Info);
    // rfind with position 0 can match only at the start, so this tests the beginning of the text
    // and leaves the rest of the message open.
    EXPECT_EQ(boxes_.Boxes[0].Message.rfind("Vostral\rVersion 1.4,004\r", 0), 0u);
}

TEST_F(MainWindow, StatusBarFollowsTheLink) {
    TFormMain Window;
    // Calls the observer methods directly, as the link would, so no instrument is needed.
    Window.TransferNameChanged("Display");
    Window.GaugeChanged(true, 5, 2);
    Window.ReceiveLampChanged(0xFF0000);
    Window.SendLampChanged(0x008000);
    EXPECT_EQ(Window.LabelRs232->text(), QStringLiteral("Display"));
    EXPECT_FALSE(Window.Gauge->isHidden());
    EXPECT_EQ(Window.Gauge->maximum(), 5);
    EXPECT_EQ(Window.Gauge->value(), 2);
    EXPECT_EQ(Window.shapers232in->Colour(), 0xFF0000u);
    EXPECT_EQ(Window.Shapers232out->Colour(), 0x008000u);
    // The gauge is hidden by the Visible argument, not by reaching the maximum of 5.
    Window.GaugeChanged(false, 5, 5);
    EXPECT_TRUE(Window.Gauge->isHidden());
}

}  // namespace main_window_test

#include "main_window_test.moc"
