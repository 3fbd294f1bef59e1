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

TEST(InputDialog, HeightFollowsTheLineCount) {
    struct Case {
        int lineCount, height, buttonTop;
    };
    // The last shown edit's bottom edge (63/87/111/135 + 21) plus 150.
    const Case cases[] = {{1, 234, 104}, {2, 258, 128}, {3, 282, 152}, {4, 306, 176}};
    TFormInputx dialog;
    for (const auto& c : cases) {
        dialog.ResetFields();
        dialog.LineCount = c.lineCount;
        dialog.Prepare();
        SCOPED_TRACE(c.lineCount);
        EXPECT_EQ(dialog.height(), c.height);
        EXPECT_EQ(dialog.BtOk->y(), c.buttonTop);
        EXPECT_EQ(dialog.BtCancel->y(), c.buttonTop);
        for (int line = 0; line < 4; ++line) {
            EXPECT_EQ(dialog.Labels[line]->isVisibleTo(&dialog), line < c.lineCount);
            EXPECT_EQ(dialog.Edits[line]->isVisibleTo(&dialog), line < c.lineCount);
            EXPECT_FALSE(dialog.DateEdits[line]->isVisibleTo(&dialog));
        }
    }
}

TEST(InputDialog, DateLineShowsItsDateAndReturnsTheDisplayedText) {
    TFormInputx dialog;
    dialog.ResetFields();
    dialog.Title = "Zeitraum";
    dialog.LineCount = 2;
    dialog.LineLabels = {"Name", "Datum"};
    dialog.LineTexts[0] = "M\xFCller";
    dialog.LineIsDate[1] = true;
    dialog.LineDates[1] = 45000;  // 15.03.2023
    dialog.Prepare();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Zeitraum"));
    EXPECT_FALSE(dialog.Edits[1]->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.DateEdits[1]->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.DateEdits[1]->date(), QDate(2023, 3, 15));
    EXPECT_EQ(dialog.Edits[0]->text(), QStringLiteral("Müller"));

    dialog.DateEdits[1]->setDate(QDate(2024, 2, 29));
    dialog.Edits[0]->setText(QStringLiteral("Maier"));
    dialog.StoreResults();
    EXPECT_EQ(dialog.LineTexts[0], "Maier");
    EXPECT_EQ(dialog.LineTexts[1], "29.02.2024");
    EXPECT_EQ(dialog.LineDates[1], DateTimeFromDate(QDate(2024, 2, 29)));
}

TEST(InputDialog, CalendarShowsIsoWeeksFromMonday) {
    TFormInputx dialog;
    QCalendarWidget* calendar = dialog.DateEdits[0]->calendarWidget();
    EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Monday);
    EXPECT_EQ(calendar->verticalHeaderFormat(), QCalendarWidget::ISOWeekNumbers);
    EXPECT_EQ(dialog.DateEdits[0]->displayFormat(), QStringLiteral("dd.MM.yyyy"));
}

TEST(InputDialog, ResetFieldsClearsTheLinesAndSetsThePickersToToday) {
    TFormInputx dialog;
    dialog.LineCount = 3;
    dialog.LineTexts[2] = "x";
    dialog.LineIsDate[2] = true;
    dialog.Edits[2]->setText(QStringLiteral("x"));
    dialog.ResetFields();
    EXPECT_EQ(dialog.LineCount, 1);
    EXPECT_TRUE(dialog.LineTexts[2].empty());
    EXPECT_FALSE(dialog.LineIsDate[2]);
    EXPECT_TRUE(dialog.Edits[2]->text().isEmpty());
    EXPECT_EQ(dialog.DateEdits[2]->date(), QDate::currentDate());
}

TEST(InputDialog, ShowsMarkupInTheTextsAsWritten) {
    TFormInputx dialog;
    dialog.ResetFields();
    dialog.Header = "<b>Tab</b>";
    dialog.LineLabels[0] = "<b>Tab</b>";
    dialog.Prepare();
    for (QLabel* label : {dialog.LabelKopf, dialog.Labels[0]}) {
        EXPECT_EQ(label->text(), QStringLiteral("<b>Tab</b>"));
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
}

TEST(InputDialog, ADateNoCalendarHoldsIsShownBlank) {
    for (const double garbled : {1e300, -1e300, std::nan("")}) {
        TFormInputx dialog;
        dialog.ResetFields();
        dialog.LineIsDate[0] = true;
        dialog.LineDates[0] = garbled;
        dialog.Prepare();
        dialog.StoreResults();
        EXPECT_EQ(dialog.LineDates[0], 0) << garbled;
        EXPECT_EQ(dialog.LineTexts[0], "") << garbled;
    }
}

TEST(InputDialog, DateZeroIsShownBlank) {
    TFormInputx dialog;
    dialog.ResetFields();
    dialog.LineIsDate[0] = true;
    dialog.Prepare();
    dialog.StoreResults();
    EXPECT_EQ(dialog.LineDates[0], 0);
    EXPECT_EQ(dialog.LineTexts[0], "");
}

}  // namespace
