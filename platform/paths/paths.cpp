// Case-insensitive path resolution with a cache of matches, and AppDir.
#include "platform/paths/paths.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/codepage/codepage.h"

namespace {

namespace fs = std::filesystem;

// JoinPath, ResolvePath and SetAppDir pass their input through here first, so the rest of the code
// has only '/' to deal with.
std::string Slashes(std::string_view Part) {
    std::string Out(Part);
    std::replace(Out.begin(), Out.end(), '\\', '/');
    return Out;
}

// The key under which names compare without regard to case. Names that
// CP1252 cannot hold compare byte for byte (with ASCII folded).
std::string FoldName(std::string_view Utf8) {
    const std::string Cp = Utf8ToCp1252(Utf8);
    // The round trip shows whether CP1252 holds the whole name. Only then is the CP1252 key used,
    // which folds "ä" and "Ä" together; a lossy conversion could give two different names the same
    // key.
    if (Cp1252ToUtf8(Cp) == Utf8) return Cp1252UpperCase(Cp);
    std::string Out(Utf8);
    for (char& C : Out) {
        if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
    }
    return "\x01" + Out;  // never equal to a CP1252 key of another name
}

bool Exists(const std::string& Path) {
    std::error_code Ec;
    // symlink_status does not follow links, so a link counts as existing even when its target is
    // gone. An error reads as not existing and does not throw.
    return fs::exists(fs::symlink_status(Path, Ec));
}

// The mutex guards both the override and the matches; take it before touching either.
struct PathState {
    std::mutex mutex;
    std::optional<std::string> appDirOverride;
    // (resolved parent folder, folded component) -> component as on disk.
    std::map<std::pair<std::string, std::string>, std::string> matches;
};

PathState& State() {
    // Built on first use, so it is ready even when called during static initialisation.
    static PathState state;
    return state;
}

// Finds `component` in `folder` ignoring case. Exact matches are tried by the
// caller first. Among several case variants the first in byte order wins,
// so the answer does not depend on the directory's order.
std::optional<std::string> FindInFolder(const std::string& Folder, const std::string& Component) {
    const std::string Key = FoldName(Component);
    auto& state = State();
    {
        // The lock covers the cache lookup but not the directory scan below. Two threads may
        // therefore scan the same folder at once; each stores its own result.
        std::lock_guard Lock(state.mutex);
        auto Hit = state.matches.find({Folder, Key});
        if (Hit != state.matches.end()) {
            if (Exists(JoinPath(Folder, Hit->second))) return Hit->second;
            // The cached name has left the disk, so the entry goes and the folder is scanned
            // again.
            state.matches.erase(Hit);
        }
    }
    std::error_code Ec;
    // An empty folder is the start of a relative path, hence the current directory.
    fs::directory_iterator It(Folder.empty() ? "." : Folder, Ec);
    if (Ec) return std::nullopt;
    std::optional<std::string> Best;
    for (; It != fs::directory_iterator(); It.increment(Ec)) {
        if (Ec) break;
        std::string Name = It->path().filename().string();
        // Upper case sorts first in bytes: of "report" and "Report" the latter wins.
        if (FoldName(Name) == Key && (!Best || Name < *Best)) Best = std::move(Name);
    }
    // Misses are not cached, so a file created later is found by the next lookup.
    if (Best) {
        std::lock_guard Lock(state.mutex);
        state.matches[{Folder, Key}] = *Best;
    }
    return Best;
}

std::string ExecutableFolder() {
    std::error_code Ec;
    const fs::path Exe = fs::read_symlink("/proc/self/exe", Ec);
    // Without the /proc link the current directory stands in for the program folder.
    if (Ec) return fs::current_path(Ec).string();
    return Exe.parent_path().string();
}

std::string WithTrailingSlash(std::string Dir) {
    if (Dir.empty() || Dir.back() != '/') Dir += '/';
    return Dir;
}

}  // namespace

