// The progress window: what Start, SetMax, SetInfo and the button show.
#include "app/shell/dialogs/progress_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

// The tests call the window's methods in the order a long operation would and read the widgets
// after each call. They need no running event loop, since Start shows the window directly and the
// updates process events themselves. Each test has its own window, so flags and bar values do not
// carry over.
TEST(ProgressWindow, StartSetsHeightByCancelButton) {
    TFormMInfo Window;
    // The literal is split because b is a hex digit: joined, it would be read as part of the \xFC
    // escape.
    Window.Start(
        "Daten\xFC"
        "bernahme",
        true);
    EXPECT_TRUE(Window.isVisible());
    EXPECT_EQ(Window.height(), 160);
    EXPECT_TRUE(Window.BtAbbruch->isVisible());
    EXPECT_FALSE(Window.Progress->isVisible());
    EXPECT_FALSE(Window.Cancelled);
    EXPECT_EQ(Window.LabelTitel->text(), QStringLiteral("Datenübernahme"));
    // A second Start on the same window has to undo the height and the button of the first.
    Window.Start("Lesen", false);
    EXPECT_EQ(Window.height(), 120);
    EXPECT_FALSE(Window.BtAbbruch->isVisible());
    EXPECT_TRUE(Window.LabelInfo->text().isEmpty());
}

TEST(ProgressWindow, SetMaxHidesTheInfoAndSetInfoShowsItAgain) {
    TFormMInfo Window;
    Window.Start("Lesen", false);
    Window.SetMax(10);
    EXPECT_FALSE(Window.LabelInfo->isVisible());
    EXPECT_TRUE(Window.Progress->isVisible());
    EXPECT_EQ(Window.Progress->maximum(), 10);
    Window.SetPosition(4);
    EXPECT_EQ(Window.Progress->value(), 4);
    Window.SetInfo("Tabelle Kunden");
    EXPECT_TRUE(Window.LabelInfo->isVisible());
    EXPECT_EQ(Window.LabelInfo->text(), QStringLiteral("Tabelle Kunden"));
}

TEST(ProgressWindow, APositionBeyondTheMaximumFillsTheBar) {
    TFormMInfo Window;
    Window.Start("Lesen", false);
    Window.SetMax(10);
    Window.SetPosition(4);
    // The bar stands at 4 before this, so an ignored value would leave 4 and not 10.
    Window.SetPosition(12);
    EXPECT_EQ(Window.Progress->value(), 10);
    Window.SetPosition(-3);
    EXPECT_EQ(Window.Progress->value(), 0);
}

TEST(ProgressWindow, ShowsMarkupInTheTextsAsWritten) {
    TFormMInfo Window;
    Window.Start("<b>Tab</b>", false);
    Window.SetInfo("<b>Tab</b>");
    for (QLabel* Label : {Window.LabelTitel, Window.LabelInfo}) {
        // The width shows how the label really draws. As written, the text has 10 characters
        // against the 3 of the bare word; read as markup, it would be about as wide as the word.
        QLabel Word(QStringLiteral("Tab"));
        Word.setFont(Label->font());
        EXPECT_GT(Label->sizeHint().width(), 2 * Word.sizeHint().width())
            << Label->objectName().toStdString();
    }
}

TEST(ProgressWindow, CancelClosesAndAFollowingCallShowsAgain) {
    TFormMInfo Window;
    Window.Start("Lesen", true);
    Window.BtAbbruch->click();
    EXPECT_TRUE(Window.Cancelled);
    EXPECT_FALSE(Window.isVisible());
    Window.SetPosition(1);
    EXPECT_TRUE(Window.isVisible());
    EXPECT_TRUE(Window.Cancelled);  // only Start clears it
}

}  // namespace
