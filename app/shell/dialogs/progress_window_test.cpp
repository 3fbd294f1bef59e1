// The progress window: what Start, SetMax, SetInfo and the button show.
#include "app/shell/dialogs/progress_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

TEST(ProgressWindow, StartSetsHeightByCancelButton) {
    TFormMInfo window;
    window.Start(
        "Daten\xFC"
        "bernahme",
        true);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.height(), 160);
    EXPECT_TRUE(window.BtAbbruch->isVisible());
    EXPECT_FALSE(window.Progress->isVisible());
    EXPECT_FALSE(window.Cancelled);
    EXPECT_EQ(window.LabelTitel->text(), QStringLiteral("Datenübernahme"));
    window.Start("Lesen", false);
    EXPECT_EQ(window.height(), 120);
    EXPECT_FALSE(window.BtAbbruch->isVisible());
    EXPECT_TRUE(window.LabelInfo->text().isEmpty());
}

TEST(ProgressWindow, SetMaxHidesTheInfoAndSetInfoShowsItAgain) {
    TFormMInfo window;
    window.Start("Lesen", false);
    window.SetMax(10);
    EXPECT_FALSE(window.LabelInfo->isVisible());
    EXPECT_TRUE(window.Progress->isVisible());
    EXPECT_EQ(window.Progress->maximum(), 10);
    window.SetPosition(4);
    EXPECT_EQ(window.Progress->value(), 4);
    window.SetInfo("Tabelle Kunden");
    EXPECT_TRUE(window.LabelInfo->isVisible());
    EXPECT_EQ(window.LabelInfo->text(), QStringLiteral("Tabelle Kunden"));
}

TEST(ProgressWindow, APositionBeyondTheMaximumFillsTheBar) {
    TFormMInfo window;
    window.Start("Lesen", false);
    window.SetMax(10);
    window.SetPosition(4);
    window.SetPosition(12);
    EXPECT_EQ(window.Progress->value(), 10);
    window.SetPosition(-3);
    EXPECT_EQ(window.Progress->value(), 0);
}

TEST(ProgressWindow, ShowsMarkupInTheTextsAsWritten) {
    TFormMInfo window;
    window.Start("<b>Tab</b>", false);
    window.SetInfo("<b>Tab</b>");
    for (QLabel* label : {window.LabelTitel, window.LabelInfo}) {
        QLabel word(QStringLiteral("Tab"));
        word.setFont(label->font());
        EXPECT_GT(label->sizeHint().width(), 2 * word.sizeHint().width())
            << label->objectName().toStdString();
    }
}

TEST(ProgressWindow, CancelClosesAndAFollowingCallShowsAgain) {
    TFormMInfo window;
    window.Start("Lesen", true);
    window.BtAbbruch->click();
    EXPECT_TRUE(window.Cancelled);
    EXPECT_FALSE(window.isVisible());
    window.SetPosition(1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.Cancelled);  // only Start clears it
}

}  // namespace