std::string JoinPath(std::string_view Head, std::string_view Tail) {
    std::string A = Slashes(Head);
    std::string B = Slashes(Tail);
    if (A.empty()) return B;
    if (B.empty()) return A;
    while (A.size() > 1 && A.back() == '/') A.pop_back();
    size_t Skip = 0;
    while (Skip < B.size() && B[Skip] == '/') ++Skip;
    // The loop above leaves a lone "/" in place, and adding another separator to it would give
    // "//b" instead of "/b".
    if (A == "/") return A + B.substr(Skip);
    return A + '/' + B.substr(Skip);
}

std::string ResolvePath(std::string_view Path) {
    const std::string Given = Slashes(Path);
    // A path spelled as on disk is returned untouched, without splitting or scanning.
    if (Given.empty() || Exists(Given)) return Given;

    std::vector<std::string> Parts;
    size_t Start = 0;
    // With <= a trailing '/' yields one last empty part, which the loop below skips; End + 1 then
    // moves past the size and ends the loop.
    while (Start <= Given.size()) {
        size_t End = Given.find('/', Start);
        if (End == std::string::npos) End = Given.size();
        Parts.emplace_back(Given.substr(Start, End - Start));
        Start = End + 1;
    }

    const bool Absolute = Given.front() == '/';
    // The empty part before a leading '/' is skipped below, so the root has to be set here.
    std::string Resolved = Absolute ? "/" : "";
    bool Found = true;
    for (const auto& Part : Parts) {
        if (Part.empty() || Part == ".") continue;
        // Once a component is missing, nothing beneath it can be on disk, so the remaining parts
        // are appended as given. ".." is appended too, never searched for.
        if (Found && Part != "..") {
            const std::string Exact = JoinPath(Resolved, Part);
            if (Exists(Exact)) {
                Resolved = Exact;
                continue;
            }
            auto Match = FindInFolder(Resolved, Part);
            if (Match) {
                Resolved = JoinPath(Resolved, *Match);
                continue;
            }
            Found = false;
        }
        Resolved = JoinPath(Resolved, Part);
    }
    // Splitting dropped the trailing '/'. The folder functions below depend on getting it back.
    if (Given.back() == '/') Resolved = WithTrailingSlash(std::move(Resolved));
    return Resolved;
}

void ClearPathCache() {
    std::lock_guard Lock(State().mutex);
    State().matches.clear();
}

std::string AppDir() {
    {
        std::lock_guard Lock(State().mutex);
        // Returns a copy made under the lock, so a later SetAppDir cannot change it.
        if (State().appDirOverride) return *State().appDirOverride;
    }
    // Worked out once, at the first call that finds no override, and kept for the rest of the run.
    static const std::string executableFolder = WithTrailingSlash(ExecutableFolder());
    return executableFolder;
}

void SetAppDir(std::string_view Dir) {
    std::lock_guard Lock(State().mutex);
    if (Dir.empty()) {
        State().appDirOverride.reset();
    } else {
        // The slash is added here so that AppDir ends in '/' with or without an override.
        State().appDirOverride = WithTrailingSlash(Slashes(Dir));
    }
}

std::string AppPath(std::string_view Relative) {
    return ResolvePath(JoinPath(AppDir(), Relative));
}

std::string AppDataDir() {
    return AppPath("Daten/");
}
std::string AppDefaultDir() {
    return AppPath("default/");
}
std::string AppDefaultLangDir(std::string_view Lang) {
    // JoinPath adds no slash at the end, so it is appended here. For "DE" this asks for
    // "Default/DE/", which becomes "default/de/" if the disk spells it so.
    return AppPath(JoinPath("Default", Lang) + '/');
}
std::string AppReportDir(std::string_view Lang) {
    return AppPath(JoinPath("report", Lang) + '/');
}
std::string AppHelpDir(std::string_view Lang) {
    return AppPath(JoinPath("Help", Lang) + '/');
}
