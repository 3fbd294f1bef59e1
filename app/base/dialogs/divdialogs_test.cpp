// Message boxes: the computed layout, the box widget and the test handler.
#include "app/base/dialogs/divdialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <stdexcept>

#include "app/base/dialogs/event_guard.h"
#include "app/base/testing/message_box_recorder.h"

namespace {

struct LayoutCase {
    TMessageBoxKind kind;
    int labelWidth, labelHeight;
    TMessageBoxLayout expected;
};

TEST(MessageBoxLayout, FollowsTheLabel) {
    const LayoutCase cases[] = {
        // A short message keeps the minimum width; the button is centred.
        {TMessageBoxKind::Error, 40, 15, {200, 105, 62, 55, 0, 0, 0, 0}},
        {TMessageBoxKind::Info, 126, 15, {200, 105, 62, 55, 0, 0, 0, 0}},
        // 54 + 127 + 20 = 201: one past the minimum, odd width rounds down.
        {TMessageBoxKind::Info, 127, 15, {201, 105, 63, 55, 0, 0, 0, 0}},
        // A taller label moves the button down with it.
        {TMessageBoxKind::Error, 300, 45, {374, 135, 149, 85, 0, 0, 0, 0}},
        // Question: Ja left of centre, Nein 20 pixels to its right.
        {TMessageBoxKind::Question, 40, 15, {200, 105, 0, 0, 15, 55, 110, 55}},
        {TMessageBoxKind::Question, 301, 30, {375, 120, 0, 0, 102, 70, 197, 70}},
    };
    for (const auto& c : cases) {
        const TMessageBoxLayout got = LayoutMessageBox(c.kind, c.labelWidth, c.labelHeight);
        SCOPED_TRACE(c.labelWidth);
        EXPECT_EQ(got.PanelWidth, c.expected.PanelWidth);
        EXPECT_EQ(got.PanelHeight, c.expected.PanelHeight);
        EXPECT_EQ(got.OkLeft, c.expected.OkLeft);
        EXPECT_EQ(got.OkTop, c.expected.OkTop);
        EXPECT_EQ(got.JaLeft, c.expected.JaLeft);
        EXPECT_EQ(got.JaTop, c.expected.JaTop);
        EXPECT_EQ(got.NeinLeft, c.expected.NeinLeft);
        EXPECT_EQ(got.NeinTop, c.expected.NeinTop);
    }
}

TEST(MessageBoxWidget, TwoLinesMoveTheButtonDown) {
    TFormDialogs one(TMessageBoxKind::Error, "Zeile");
    TFormDialogs two(TMessageBoxKind::Error, "Zeile\rZeile");
    EXPECT_GT(two.Label1->height(), one.Label1->height());
    EXPECT_GT(two.BTOK->y(), one.BTOK->y());
    EXPECT_EQ(two.BTOK->y(), 20 + two.Label1->height() + 20);
    EXPECT_EQ(two.height(), two.BTOK->y() + 30 + 20);
    EXPECT_EQ(two.windowTitle(), QStringLiteral("Fehler"));
}

TEST(MessageBoxWidget, ShowsTheButtonsAndPictureOfItsKind) {
    TFormDialogs question(TMessageBoxKind::Question, "Weiter ?");
    EXPECT_FALSE(question.BTOK->isVisibleTo(&question));
    EXPECT_TRUE(question.BtJa->isVisibleTo(&question));
    EXPECT_TRUE(question.BtNein->isVisibleTo(&question));
    EXPECT_TRUE(question.ImageFrage->isVisibleTo(&question));
    EXPECT_FALSE(question.ImageError->isVisibleTo(&question));

    TFormDialogs info(TMessageBoxKind::Info, "Hinweis");
    EXPECT_TRUE(info.BTOK->isVisibleTo(&info));
    EXPECT_FALSE(info.BtJa->isVisibleTo(&info));
    EXPECT_TRUE(info.ImageInfo->isVisibleTo(&info));
}

TEST(MessageBoxWidget, ShowsCp1252Text) {
    TFormDialogs box(TMessageBoxKind::Info, "Ger\xE4t");
    EXPECT_EQ(box.Label1->text(), QStringLiteral("Gerät"));
}

TEST(MessageBoxWidget, ShowsMarkupInTheMessageAsWritten) {
    // Messages carry file names, replies and SQL texts; "<b>" in one of them
    // is text, not a bold face.
    TFormDialogs marked(TMessageBoxKind::Error, "<b>Fett</b>");
    TFormDialogs plain(TMessageBoxKind::Error, "Fett");
    EXPECT_EQ(marked.Label1->text(), QStringLiteral("<b>Fett</b>"));
    EXPECT_GT(marked.Label1->width(), 2 * plain.Label1->width());
}

// A message quoting a long path wraps at the path's separators instead of
// making a box wider than the screen; the whole text stays readable.
TEST(MessageBoxWidget, ALongPathWrapsWithinTheBox) {
    std::string path = "/home/benutzer";
    while (path.size() < 200) path += "/Unterordner";
    const std::string message = "Datei nicht gefunden: " + path + "/Vostral.pdf";
    TFormDialogs box(TMessageBoxKind::Error, message);
    EXPECT_LE(box.width(), kMessageLabelLeft + kMessageLabelMaxWidth + 20);
    EXPECT_TRUE(box.Label1->wordWrap());
    EXPECT_GT(box.Label1->height(), 2 * QFontMetrics(box.Label1->font()).height());
    QString shown = box.Label1->text();
    shown.remove(QChar(0x200B));
    EXPECT_EQ(shown.toStdString(), message);
    EXPECT_GT(box.BTOK->y(), box.Label1->y() + box.Label1->height());
}

TEST(MessageBoxHandler, ARecordedBoxThatDoesNotWaitIsRecordedToo) {
    TMessageBoxRecorder boxes;
    ShowInfoBoxWithoutWaiting("l\xE4uft noch");
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Kind, TMessageBoxKind::Info);
}

