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
#include "app/shell/glb/glb.h"
#include "app/shell/mainwindow/status_lamp.h"
#include "app/shell/testing/shell_test_bed.h"
#include "platform/paths/paths.h"

namespace main_window_test {

// A stand-in for the fuel table window: same class name, records the calls.
class TFormBrennstoffe : public QWidget, public TTableFileWindow {
    Q_OBJECT
public:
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

TEST_F(MainWindow, HasTheDesignSizes) {
    TFormMain window;
    EXPECT_EQ(window.size(), QSize(734, 783));
    EXPECT_EQ(window.sPanel1->width(), 157);
    EXPECT_EQ(window.BtKunden->size(), QSize(149, 27));
    EXPECT_EQ(window.GBKonfig->height(), 156);
    EXPECT_EQ(window.GBEntwicklung->height(), 212);
    EXPECT_EQ(window.Panel2->height(), 27);
    EXPECT_EQ(window.LabelRs232->text(), QStringLiteral("-"));
    EXPECT_TRUE(window.Gauge->isHidden());
    EXPECT_EQ(window.BtDisplayKonfig->toolTip(),
              QStringLiteral("Display-Tabelle für Abgasmessungen einstellen"));
}

TEST_F(MainWindow, MenusCarryTheirComponentNames) {
    TFormMain window;
    EXPECT_EQ(window.menuBar()->objectName(), QStringLiteral("MainMenu1"));
    for (const char* name : {"Mnfile", "Mnkonfig", "MnHelp", "MnSprache"}) {
        EXPECT_NE(window.findChild<QMenu*>(QString::fromLatin1(name)), nullptr) << name;
    }
}

TEST_F(MainWindow, ShowsGroupsMenusAndCaptionByUserLevel) {
    struct Case {
        int level;
        const char* caption;
        bool service, maker, development, files, editLang;
    };
    const Case cases[] = {
        {1, "Vostral", false, false, false, false, false},
        {2, "Vostral Service", true, false, false, true, true},
        {3, "Vostral Hersteller", true, true, false, true, true},
        {4, "Vostral Entwicklung", true, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        Glb->UserLevel = c.level;
        TFormMain window;
        window.FormShow();
        EXPECT_EQ(window.windowTitle(), QString::fromLatin1(c.caption));
        EXPECT_FALSE(window.GBKonfig->isHidden());
        EXPECT_FALSE(window.GBTools->isHidden());
        EXPECT_EQ(!window.GBService->isHidden(), c.service);
        EXPECT_EQ(!window.GBHersteller->isHidden(), c.maker);
        EXPECT_EQ(!window.GBEntwicklung->isHidden(), c.development);
        EXPECT_EQ(window.MnDateien->isVisible(), c.files);
        EXPECT_EQ(window.MnEditLang->isVisible(), c.editLang);
        EXPECT_EQ(window.Mn1->isVisible(), c.editLang);
        EXPECT_TRUE(window.MnScripte->isVisible());
        EXPECT_TRUE(window.MnSprache->menuAction()->isVisible());
        EXPECT_TRUE(window.Mnkonfig->menuAction()->isVisible());
        EXPECT_FALSE(window.BtMData->isHidden());
    }
}

TEST_F(MainWindow, LevelZeroHidesTheLanguageMenuAndTicksGerman) {
    Glb->UserLevel = 0;
    TFormMain window;
    window.FormShow();
    EXPECT_FALSE(window.MnSprache->menuAction()->isVisible());
    EXPECT_FALSE(window.Mnkonfig->menuAction()->isVisible());
    EXPECT_TRUE(window.MnDeutsch->isChecked());
    EXPECT_TRUE(window.BtMData->isHidden());
    EXPECT_EQ(window.GBTools->height(), 45);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vostral"));
}

TEST_F(MainWindow, ButtonsWithoutTheirWindowStayDisabled) {
    TFormMain window;
    int opened = 0;
    window.Openers.ShowCustomers = [&](const std::string& search) {
        EXPECT_TRUE(search.empty());
        ++opened;
    };
    window.FormShow();
    EXPECT_TRUE(window.BtKunden->isEnabled());
    EXPECT_FALSE(window.BtBrennstoff->isEnabled());
    window.BtKunden->click();
    window.BtBrennstoff->click();
    EXPECT_EQ(opened, 1);
}

TEST_F(MainWindow, AWorkWindowThatThrowsEndsInAnErrorBox) {
    TFormMain window;
    window.Openers.ShowFuelTable = [](bool) { throw std::runtime_error("Tabelle defekt"); };
    window.FormShow();
    window.BtBrennstoff->click();
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Kind, TMessageBoxKind::Error);
    EXPECT_EQ(boxes_.Boxes[0].Message, "Tabelle defekt");
}

TEST_F(MainWindow, LanguageMenuIsOneRadioGroup) {
    TFormMain window;
    window.FormStorageRestorePlacement();
    // First start: nothing ticked, German texts, the device information shown.
    for (QAction* item : window.LanguageGroup->actions()) EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(Glb->LangCode, "DE");
    EXPECT_FALSE(window.BtGerInfo->isHidden());

    struct Step {
        QAction* item;
        const char* code;
    };
    const Step steps[] = {{window.MnEnglisch, "EN"},
                          {window.MnItalienisch, "IT"},
                          {window.MnSpanisch, "SP"},
                          {window.MnSpanisch, "SP"},  // clicking the ticked item keeps it
                          {window.MnDeutsch, "DE"}};
    for (const auto& step : steps) {
        step.item->trigger();
        SCOPED_TRACE(step.code);
        for (QAction* item : window.LanguageGroup->actions()) {
            EXPECT_EQ(item->isChecked(), item == step.item);
        }
        EXPECT_EQ(Glb->LangCode, step.code);
        // The device information is reached in every language: all four
        // tool buttons stay, in a group of unchanged height.
        EXPECT_FALSE(window.BtGerInfo->isHidden());
        EXPECT_EQ(window.GBTools->findChildren<QPushButton*>().size(), 4);
        for (QPushButton* button : window.GBTools->findChildren<QPushButton*>())
            EXPECT_FALSE(button->isHidden()) << button->objectName().toStdString();
        EXPECT_EQ(window.GBTools->height(), 130);
    }
}

TEST_F(MainWindow, TheValueNameTableIsGermanOnlyWhenDeutschIsTicked) {
    TFormMain window;
    std::vector<bool> choices;
    window.Openers.SelectValueNameTable = [&](bool german) { choices.push_back(german); };
    window.FormStorageRestorePlacement();
    window.FormShow();
    window.MnDeutsch->trigger();
    window.Openers.ShowDisplayConfig = [](bool read) { EXPECT_TRUE(read); };
    window.FormShow();
    window.BtDisplayKonfig->click();
    EXPECT_EQ(choices, (std::vector<bool>{false, true, true}));
}

// A work window that stores its typing when it closes, or refuses to close
// when the store fails.
class TClosingWindow : public QWidget {
public:
    bool Refuse = false;
    int Closes = 0;

protected:
    void closeEvent(QCloseEvent* Event) override {
        ++Closes;
        if (Refuse) Event->ignore();
    }
};

TEST_F(MainWindow, EndingTheProgramClosesTheWorkWindowsFirst) {
    TFormMain window;
    window.show();
    auto* storing = new TClosingWindow;
    auto* refusing = new TClosingWindow;
    refusing->Refuse = true;
    for (QWidget* w : {static_cast<QWidget*>(storing), static_cast<QWidget*>(refusing)})
        window.MdiArea->addSubWindow(w)->show();
    // One work window cannot store its record: the program goes on.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(storing->Closes, 1);
    EXPECT_EQ(refusing->Closes, 1);
    // Once it can, the program ends.
    refusing->Refuse = false;
    EXPECT_TRUE(window.close());
    EXPECT_EQ(refusing->Closes, 2);
}

TEST_F(MainWindow, PlacementAndLanguageAreKeptPerUser) {
    {
        TFormMain window;
        window.FormStorageRestorePlacement();
        window.MnItalienisch->trigger();
        window.resize(800, 700);
        EXPECT_TRUE(window.close());
    }
    QSettings stored(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vostral"),
                     QStringLiteral("Vostral"));
    EXPECT_TRUE(stored.value(QStringLiteral("Main/MnItalienisch.Checked")).toBool());
    EXPECT_FALSE(stored.value(QStringLiteral("Main/MnDeutsch.Checked")).toBool());

    TFormMain again;
    again.FormStorageRestorePlacement();
    EXPECT_TRUE(again.MnItalienisch->isChecked());
    EXPECT_EQ(Glb->LangCode, "IT");
    EXPECT_EQ(again.size(), QSize(800, 700));
}

TEST_F(MainWindow, SaveAndLoadGoToTheActiveConfigurationWindow) {
    TFormMain window;
    std::vector<TTableFileRequest> requests;
    window.ChooseTableFile = [&](const TTableFileRequest& request) {
        requests.push_back(request);
        return std::string("/tmp/x.ftb");
    };
    // No child window: nothing happens.
    window.MnSaveClick();
    EXPECT_TRUE(requests.empty());

    auto* other = new TFormOther;
    window.MdiArea->setActiveSubWindow(window.MdiArea->addSubWindow(other));
    window.MnSaveClick();
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(other->Calls, 0);

    auto* fuel = new TFormBrennstoffe;
    QMdiSubWindow* sub = window.MdiArea->addSubWindow(fuel);
    window.MdiArea->setActiveSubWindow(sub);
    ASSERT_EQ(window.MdiArea->currentSubWindow(), sub);
    window.MnSaveClick();
    window.MnLoadClick();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].Save);
    EXPECT_FALSE(requests[1].Save);
    EXPECT_EQ(requests[0].InitialDir, AppDir() + "Daten/");
    EXPECT_EQ(requests[0].DefaultExt, "FTB");
    EXPECT_EQ(requests[0].FilterIndex, 1);
    EXPECT_EQ(fuel->Saved, (std::vector<std::string>{"/tmp/x.ftb"}));
    EXPECT_EQ(fuel->Loaded, (std::vector<std::string>{"/tmp/x.ftb"}));

