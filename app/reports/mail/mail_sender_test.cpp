// The report's e-mail by mode: the command line xdg-email is given (a
// stand-in that records it), the assistant's fields, and the messages.
#include "app/reports/mail/mail_sender.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>

#include "app/base/testing/message_box_recorder.h"
#include "app/reports/mail/form_mail.h"
#include "platform/testing/fake_xdg_email.h"
#include "platform/ui/qt_text.h"

namespace {

// Runs the mail sender and the assistant against a recorded mail command and recorded message
// boxes. ShowMailAssistant blocks while its window is open, so a test first queues an action with
// WhenAssistantShows and then makes the call. The action works on the live form and closes it with
// one of its buttons, after which the test reads the arguments from fake_ and the errors from
// boxes_.
const std::vector<std::string> kRows = {"  Messbericht", "", "     O2   3,5 %"};
// The rows joined by CR LF: the empty row leaves two line ends together, and leading blanks
// survive.
const std::string kBody = "  Messbericht\r\n\r\n     O2   3,5 %";

// Runs Action on the mail assistant once it is shown modally.
void WhenAssistantShows(std::function<void(TFormMail&)> Action, bool* Shown) {
    // The zero timer fires once an event loop runs, which for a shown assistant is the one inside
    // exec. Without a modal form the action is skipped and Shown keeps its value.
    QTimer::singleShot(0, [Action, Shown] {
        auto* Form = qobject_cast<TFormMail*>(QApplication::activeModalWidget());
        if (!Form) return;
        *Shown = true;
        // The action has to close the form, or exec would not return.
        Action(*Form);
    });
}

// GoogleTest builds a new fixture for each test, so recorded runs and boxes do not carry over.
class MailSenderTest : public ::testing::Test {
protected:
    TFakeXdgEmail fake_;
    TMessageBoxRecorder boxes_;
};

TEST_F(MailSenderTest, EachModeGivesItsCommandLine) {
    const std::vector<std::string> Expected = {"--utf8", "--subject", "Messung 12",
                                               "--body", kBody,       "kunde@example.org"};
    struct Case {
        int mode;
        bool assistant;  // shown, then sent with "SENDEN"
        bool sent;
    };
    // The modes include both sides of each limit: 0 and -1 still open the window, 5 does nothing.
    // The -1 case leaves through RxSpExit, which must not send.
    for (const Case& C :
         {Case{0, true, true}, Case{1, true, true}, Case{2, true, true}, Case{3, false, true},
          Case{4, false, true}, Case{5, false, false}, Case{-1, true, false}}) {
        // The recorder keeps the runs of earlier cases, so only the growth in this pass counts.
        const size_t Before = fake_.Runs().size();
        bool shown = false;
        WhenAssistantShows(
            [&C](TFormMail& Form) {
                if (C.sent)
                    Form.BtSenden->click();
                else
                    Form.RxSpExit->click();
            },
            &shown);
        ShowMailAssistant(C.mode, "ich@example.org", " kunde@example.org  ", "Messung 12", kRows);
        // When no window opened, the queued action may still be waiting. It has to run now, while
        // C and shown exist, and not inside the next case's window.
        QApplication::processEvents();
        EXPECT_EQ(shown, C.assistant) << C.mode;
        ASSERT_EQ(fake_.Runs().size(), Before + (C.sent ? 1 : 0)) << C.mode;
        if (C.sent) {
            EXPECT_EQ(fake_.Runs().back(), Expected) << C.mode;
        }
    }
    EXPECT_TRUE(boxes_.Boxes.empty());
}

TEST_F(MailSenderTest, AssistantShowsTheReportAndSendsWhatTheUserEdited) {
    bool shown = false;
    WhenAssistantShows(
        [](TFormMail& Form) {
            EXPECT_EQ(Form.windowTitle(), "Mail Assistent");
            EXPECT_EQ(Form.size(), QSize(500, 400));
            EXPECT_EQ(Form.LabelAbsender->text(), "ich@example.org");
            EXPECT_EQ(Form.EditBetreff->text(), "Messung 12");
            EXPECT_EQ(QStringToCp1252(Form.memotext->toPlainText()),
                      "  Messbericht\n\n     O2   3,5 %");
            // Widened to the panel less their left edge and 20 pixels.
            EXPECT_EQ(Form.EditZiel->width(), Form.Panel1->width() - Form.EditZiel->x() - 20);
            Form.EditZiel->setText(" neu@example.org ");
            Form.EditBetreff->setText(
                Cp1252ToQString("Gr\xFC\xDF"
                                "e"));
            Form.BtSenden->click();
        },
        &shown);
    ShowMailAssistant(2, "ich@example.org", "kunde@example.org", "Messung 12", kRows);
    ASSERT_TRUE(shown);
    ASSERT_EQ(fake_.Runs().size(), 1u);
    const std::vector<std::string> Args = fake_.Runs()[0];
    // The subject follows "--utf8" and "--subject". Its Windows-1252 bytes FC and DF must arrive
    // as the UTF-8 pairs C3 BC and C3 9F.
    EXPECT_EQ(Args[2],
              "Gr\xC3\xBC\xC3\x9F"
              "e");
    EXPECT_EQ(Args.back(), "neu@example.org");
}

TEST_F(MailSenderTest, EveryFailureIsShownOnce) {
    // The command's exit status 4 is expected as result 2 in the message.
    fake_.SetExitStatus(4);
    ShowMailAssistant(3, "", "kunde@example.org", "Messung", kRows);
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Message, "Error sending mail (2).");

    // Unlike the program's sender, a cancel (1) is shown as well.
    boxes_.Boxes.clear();
    fake_.Remove();
    TMailMessage message;
    message.attachments = {"/tmp/a"};
    EXPECT_EQ(SendMapiMail(message, false), -1);
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Message, "Error sending mail (-1).");
}

TEST_F(MailSenderTest, TwentyFiveAttachmentsAttachTheFirstTwenty) {
    TMailMessage message;
    for (int I = 1; I <= 25; ++I) message.attachments.push_back("/tmp/f" + std::to_string(I));
    EXPECT_EQ(SendMapiMail(message, false), 0);
    const std::vector<std::string> Args = fake_.Runs().at(0);
    EXPECT_EQ(std::count(Args.begin(), Args.end(), "--attach"), 20);
    // The message has no recipient, so the last argument is the last attachment that was kept.
    EXPECT_EQ(Args.back(), "/tmp/f20");
}

}  // namespace
