// The records windows wired into the main window: the Messdaten button opens
// the one measurement window in the frame; the customer window's Messdaten
// opens the same window on that customer's archive.
#include "app/shell/mainwindow/records_windows.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include "app/shell/glb/glb.h"
#include "app/shell/mainwindow/main_window.h"
#include "app/shell/testing/shell_test_bed.h"

namespace {

class RecordsWindows : public TShellTestBed {
protected:
    void SetUp() override {
        TShellTestBed::SetUp();
        main_ = std::make_unique<TFormMain>();
        WireRecordsWindows(*main_);
    }
    void TearDown() override {
        main_.reset();
        TShellTestBed::TearDown();
    }
    std::vector<TFormMData*> Open() {
        std::vector<TFormMData*> Found;
        for (QMdiSubWindow* w : main_->MdiArea->subWindowList())
            if (auto* form = qobject_cast<TFormMData*>(w->widget())) Found.push_back(form);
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

}  // namespace