    // A cancelled dialog calls nothing.
    window.ChooseTableFile = [](const TTableFileRequest&) { return std::string(); };
    window.MnSaveClick();
    EXPECT_EQ(fuel->Saved.size(), 1u);
}

TEST(TableFileKinds, FollowTheWindowClass) {
    struct Case {
        const char* className;
        const char* ext;
        int filter;
    };
    const Case cases[] = {{"TFormBrennstoffe", "FTB", 1}, {"TFormPrintText", "PRT", 2},
                          {"TFormadjust", "ATB", 3},      {"TFormPrinter", "PTB", 4},
                          {"TFormdisplay", "DTB", 5},     {"ns::TFormdisplay", "DTB", 5}};
    for (const auto& c : cases) {
        const TTableFileKind* kind = FindTableFileKind(c.className);
        ASSERT_NE(kind, nullptr) << c.className;
        EXPECT_STREQ(kind->DefaultExt, c.ext);
        EXPECT_EQ(kind->FilterIndex, c.filter);
    }
    EXPECT_EQ(FindTableFileKind("TFormDisplay"), nullptr);
    EXPECT_EQ(FindTableFileKind("TFormScreen"), nullptr);
}

TEST_F(MainWindow, InfoBoxNamesTheVersion) {
    TFormMain window;
    window.MnInfoClick();
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Kind, TMessageBoxKind::Info);
    EXPECT_EQ(boxes_.Boxes[0].Message.rfind("Vostral\rVersion 1.4,004\r", 0), 0u);
}

TEST_F(MainWindow, StatusBarFollowsTheLink) {
    TFormMain window;
    window.TransferNameChanged("Display");
    window.GaugeChanged(true, 5, 2);
    window.ReceiveLampChanged(0xFF0000);
    window.SendLampChanged(0x008000);
    EXPECT_EQ(window.LabelRs232->text(), QStringLiteral("Display"));
    EXPECT_FALSE(window.Gauge->isHidden());
    EXPECT_EQ(window.Gauge->maximum(), 5);
    EXPECT_EQ(window.Gauge->value(), 2);
    EXPECT_EQ(window.shapers232in->Colour(), 0xFF0000u);
    EXPECT_EQ(window.Shapers232out->Colour(), 0x008000u);
    window.GaugeChanged(false, 5, 5);
    EXPECT_TRUE(window.Gauge->isHidden());
}

}  // namespace main_window_test

#include "main_window_test.moc"
