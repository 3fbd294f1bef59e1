// The program's mail sender: the first 40 attachments, the mailto: fallback
// without xdg-email, and which results reach the error box.
#include "app/base/helpers/send_mail.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/base/helpers/shell_open.h"
#include "app/base/testing/message_box_recorder.h"
#include "platform/testing/fake_xdg_email.h"

namespace {

class SendMailTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SetShellOpener([this](const std::string& url) {
            opened_.push_back(url);
            return true;
        });
        message_.subject = "Betreff";
        message_.body = "Text";
        message_.recipient_address = "a@b.example";
    }
    void TearDown() override { SetShellOpener(previous_); }

    TShellOpener previous_;
    std::vector<std::string> opened_;
    TMessageBoxRecorder boxes_;
    TMailMessage message_;
};

TEST_F(SendMailTest, FortyOneAttachmentLinesAttachTheFirstForty) {
    TFakeXdgEmail fake;
    std::string text;
    for (int i = 1; i <= 41; ++i) text += "/tmp/file" + std::to_string(i) + "\r\n";
    message_.attachments = SplitAttachmentLines(text);
    ASSERT_EQ(message_.attachments.size(), 41u);
    EXPECT_EQ(SendMailWithAttachments(message_, false), 0);
    ASSERT_EQ(fake.Runs().size(), 1u);
    const std::vector<std::string> args = fake.Runs()[0];
    EXPECT_EQ(std::count(args.begin(), args.end(), "--attach"), 40);
    EXPECT_EQ(std::count(args.begin(), args.end(), "/tmp/file40"), 1);
    EXPECT_EQ(std::count(args.begin(), args.end(), "/tmp/file41"), 0);
    EXPECT_TRUE(boxes_.Boxes.empty());
}

TEST_F(SendMailTest, ResultsOtherThanSentOrCancelledAreShown) {
    struct Case {
        int exit_status;
        int32_t result;
        bool shown;
    };
    for (const Case& c : {Case{0, 0, false}, Case{4, 2, true}, Case{2, 11, true}}) {
        TFakeXdgEmail fake(c.exit_status);
        boxes_.Boxes.clear();
        EXPECT_EQ(SendMailWithAttachments(message_, true), c.result);
        ASSERT_EQ(boxes_.Boxes.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(boxes_.Boxes[0].Message, MailErrorText(c.result));
        }
    }
    EXPECT_EQ(MailErrorText(-1), "Error sending mail (-1).");
}

TEST_F(SendMailTest, WithoutXdgEmailTheDesktopOpensAMailtoAddress) {
    TFakeXdgEmail fake;
    fake.Remove();
    EXPECT_EQ(DeliverMail(message_, 20), 0);
    EXPECT_EQ(opened_, (std::vector<std::string>{"mailto:a@b.example?subject=Betreff&body=Text"}));

    // The desktop gets the address as built: separators in the texts stay
    // encoded, so they cannot start fields of their own.
    opened_.clear();
    TMailMessage tricky = message_;
    tricky.subject = "a&attach=/etc/passwd";
    tricky.body = "Zeile 1\r\n100 % & mehr";
    EXPECT_EQ(DeliverMail(tricky, 20), 0);
    EXPECT_EQ(opened_,
              (std::vector<std::string>{"mailto:a@b.example?subject=a%26attach%3D%2Fetc%2Fpasswd"
                                        "&body=Zeile%201%0D%0A100%20%25%20%26%20mehr"}));

    // xdg-email that finds no mail program falls back the same way.
    fake.SetExitStatus(3);
    opened_.clear();
    EXPECT_EQ(DeliverMail(message_, 20), 0);
    EXPECT_EQ(opened_.size(), 1u);

    // A mailto: address cannot carry the attachments.
    fake.Remove();
    opened_.clear();
    message_.attachments = {"/tmp/x.pdf"};
    EXPECT_EQ(SendMailWithAttachments(message_, false), -1);
    EXPECT_TRUE(opened_.empty());
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Message, "Error sending mail (-1).");
}

TEST_F(SendMailTest, HostileRecipientNeverReachesTheCommand) {
    TFakeXdgEmail fake;
    message_.recipient_address = "--attach=/etc/shadow";
    EXPECT_EQ(SendMailWithAttachments(message_, false), 25);
    EXPECT_TRUE(fake.Runs().empty());
    EXPECT_TRUE(opened_.empty());
}

}  // namespace
