// The input dialog: height by line count, line kinds, results.
#include "app/shell/dialogs/input_dialog.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

namespace {

// The tests drive the dialog without its modal loop: they fill the public fields, let Prepare
// carry them into the widgets, and let StoreResults bring the widgets' contents back into the
// fields. ResetFields comes first where known presets are needed, because it resets fields and
// widgets alike. Each test builds its own dialog, so no values pass from one test to another.
TEST(InputDialog, HeightFollowsTheLineCount) {
    // With one line the edit ends at 63 + 21 = 84, so the height is 84 + 150 = 234 and the buttons
    // stand 20 below the edit, at 104. Each further line adds 24 to both.
    struct Case {
        int lineCount, height, buttonTop;
    };
    // The last shown edit's bottom edge (63/87/111/135 + 21) plus 150.
    const Case Cases[] = {{1, 234, 104}, {2, 258, 128}, {3, 282, 152}, {4, 306, 176}};
    TFormInputx Dialog;
    for (const auto& C : Cases) {
        Dialog.ResetFields();
        Dialog.LineCount = C.lineCount;
        Dialog.Prepare();
        SCOPED_TRACE(C.lineCount);
        EXPECT_EQ(Dialog.height(), C.height);
        EXPECT_EQ(Dialog.BtOk->y(), C.buttonTop);
        EXPECT_EQ(Dialog.BtCancel->y(), C.buttonTop);
        for (int Line = 0; Line < 4; ++Line) {
            // isVisibleTo tells whether a widget would show if the dialog did. The dialog is not
            // opened here, so isVisible would be false for every line.
            EXPECT_EQ(Dialog.Labels[Line]->isVisibleTo(&Dialog), Line < C.lineCount);
            EXPECT_EQ(Dialog.Edits[Line]->isVisibleTo(&Dialog), Line < C.lineCount);
            EXPECT_FALSE(Dialog.DateEdits[Line]->isVisibleTo(&Dialog));
        }
    }
}

TEST(InputDialog, DateLineShowsItsDateAndReturnsTheDisplayedText) {
    TFormInputx Dialog;
    Dialog.ResetFields();
    Dialog.Title = "Zeitraum";
    Dialog.LineCount = 2;
    Dialog.LineLabels = {"Name", "Datum"};
    Dialog.LineTexts[0] = "M\xFCller";
    Dialog.LineIsDate[1] = true;
    Dialog.LineDates[1] = 45000;  // 15.03.2023
    Dialog.Prepare();
    EXPECT_EQ(Dialog.windowTitle(), QStringLiteral("Zeitraum"));
    EXPECT_FALSE(Dialog.Edits[1]->isVisibleTo(&Dialog));
    EXPECT_TRUE(Dialog.DateEdits[1]->isVisibleTo(&Dialog));
    EXPECT_EQ(Dialog.DateEdits[1]->date(), QDate(2023, 3, 15));
    EXPECT_EQ(Dialog.Edits[0]->text(), QStringLiteral("Müller"));

    Dialog.DateEdits[1]->setDate(QDate(2024, 2, 29));
    Dialog.Edits[0]->setText(QStringLiteral("Maier"));
    // A character the stored texts cannot hold is not taken.
    Dialog.Edits[0]->insert(QString::fromUtf8("\xC5\x9F"));
    EXPECT_EQ(Dialog.Edits[0]->text(), QStringLiteral("Maier"));
    Dialog.StoreResults();
    EXPECT_EQ(Dialog.LineTexts[0], "Maier");
    // A date line comes back twice: as the text the picker displays, and below as the day number.
    EXPECT_EQ(Dialog.LineTexts[1], "29.02.2024");
    EXPECT_EQ(Dialog.LineDates[1], DateTimeFromDate(QDate(2024, 2, 29)));
}

TEST(InputDialog, CalendarShowsIsoWeeksFromMonday) {
    TFormInputx Dialog;
    // Qt returns a calendar here only while the edit's popup is enabled, so the dialog must have
    // turned the popup on.
    QCalendarWidget* Calendar = Dialog.DateEdits[0]->calendarWidget();
    EXPECT_EQ(Calendar->firstDayOfWeek(), Qt::Monday);
    EXPECT_EQ(Calendar->verticalHeaderFormat(), QCalendarWidget::ISOWeekNumbers);
    EXPECT_EQ(Dialog.DateEdits[0]->displayFormat(), QStringLiteral("dd.MM.yyyy"));
}

TEST(InputDialog, ResetFieldsClearsTheLinesAndSetsThePickersToToday) {
    TFormInputx Dialog;
    Dialog.LineCount = 3;
    Dialog.LineTexts[2] = "x";
    Dialog.LineIsDate[2] = true;
    // The widget is filled directly, so clearing the field alone would not pass.
    Dialog.Edits[2]->setText(QStringLiteral("x"));
    Dialog.ResetFields();
    EXPECT_EQ(Dialog.LineCount, 1);
    EXPECT_TRUE(Dialog.LineTexts[2].empty());
    EXPECT_FALSE(Dialog.LineIsDate[2]);
    EXPECT_TRUE(Dialog.Edits[2]->text().isEmpty());
    EXPECT_EQ(Dialog.DateEdits[2]->date(), QDate::currentDate());
}

// A line with a limit stops typing there; the next use has none.
TEST(InputDialog, ALineTakesAtMostItsMaxLength) {
    TFormInputx Dialog;
    Dialog.ResetFields();
    Dialog.LineMaxLengths[0] = 20;
    Dialog.LineTexts[0] = "00000001";
    Dialog.Prepare();
    // insert writes at the cursor and replaces a selection, so the cursor first goes behind the
    // preset with nothing selected. The 8 preset characters leave room for 12 of the 30 nines.
    Dialog.Edits[0]->end(false);
    Dialog.Edits[0]->insert(QString(30, QLatin1Char('9')));
    EXPECT_EQ(Dialog.Edits[0]->text().size(), 20);
    Dialog.ResetFields();
    Dialog.Prepare();
    Dialog.Edits[0]->insert(QString(30, QLatin1Char('9')));
    EXPECT_EQ(Dialog.Edits[0]->text().size(), 30);
}

TEST(InputDialog, ShowsMarkupInTheTextsAsWritten) {
    TFormInputx Dialog;
    Dialog.ResetFields();
    Dialog.Header = "<b>Tab</b>";
    Dialog.LineLabels[0] = "<b>Tab</b>";
    Dialog.Prepare();
    for (QLabel* Label : {Dialog.LabelKopf, Dialog.Labels[0]}) {
        EXPECT_EQ(Label->text(), QStringLiteral("<b>Tab</b>"));
        // text() returns the tags whatever the format is, so only the format shows that they are
        // drawn as written.
        EXPECT_EQ(Label->textFormat(), Qt::PlainText) << Label->objectName().toStdString();
    }
}

TEST(InputDialog, ADateNoCalendarHoldsIsShownBlank) {
    for (const double Garbled : {1e300, -1e300, std::nan("")}) {
        TFormInputx Dialog;
        Dialog.ResetFields();
        Dialog.LineIsDate[0] = true;
        Dialog.LineDates[0] = Garbled;
        Dialog.Prepare();
        Dialog.StoreResults();
        EXPECT_EQ(Dialog.LineDates[0], 0) << Garbled;
        EXPECT_EQ(Dialog.LineTexts[0], "") << Garbled;
    }
}

// After ResetFields the picker stands on today. A result of 0 therefore shows that Prepare
// replaced that day with the blank and that StoreResults turned the blank back into 0.
TEST(InputDialog, DateZeroIsShownBlank) {
    TFormInputx Dialog;
    Dialog.ResetFields();
    Dialog.LineIsDate[0] = true;
    Dialog.Prepare();
    Dialog.StoreResults();
    EXPECT_EQ(Dialog.LineDates[0], 0);
    EXPECT_EQ(Dialog.LineTexts[0], "");
}

}  // namespace
