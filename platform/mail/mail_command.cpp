// xdg-email's command line, the mailto: fallback and running the command.
#include "platform/mail/mail_command.h"

#include <errno.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/codepage/codepage.h"

// POSIX leaves this declaration to the program. RunCommand passes it on, so the child inherits the
// current environment.
extern char** environ;

namespace {

// A NUL cannot travel in an argument; the rest of the text can.
std::string ArgumentText(const std::string& Cp1252) {
    std::string Utf8 = Cp1252ToUtf8(Cp1252);
    // RunCommand hands arguments over as C strings, so a NUL left in the text would cut off
    // everything after it.
    for (char& C : Utf8)
        if (C == '\0') C = ' ';
    return Utf8;
}

std::string PercentEncoded(const std::string& Utf8) {
    static const char KHex[] = "0123456789ABCDEF";
    std::string Out;
    // The bytes must be unsigned: a negative char would make C >> 4 a negative index into KHex. A
    // CP1252 "ü" arrives here as C3 BC and leaves as "%C3%BC".
    for (unsigned char C : Utf8) {
        const bool Unreserved = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') ||
                                (C >= '0' && C <= '9') || C == '-' || C == '.' || C == '_' ||
                                C == '~' || C == '@';
        if (Unreserved) {
            Out += static_cast<char>(C);
        } else {
            Out += '%';
            Out += KHex[C >> 4];
            Out += KHex[C & 15];
        }
    }
    return Out;
}

// Waits for the child, pumping between looks: on its pid descriptor where
// the kernel has one, else on short timed polls.
int WaitForChild(pid_t Pid, const std::function<void()>& Pump) {
    int Status = 0;
    // With nothing to pump the wait can simply block; a signal that interrupts it only restarts
    // it.
    if (!Pump) {
        while (waitpid(Pid, &Status, 0) < 0)
            if (errno != EINTR) return -1;
    } else {
        // A negative descriptor (the kernel lacks the call, for instance) is no error here: the
        // loop then works by timeout alone.
        const int Pidfd = static_cast<int>(syscall(SYS_pidfd_open, Pid, 0));
        for (;;) {
            // WNOHANG returns 0 while the child still runs. Looking before pumping means a child
            // that has already ended costs no further wait.
            const pid_t Done = waitpid(Pid, &Status, WNOHANG);
            if (Done == Pid) break;
            if (Done < 0 && errno != EINTR) {
                if (Pidfd >= 0) close(Pidfd);
                return -1;
            }
            pollfd Fd{Pidfd, POLLIN, 0};
            // The descriptor becomes readable when the child ends, which cuts the wait short.
            // Without one this is a plain 10 ms sleep, so Pump gets its turn about that often
            // either way.
            poll(Pidfd >= 0 ? &Fd : nullptr, Pidfd >= 0 ? 1 : 0, 10);
            Pump();
        }
        if (Pidfd >= 0) close(Pidfd);
    }
    if (WIFEXITED(Status)) return WEXITSTATUS(Status);
    // A child killed by signal 9 yields 137, which MailResultOfExitStatus turns into Failure.
    if (WIFSIGNALED(Status)) return 128 + WTERMSIG(Status);
    return -1;
}

}  // namespace

bool IsPlainMailAddress(const std::string& Address) {
    if (!Address.empty() && Address[0] == '-') return false;
    for (unsigned char C : Address) {
        if (C < 0x21 || C == 0x7F) return false;
        // strchr would also match the terminating NUL, but the control character check above has
        // already refused that byte. Bytes from 0x80 up pass.
        if (std::strchr(":,;?&<>\"'\\()[]", C)) return false;
    }
    return true;
}

int32_t CheckMailMessage(const TMailMessage& Message) {
    if (!IsPlainMailAddress(Message.recipient_address)) return MailResult::InvalidRecipients;
    // Sizes are CP1252 bytes before conversion. A total of 34133 still passes (102399 after
    // tripling); 34134 gives 102402 and is refused.
    size_t Total = Message.subject.size() + Message.body.size();
    for (const std::string& Path : Message.attachments) {
        // A NUL would shorten the path once it is passed as a C string, and so name another file.
        if (Path.empty() || Path.find('\0') != std::string::npos)
            return MailResult::AttachmentNotFound;
        Total += Path.size();
    }
    // UTF-8 takes up to three bytes for a CP1252 character.
    if (Total * 3 > kMaxMailText) return MailResult::TextTooLarge;
    return MailResult::Success;
}

std::vector<std::string> XdgEmailArguments(const TMailMessage& Message) {
    std::vector<std::string> Args = {"xdg-email", "--utf8"};
    if (!Message.subject.empty())
        Args.insert(Args.end(), {"--subject", ArgumentText(Message.subject)});
    if (!Message.body.empty()) Args.insert(Args.end(), {"--body", ArgumentText(Message.body)});
    // Paths go in unchanged, without the CP1252 conversion that the texts get.
    for (const std::string& Path : Message.attachments) Args.insert(Args.end(), {"--attach", Path});
    if (!Message.recipient_address.empty()) Args.push_back(ArgumentText(Message.recipient_address));
    return Args;
}

std::string MailtoUrl(const TMailMessage& Message) {
    std::string url = "mailto:" + PercentEncoded(Cp1252ToUtf8(Message.recipient_address));
    // The first field that is written takes '?', later ones '&'. An empty field returns before the
    // switch, so a mail with only a body still gets "?body=".
    char Separator = '?';
    auto Add = [&](const char* Name, const std::string& Value) {
        if (Value.empty()) return;
        url += Separator;
        url += Name;
        url += '=';
        url += PercentEncoded(Cp1252ToUtf8(Value));
        Separator = '&';
    };
    Add("subject", Message.subject);
    Add("body", Message.body);
    return url;
}

// xdg-email: 0 success, 1 syntax error, 2 a file does not exist, 3 a
// required tool is missing, 4 the action failed, 5 a file cannot be read.
int32_t MailResultOfExitStatus(int ExitStatus) {
    switch (ExitStatus) {
        case 0:
            return MailResult::Success;
        case 1:
            return MailResult::InvalidMessage;
        case 2:
            return MailResult::AttachmentNotFound;
        case 3:
            return MailResult::NoMailClient;
        case 5:
            return MailResult::AttachmentOpenFailure;
        // Takes status 4, the 128 + signal values and the -1 of a failed wait.
        default:
            return MailResult::Failure;
    }
}

TCommandRun RunCommand(const std::vector<std::string>& Arguments,
                       const std::function<void()>& Pump) {
    TCommandRun Run;
    if (Arguments.empty()) {
        Run.not_found = true;
        return Run;
    }
    std::vector<char*> Argv;
    // The pointers borrow from Arguments, which outlives the spawn call; the list has to end with
    // a null pointer.
    for (const std::string& Arg : Arguments) Argv.push_back(const_cast<char*>(Arg.c_str()));
    Argv.push_back(nullptr);
    pid_t Pid = 0;
    const int Error = posix_spawnp(&Pid, Argv[0], nullptr, nullptr, Argv.data(), environ);
    if (Error != 0) {
        // posix_spawnp returns the error number itself instead of setting errno. A file that may
        // not be executed counts as not found, and exit_status keeps its -1.
        Run.not_found = Error == ENOENT || Error == EACCES;
        Run.too_long = Error == E2BIG;
        return Run;
    }
    Run.exit_status = WaitForChild(Pid, Pump);
    return Run;
}
