// The records windows wired into the main window: the Messdaten button opens
// the one measurement window in the frame; the customer window's Messdaten
// opens the same window on that customer's archive.
#include "app/shell/mainwindow/records_windows.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/records/testing/sample_check.h"
#include "app/shell/global/glb.h"
#include "app/shell/mainwindow/main_window.h"
#include "app/shell/testing/shell_test_bed.h"
#include "db/components/database/database_component.h"

namespace {

class RecordsWindows : public TShellTestBed {
protected:
    void SetUp() override {
        TShellTestBed::SetUp();
        // The program folder holds the built main database.
        const char* Run = std::getenv("VOSTRAL_RUN_DIR");
        ASSERT_NE(Run, nullptr);
        std::filesystem::create_directories(AppDir() + "Daten");
        std::filesystem::copy_file(std::string(Run) + "/Daten/Vostral23.vdb",
                                   AppDir() + "Daten/Vostral23.vdb");
        main_ = std::make_unique<TFormMain>();
        WireRecordsWindows(*main_);
    }
    void TearDown() override {
        main_.reset();
        TShellTestBed::TearDown();
    }
    std::vector<TFormMData*> Open() {
        std::vector<TFormMData*> Found;
        for (QMdiSubWindow* W : main_->MdiArea->subWindowList())
            if (auto* Form = qobject_cast<TFormMData*>(W->widget())) Found.push_back(Form);
        return Found;
    }

    std::unique_ptr<TFormMain> main_;
};

TEST_F(RecordsWindows, MessdatenOpensTheOneMeasurementWindow) {
    main_->FormShow();
    EXPECT_TRUE(main_->BtMData->isEnabled());
    main_->BtMData->click();
    ASSERT_EQ(Open().size(), 1u);
    EXPECT_FALSE(Open()[0]->Register().ArchiveView());
    EXPECT_EQ(Open()[0]->EditKundennr->text(), QString());

    // The customer window's button: the same window, that customer's archive.
    ShellCustomerWindowContext(*main_).Hooks.ShowMeasurements("4711; Muster Anlage 1");
    ASSERT_EQ(Open().size(), 1u);
    EXPECT_TRUE(Open()[0]->Register().ArchiveView());
    EXPECT_EQ(Open()[0]->EditKundennr->text(), QStringLiteral("4711; Muster Anlage 1"));
    // The heating check is wired.
    EXPECT_TRUE(bool(Open()[0]->Context().Hooks.ShowHeatingCheck));
}

// The heating check opens over the main window, as its child: without a
// parent it was centred on the screen, away from the program that opened it.
TEST_F(RecordsWindows, TheHeatingCheckOpensAsTheMainWindowsChild) {
    Glb->VdbVostral->SetDatabaseFileName(AppDir() + "Daten/Vostral23.vdb");
    main_->FormShow();
    main_->BtMData->click();
    ASSERT_EQ(Open().size(), 1u);
    TMeasurementRegister& Register = Open()[0]->Register();
    Register.ApplyView();
    AddSampleMeasurement(Register.TableMessung(), Register.TableMesswert(), 77, FixtureValues());
    ASSERT_EQ(Register.TableMessung().FieldByName("ID")->AsInteger(), 77);
    QWidget* Parent = nullptr;
    bool Shown = false;
    QTimer::singleShot(0, [&] {
        if (auto* Check = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            Shown = true;
            Parent = Check->parentWidget();
            Check->reject();
        }
    });
    Open()[0]->Context().Hooks.ShowHeatingCheck(Register.TableMessung(), Register.TableMesswert());
    EXPECT_TRUE(Shown);
    EXPECT_EQ(Parent, main_.get());
    EXPECT_TRUE(boxes_.Boxes.empty());
}

// Without the main database the buttons open nothing and say once, in the
// interface language, what is missing and what to do.
TEST_F(RecordsWindows, AMissingMainDatabaseIsSaidInTheInterfaceLanguage) {
    std::filesystem::remove(AppDir() + "Daten/Vostral23.vdb");
    main_->FormShow();
    struct Case {
        QAction* Language;
        const char* Start;
    } Cases[] = {{main_->MnEnglisch, "Vostral is not completely installed"},
                 {main_->MnDeutsch, "Vostral ist nicht fertig eingerichtet"}};
    for (const Case& C : Cases) {
        C.Language->trigger();
        boxes_.Boxes.clear();
        main_->BtKunden->click();
        main_->BtMData->click();
        EXPECT_TRUE(main_->MdiArea->subWindowList().isEmpty());
        ASSERT_EQ(boxes_.Boxes.size(), 2u);  // one for each press
        for (const auto& Box : boxes_.Boxes) {
            EXPECT_EQ(Box.Message.rfind(C.Start, 0), 0u) << Box.Message;
            EXPECT_NE(Box.Message.find("\"Daten/Vostral23.vdb\""), std::string::npos);
            EXPECT_NE(Box.Message.find("bash scripts/run"), std::string::npos);
        }
    }
}

}  // namespace
