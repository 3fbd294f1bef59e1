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
    // The opener installed here notes the address and reports it as accepted, so no desktop
    // program starts. It captures the fixture, so TearDown has to put the previous opener back
    // before the fixture is gone.
    void SetUp() override {
        previous_ = SetShellOpener([this](const std::string& Url) {
            opened_.push_back(Url);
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

// The list is built as the sender's callers would have it, one path per line ended by CR LF. The
// splitter must deliver all 41 paths, so that the limit of 40 is seen to come from the sender and
// not from the splitting.
TEST_F(SendMailTest, FortyOneAttachmentLinesAttachTheFirstForty) {
    TFakeXdgEmail Fake;
    std::string Text;
    for (int I = 1; I <= 41; ++I) Text += "/tmp/file" + std::to_string(I) + "\r\n";
    message_.attachments = SplitAttachmentLines(Text);
    ASSERT_EQ(message_.attachments.size(), 41u);
    EXPECT_EQ(SendMailWithAttachments(message_, false), 0);
    ASSERT_EQ(Fake.Runs().size(), 1u);
    const std::vector<std::string> Args = Fake.Runs()[0];
    EXPECT_EQ(std::count(Args.begin(), Args.end(), "--attach"), 40);
    // The limit keeps the order of the list: path 40 is still handed over and path 41 is dropped
    // without an error box.
    EXPECT_EQ(std::count(Args.begin(), Args.end(), "/tmp/file40"), 1);
    EXPECT_EQ(std::count(Args.begin(), Args.end(), "/tmp/file41"), 0);
    EXPECT_TRUE(boxes_.Boxes.empty());
}

TEST_F(SendMailTest, ResultsOtherThanSentOrCancelledAreShown) {
    struct Case {
        int exit_status;
        int32_t result;
        bool shown;
    };
    // Exit status 4 comes back as result 2 and exit status 2 as result 11, so the two numberings
    // must not be mixed up. NoDialog is true here, and the error box is expected all the same.
    for (const Case& C : {Case{0, 0, false}, Case{4, 2, true}, Case{2, 11, true}}) {
        TFakeXdgEmail Fake(C.exit_status);
        // The recorder lives for the whole test, so boxes of the case before have to be dropped
        // first.
        boxes_.Boxes.clear();
        EXPECT_EQ(SendMailWithAttachments(message_, true), C.result);
        ASSERT_EQ(boxes_.Boxes.size(), C.shown ? 1u : 0u);
        if (C.shown) {
            EXPECT_EQ(boxes_.Boxes[0].Message, MailErrorText(C.result));
        }
    }
    EXPECT_EQ(MailErrorText(-1), "Error sending mail (-1).");
}

TEST_F(SendMailTest, WithoutXdgEmailTheDesktopOpensAMailtoAddress) {
    TFakeXdgEmail Fake;
    Fake.Remove();
    EXPECT_EQ(DeliverMail(message_, 20), 0);
    EXPECT_EQ(opened_, (std::vector<std::string>{"mailto:a@b.example?subject=Betreff&body=Text"}));

    // The desktop gets the address as built: separators in the texts stay
    // encoded, so they cannot start fields of their own.
    opened_.clear();
    TMailMessage Tricky = message_;
    Tricky.subject = "a&attach=/etc/passwd";
    // CR LF becomes %0D%0A, a blank %20 rather than a plus sign, and the percent sign itself %25.
    Tricky.body = "Zeile 1\r\n100 % & mehr";
    EXPECT_EQ(DeliverMail(Tricky, 20), 0);
    EXPECT_EQ(opened_,
              (std::vector<std::string>{"mailto:a@b.example?subject=a%26attach%3D%2Fetc%2Fpasswd"
                                        "&body=Zeile%201%0D%0A100%20%25%20%26%20mehr"}));

    // xdg-email that finds no mail program falls back the same way.
    Fake.SetExitStatus(3);
    opened_.clear();
    EXPECT_EQ(DeliverMail(message_, 20), 0);
    EXPECT_EQ(opened_.size(), 1u);

    // A mailto: address cannot carry the attachments.
    Fake.Remove();
    opened_.clear();
    message_.attachments = {"/tmp/x.pdf"};
    // With an attachment the missing command gives -1, and the opener must not be called: a
    // message that silently lost its attachment would be worse than an error.
    EXPECT_EQ(SendMailWithAttachments(message_, false), -1);
    EXPECT_TRUE(opened_.empty());
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Message, "Error sending mail (-1).");
}

TEST_F(SendMailTest, HostileRecipientNeverReachesTheCommand) {
    TFakeXdgEmail Fake;
    // The recipient starts like a command option. Result 25 has to come back before either way out
    // is tried, neither xdg-email nor the mailto: address.
    message_.recipient_address = "--attach=/etc/shadow";
    EXPECT_EQ(SendMailWithAttachments(message_, false), 25);
    EXPECT_TRUE(Fake.Runs().empty());
    EXPECT_TRUE(opened_.empty());
}

}  // namespace