TEST(MessageBoxHandler, RecordsBoxesAndAnswersQuestions) {
    TMessageBoxRecorder boxes;
    boxes.Answers = {true, false};
    ShowErrorBox("a");
    ShowInfoBox("b");
    EXPECT_TRUE(AskYesNo("c"));
    EXPECT_FALSE(AskYesNo("d"));
    EXPECT_FALSE(AskYesNo("e"));  // answers used up: the default
    ASSERT_EQ(boxes.Boxes.size(), 5u);
    EXPECT_EQ(boxes.Boxes[0].Kind, TMessageBoxKind::Error);
    EXPECT_EQ(boxes.Boxes[1].Kind, TMessageBoxKind::Info);
    EXPECT_EQ(boxes.Boxes[2].Kind, TMessageBoxKind::Question);
    EXPECT_EQ(boxes.Boxes[3].Message, "d");
}

TEST(EventGuard, AnExceptionBecomesAnErrorBox) {
    TMessageBoxRecorder boxes;
    EXPECT_TRUE(RunGuarded([] {}));
    EXPECT_FALSE(RunGuarded([] { throw std::runtime_error("Datei defekt"); }));
    EXPECT_FALSE(RunGuarded([] { throw 42; }));
    ASSERT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_EQ(boxes.Boxes[0].Kind, TMessageBoxKind::Error);
    EXPECT_EQ(boxes.Boxes[0].Message, "Datei defekt");
    EXPECT_EQ(boxes.Boxes[1].Message, "Unbekannter Fehler");
}

}  // namespace

// Every box takes the interface language before it shows (in English the
// question's buttons then read Yes and No).
TEST(MessageBoxLanguage, IsAppliedToEveryBoxBeforeItShows) {
    SetMessageBoxLanguage([](QWidget* box) {
        auto* dialog = static_cast<TFormDialogs*>(box);
        dialog->BTOK->setText(QStringLiteral("&Yes, OK"));
    });
    ShowInfoBoxWithoutWaiting("Probe");
    SetMessageBoxLanguage(nullptr);
    TFormDialogs* shown = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<TFormDialogs*>(widget); dialog && dialog->isVisible())
            shown = dialog;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->BTOK->text(), QStringLiteral("&Yes, OK"));
    shown->close();
}
