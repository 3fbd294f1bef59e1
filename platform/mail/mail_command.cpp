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

extern char** environ;

namespace {

// A NUL cannot travel in an argument; the rest of the text can.
std::string ArgumentText(const std::string& cp1252) {
    std::string utf8 = Cp1252ToUtf8(cp1252);
    for (char& c : utf8)
        if (c == '\0') c = ' ';
    return utf8;
}

std::string PercentEncoded(const std::string& utf8) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : utf8) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~' || c == '@';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Waits for the child, pumping between looks: on its pid descriptor where
// the kernel has one, else on short timed polls.
int WaitForChild(pid_t pid, const std::function<void()>& pump) {
    int status = 0;
    if (!pump) {
        while (waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) return -1;
    } else {
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        for (;;) {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) break;
            if (done < 0 && errno != EINTR) {
                if (pidfd >= 0) close(pidfd);
                return -1;
            }
            pollfd fd{pidfd, POLLIN, 0};
            poll(pidfd >= 0 ? &fd : nullptr, pidfd >= 0 ? 1 : 0, 10);
            pump();
        }
        if (pidfd >= 0) close(pidfd);
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

bool IsPlainMailAddress(const std::string& address) {
    if (!address.empty() && address[0] == '-') return false;
    for (unsigned char c : address) {
        if (c < 0x21 || c == 0x7F) return false;
        if (std::strchr(":,;?&<>\"'\\()[]", c)) return false;
    }
    return true;
}

int32_t CheckMailMessage(const TMailMessage& message) {
    if (!IsPlainMailAddress(message.recipient_address)) return MailResult::InvalidRecipients;
    size_t total = message.subject.size() + message.body.size();
    for (const std::string& path : message.attachments) {
        if (path.empty() || path.find('\0') != std::string::npos)
            return MailResult::AttachmentNotFound;
        total += path.size();
    }
    // UTF-8 takes up to three bytes for a CP1252 character.
    if (total * 3 > kMaxMailText) return MailResult::TextTooLarge;
    return MailResult::Success;
}

std::vector<std::string> XdgEmailArguments(const TMailMessage& message) {
    std::vector<std::string> args = {"xdg-email", "--utf8"};
    if (!message.subject.empty())
        args.insert(args.end(), {"--subject", ArgumentText(message.subject)});
    if (!message.body.empty()) args.insert(args.end(), {"--body", ArgumentText(message.body)});
    for (const std::string& path : message.attachments) args.insert(args.end(), {"--attach", path});
    if (!message.recipient_address.empty()) args.push_back(ArgumentText(message.recipient_address));
    return args;
}

std::string MailtoUrl(const TMailMessage& message) {
    std::string url = "mailto:" + PercentEncoded(Cp1252ToUtf8(message.recipient_address));
    char separator = '?';
    auto add = [&](const char* name, const std::string& value) {
        if (value.empty()) return;
        url += separator;
        url += name;
        url += '=';
        url += PercentEncoded(Cp1252ToUtf8(value));
        separator = '&';
    };
    add("subject", message.subject);
    add("body", message.body);
    return url;
}

// xdg-email: 0 success, 1 syntax error, 2 a file does not exist, 3 a
// required tool is missing, 4 the action failed, 5 a file cannot be read.
int32_t MailResultOfExitStatus(int exit_status) {
    switch (exit_status) {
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
        default:
            return MailResult::Failure;
    }
}

TCommandRun RunCommand(const std::vector<std::string>& arguments,
                       const std::function<void()>& pump) {
    TCommandRun run;
    if (arguments.empty()) {
        run.not_found = true;
        return run;
    }
    std::vector<char*> argv;
    for (const std::string& arg : arguments) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        run.not_found = error == ENOENT || error == EACCES;
        run.too_long = error == E2BIG;
        return run;
    }
    run.exit_status = WaitForChild(pid, pump);
    return run;
}
