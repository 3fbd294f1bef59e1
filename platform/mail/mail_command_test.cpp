// xdg-email's command line, the mailto: fallback, the exit statuses and a
// run of a stand-in command.
#include "platform/mail/mail_command.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_xdg_email.h"

namespace {

// A mail with all the fields that reach the client, plus an originator address that must not show
// up in any expected command line or URL.
TMailMessage Sample() {
    TMailMessage Message;
    Message.subject = "Messung Nr. 7";
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows: "\xDFe" would be read as one number.
    Message.body =
        "Zeile 1\r\nGr\xFC\xDF"
        "e";
    Message.recipient_address = "kunde@example.org";
    Message.originator_address = "ich@example.org";
    return Message;
}

TEST(MailCommandTest, ArgumentsCarrySubjectBodyAttachmentsAndRecipientAsUtf8) {
    TMailMessage Message = Sample();
    // The blank in the second path checks that a path stays a single argument; no shell splits the
    // list.
    Message.attachments = {"/tmp/a.pdf", "/tmp/b c.pmt"};
    EXPECT_EQ(XdgEmailArguments(Message),
              (std::vector<std::string>{
                  "xdg-email", "--utf8", "--subject", "Messung Nr. 7", "--body",
                  "Zeile 1\r\nGr\xC3\xBC\xC3\x9F"
                  "e",
                  "--attach", "/tmp/a.pdf", "--attach", "/tmp/b c.pmt", "kunde@example.org"}));
    // An empty message leaves out every option, not just its value.
    EXPECT_EQ(XdgEmailArguments(TMailMessage{}), (std::vector<std::string>{"xdg-email", "--utf8"}));
}

TEST(MailCommandTest, MailtoUrlIsPercentEncoded) {
    EXPECT_EQ(MailtoUrl(Sample()),
              "mailto:kunde@example.org?subject=Messung%20Nr.%207"
              "&body=Zeile%201%0D%0AGr%C3%BC%C3%9Fe");
    TMailMessage OnlyBody;
    // These characters have a meaning of their own in a query, so they must come out encoded or
    // the body would end at the '&'. With no subject the body also has to take the '?'.
    OnlyBody.body = "a&b=c?";
    EXPECT_EQ(MailtoUrl(OnlyBody), "mailto:?body=a%26b%3Dc%3F");
}

TEST(MailCommandTest, RecipientMustBePlain) {
    struct Case {
        const char* address;
        bool plain;
    };
    // Each refused address breaks a rule of its own kind: a leading '-', a ':', a blank, a comma,
    // a control character, a quote. The empty one passes because the client then asks for the
    // recipient.
    for (const Case& C : {Case{"", true}, Case{"a.b-c@d.example", true}, Case{"-x@y", false},
                          Case{"--attach=/etc/passwd", false}, Case{"mailto:a@b?attach=x", false},
                          Case{"a@b c", false}, Case{"a@b,c@d", false}, Case{"a@b\n", false},
                          Case{"\"a\"@b", false}})
        EXPECT_EQ(IsPlainMailAddress(C.address), C.plain) << C.address;

    TMailMessage Message = Sample();
    Message.recipient_address = "-x@y";
    EXPECT_EQ(CheckMailMessage(Message), MailResult::InvalidRecipients);
    Message = Sample();
    // The body alone is three times the limit once tripled, so the subject's length does not
    // matter here.
    Message.body.assign(kMaxMailText, 'x');
    EXPECT_EQ(CheckMailMessage(Message), MailResult::TextTooLarge);
    EXPECT_EQ(CheckMailMessage(Sample()), MailResult::Success);
}

TEST(MailCommandTest, ExitStatusesMapOntoMailResults) {
    struct Case {
        int status;
        int32_t result;
    };
    // 137 stands for a child ended by signal 9 (128 + 9) and falls to the default case, as 4 does.
    for (const Case& C :
         {Case{0, 0}, Case{1, 17}, Case{2, 11}, Case{3, -1}, Case{4, 2}, Case{5, 12}, Case{137, 2}})
        EXPECT_EQ(MailResultOfExitStatus(C.status), C.result) << C.status;
}

TEST(MailCommandTest, RunsTheCommandFoundOnPathAndPumpsWhileWaiting) {
    TFakeXdgEmail Fake(4);
    int Pumps = 0;
    // Passing a pump takes the polling branch of WaitForChild; the later calls without one take
    // the blocking wait.
    const TCommandRun Run = RunCommand(XdgEmailArguments(Sample()), [&] { ++Pumps; });
    EXPECT_EQ(Run.exit_status, 4);
    EXPECT_FALSE(Run.not_found);
    ASSERT_EQ(Fake.Runs().size(), 1u);
    EXPECT_EQ(Fake.Runs()[0].back(), "kunde@example.org");

    Fake.SetExitStatus(0);
    EXPECT_EQ(RunCommand({"xdg-email", "--utf8"}).exit_status, 0);
    EXPECT_EQ(Fake.Runs().size(), 2u);

    Fake.Remove();
    // The spawn itself fails here, so exit_status still holds its initial -1.
    const TCommandRun Missing = RunCommand({"xdg-email-not-there-at-all"});
    EXPECT_TRUE(Missing.not_found);
    EXPECT_EQ(Missing.exit_status, -1);
}

}  // namespace
