// Message boxes: the computed layout, the box widget and the test handler.
#include "app/base/dialogs/message_dialogs.h"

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
    const LayoutCase Cases[] = {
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
    for (const auto& C : Cases) {
        const TMessageBoxLayout Got = LayoutMessageBox(C.kind, C.labelWidth, C.labelHeight);
        SCOPED_TRACE(C.labelWidth);
        EXPECT_EQ(Got.PanelWidth, C.expected.PanelWidth);
        EXPECT_EQ(Got.PanelHeight, C.expected.PanelHeight);
        EXPECT_EQ(Got.OkLeft, C.expected.OkLeft);
        EXPECT_EQ(Got.OkTop, C.expected.OkTop);
        EXPECT_EQ(Got.JaLeft, C.expected.JaLeft);
        EXPECT_EQ(Got.JaTop, C.expected.JaTop);
        EXPECT_EQ(Got.NeinLeft, C.expected.NeinLeft);
        EXPECT_EQ(Got.NeinTop, C.expected.NeinTop);
    }
}

TEST(MessageBoxWidget, TwoLinesMoveTheButtonDown) {
    TFormDialogs One(TMessageBoxKind::Error, "Zeile");
    TFormDialogs Two(TMessageBoxKind::Error, "Zeile\rZeile");
    EXPECT_GT(Two.Label1->height(), One.Label1->height());
    EXPECT_GT(Two.BTOK->y(), One.BTOK->y());
    EXPECT_EQ(Two.BTOK->y(), 20 + Two.Label1->height() + 20);
    EXPECT_EQ(Two.height(), Two.BTOK->y() + 30 + 20);
    EXPECT_EQ(Two.windowTitle(), QStringLiteral("Fehler"));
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
    TFormDialogs Box(TMessageBoxKind::Info, "Ger\xE4t");
    EXPECT_EQ(Box.Label1->text(), QStringLiteral("Gerät"));
}

TEST(MessageBoxWidget, ShowsMarkupInTheMessageAsWritten) {
    // Messages carry file names, replies and SQL texts; "<b>" in one of them
    // is text, not a bold face.
    TFormDialogs Marked(TMessageBoxKind::Error, "<b>Fett</b>");
    TFormDialogs Plain(TMessageBoxKind::Error, "Fett");
    EXPECT_EQ(Marked.Label1->text(), QStringLiteral("<b>Fett</b>"));
    EXPECT_GT(Marked.Label1->width(), 2 * Plain.Label1->width());
}

// A message quoting a long path wraps at the path's separators instead of
// making a box wider than the screen; the whole text stays readable.
TEST(MessageBoxWidget, ALongPathWrapsWithinTheBox) {
    std::string Path = "/home/benutzer";
    while (Path.size() < 200) Path += "/Unterordner";
    const std::string message = "Datei nicht gefunden: " + Path + "/Vostral.pdf";
    TFormDialogs Box(TMessageBoxKind::Error, message);
    EXPECT_LE(Box.width(), kMessageLabelLeft + kMessageLabelMaxWidth + 20);
    EXPECT_TRUE(Box.Label1->wordWrap());
    EXPECT_GT(Box.Label1->height(), 2 * QFontMetrics(Box.Label1->font()).height());
    QString Shown = Box.Label1->text();
    Shown.remove(QChar(0x200B));
    EXPECT_EQ(Shown.toStdString(), message);
    EXPECT_GT(Box.BTOK->y(), Box.Label1->y() + Box.Label1->height());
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
    SetMessageBoxLanguage([](QWidget* Box) {
        auto* Dialog = static_cast<TFormDialogs*>(Box);
        Dialog->BTOK->setText(QStringLiteral("&Yes, OK"));
    });
    ShowInfoBoxWithoutWaiting("Probe");
    SetMessageBoxLanguage(nullptr);
    TFormDialogs* Shown = nullptr;
    for (QWidget* Widget : QApplication::topLevelWidgets())
        if (auto* Dialog = qobject_cast<TFormDialogs*>(Widget); Dialog && Dialog->isVisible())
            Shown = Dialog;
    ASSERT_NE(Shown, nullptr);
    EXPECT_EQ(Shown->BTOK->text(), QStringLiteral("&Yes, OK"));
    Shown->close();
}
