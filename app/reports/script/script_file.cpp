// Reading and writing script files.
#include "app/reports/script/script_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"

namespace {

// Locates, reads, splits and replaces script files. Paths are UTF-8 while script names and
// messages are CP1252, so a name is converted on its way into a path and a path on its way into a
// message. Reading and splitting return a message on failure and fill the caller's variable only
// on success. Writing goes to a temporary file that takes the script's name once it is complete.
std::string ShownPath(const std::string& Path) {
    return Utf8ToCp1252(Path);
}

bool WriteAll(int Fd, const std::string& Text) {
    size_t Done = 0;
    // write() may take only part of the text, so the loop goes on from Done; a call interrupted by
    // a signal is repeated.
    while (Done < Text.size()) {
        const ssize_t Written = ::write(Fd, Text.data() + Done, Text.size() - Done);
        if (Written < 0 && errno == EINTR) continue;
        if (Written <= 0) return false;
        Done += static_cast<size_t>(Written);
    }
    return true;
}

}  // namespace

std::string ScriptFilePath(std::string_view Lang, std::string_view Name) {
    return ResolvePath(JoinPath(AppDir(), "report", Lang, Cp1252ToUtf8(Name)));
}

bool IsPlainScriptName(std::string_view Name) {
    return !Name.empty() && Name.find_first_of("/\\") == std::string_view::npos && Name != "." &&
           Name != "..";
}

std::string InvalidScriptNameMessage(std::string_view Name) {
    return "Script name " + std::string(Name) + " is not a file name of the report folder";
}

std::string MissingScriptMessage(const std::string& Path) {
    return "File " + ShownPath(Path) + " does not exist";
}

std::optional<std::string> ReadScriptText(const std::string& Path, std::string& Text) {
    struct stat Info {};
    // A folder or device of that name counts as missing, too.
    if (::stat(Path.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode)) {
        return MissingScriptMessage(Path);
    }
    if (static_cast<uint64_t>(Info.st_size) > kScriptMaxFileBytes) {
        return "File " + ShownPath(Path) + " is larger than " +
               std::to_string(kScriptMaxFileBytes / 1024) + " KB";
    }
    std::ifstream In(Path, std::ios::binary);
    std::string Read;
    // One byte more than the limit: a file that is too large shows itself by filling it.
    Read.resize(kScriptMaxFileBytes + 1);
    In.read(Read.data(), static_cast<std::streamsize>(Read.size()));
    if (In.bad()) return "File " + ShownPath(Path) + " cannot be read";
    Read.resize(static_cast<size_t>(In.gcount()));
    // The file may have grown since it was measured.
    if (Read.size() > kScriptMaxFileBytes) {
        return "File " + ShownPath(Path) + " is larger than " +
               std::to_string(kScriptMaxFileBytes / 1024) + " KB";
    }
    Text = std::move(Read);
    return std::nullopt;
}

std::vector<std::string> SplitAtLineEnds(std::string_view Text, size_t Limit) {
    std::vector<std::string> Lines;
    size_t Start = 0;
    // Stops at Limit + 1 lines, enough for the caller to see the excess without splitting the
    // rest. A line end at the very end adds no empty line: "NL\r\n" gives one line.
    while (Start < Text.size() && Lines.size() <= Limit) {
        size_t End = Text.find_first_of("\r\n", Start);
        if (End == std::string_view::npos) End = Text.size();
        Lines.emplace_back(Text.substr(Start, End - Start));
        Start = End + 1;
        // CR LF is one line end; without this step "NL\r\nNL" would give an empty line in between.
        if (End < Text.size() && Text[End] == '\r' && Start < Text.size() && Text[Start] == '\n')
            ++Start;
    }
    return Lines;
}

std::optional<std::string> SplitScriptLines(const std::string& Text,
                                            std::vector<std::string>& Lines) {
    std::vector<std::string> Split = SplitAtLineEnds(Text, kScriptMaxLines);
    if (Split.size() > kScriptMaxLines) {
        return "Script has more than " + std::to_string(kScriptMaxLines) + " lines";
    }
    Lines = std::move(Split);
    return std::nullopt;
}

std::optional<std::string> ReadScriptLines(const std::string& Path,
                                           std::vector<std::string>& Lines) {
    std::string Text;
    if (auto Error = ReadScriptText(Path, Text)) return Error;
    return SplitScriptLines(Text, Lines);
}

std::optional<std::string> WriteScriptText(const std::string& Path, const std::string& Text) {
    const std::string Failed = "File " + ShownPath(Path) + " cannot be saved";
    std::string Temp = Path + ".XXXXXX";
    // The file lies beside the script, so the rename stays within one file system and replaces the
    // script in a single step.
    const int Fd = ::mkstemp(Temp.data());
    if (Fd < 0) return Failed + ": " + std::strerror(errno);
    // mkstemp creates the file for its owner only, hence the wider mode. fsync comes before the
    // rename so that the script's name does not pass to unwritten data.
    bool Ok = ::fchmod(Fd, 0644) == 0 && WriteAll(Fd, Text) && ::fsync(Fd) == 0;
    const int Error = errno;
    // close() stands first so that the descriptor is closed after an earlier failure as well.
    Ok = ::close(Fd) == 0 && Ok;
    if (Ok) Ok = ::rename(Temp.c_str(), Path.c_str()) == 0;
    if (!Ok) {
        // Taken before unlink, which may change errno.
        const int Saved = errno ? errno : Error;
        ::unlink(Temp.c_str());
        return Failed + ": " + std::strerror(Saved);
    }
    return std::nullopt;
}

std::string WithCrLf(const std::string& Text) {
    std::string Result;
    Result.reserve(Text.size() + Text.size() / 16);
    for (size_t I = 0; I < Text.size(); ++I) {
        const char C = Text[I];
        if (C == '\r') {
            Result += "\r\n";
            // Skips the LF of a CR LF pair, so text that already has CR LF stays as it is.
            if (I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
        } else if (C == '\n') {
            Result += "\r\n";
        } else {
            Result += C;
        }
    }
    return Result;
}
