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

std::string Slashes(std::string_view part) {
    std::string out(part);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// The key under which names compare without regard to case. Names that
// CP1252 cannot hold compare byte for byte (with ASCII folded).
std::string FoldName(std::string_view utf8) {
    const std::string cp = Utf8ToCp1252(utf8);
    if (Cp1252ToUtf8(cp) == utf8) return Cp1252UpperCase(cp);
    std::string out(utf8);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return "\x01" + out;  // never equal to a CP1252 key of another name
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

struct PathState {
    std::mutex mutex;
    std::optional<std::string> appDirOverride;
    // (resolved parent folder, folded component) -> component as on disk.
    std::map<std::pair<std::string, std::string>, std::string> matches;
};

PathState& State() {
    static PathState state;
    return state;
}

// Finds `component` in `folder` ignoring case. Exact matches are tried by the
// caller first. Among several case variants the first in byte order wins,
// so the answer does not depend on the directory's order.
std::optional<std::string> FindInFolder(const std::string& folder, const std::string& component) {
    const std::string key = FoldName(component);
    auto& state = State();
    {
        std::lock_guard lock(state.mutex);
        auto hit = state.matches.find({folder, key});
        if (hit != state.matches.end()) {
            if (Exists(JoinPath(folder, hit->second))) return hit->second;
            state.matches.erase(hit);
        }
    }
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? "." : folder, ec);
    if (ec) return std::nullopt;
    std::optional<std::string> best;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (FoldName(name) == key && (!best || name < *best)) best = std::move(name);
    }
    if (best) {
        std::lock_guard lock(state.mutex);
        state.matches[{folder, key}] = *best;
    }
    return best;
}

std::string ExecutableFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec).string();
    return exe.parent_path().string();
}

std::string WithTrailingSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace

std::string JoinPath(std::string_view head, std::string_view tail) {
    std::string a = Slashes(head);
    std::string b = Slashes(tail);
    if (a.empty()) return b;
    if (b.empty()) return a;
    while (a.size() > 1 && a.back() == '/') a.pop_back();
    size_t skip = 0;
    while (skip < b.size() && b[skip] == '/') ++skip;
    if (a == "/") return a + b.substr(skip);
    return a + '/' + b.substr(skip);
}

std::string ResolvePath(std::string_view path) {
    const std::string given = Slashes(path);
    if (given.empty() || Exists(given)) return given;

    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= given.size()) {
        size_t end = given.find('/', start);
        if (end == std::string::npos) end = given.size();
        parts.emplace_back(given.substr(start, end - start));
        start = end + 1;
    }

    const bool absolute = given.front() == '/';
    std::string resolved = absolute ? "/" : "";
    bool found = true;
    for (const auto& part : parts) {
        if (part.empty() || part == ".") continue;
        if (found && part != "..") {
            const std::string exact = JoinPath(resolved, part);
            if (Exists(exact)) {
                resolved = exact;
                continue;
            }
            auto match = FindInFolder(resolved, part);
            if (match) {
                resolved = JoinPath(resolved, *match);
                continue;
            }
            found = false;
        }
        resolved = JoinPath(resolved, part);
    }
    if (given.back() == '/') resolved = WithTrailingSlash(std::move(resolved));
    return resolved;
}

void ClearPathCache() {
    std::lock_guard lock(State().mutex);
    State().matches.clear();
}

std::string AppDir() {
    {
        std::lock_guard lock(State().mutex);
        if (State().appDirOverride) return *State().appDirOverride;
    }
    static const std::string executableFolder = WithTrailingSlash(ExecutableFolder());
    return executableFolder;
}

void SetAppDir(std::string_view dir) {
    std::lock_guard lock(State().mutex);
    if (dir.empty()) {
        State().appDirOverride.reset();
    } else {
        State().appDirOverride = WithTrailingSlash(Slashes(dir));
    }
}

std::string AppPath(std::string_view relative) {
    return ResolvePath(JoinPath(AppDir(), relative));
}

std::string AppDataDir() {
    return AppPath("Daten/");
}
std::string AppDefaultDir() {
    return AppPath("default/");
}
std::string AppDefaultLangDir(std::string_view lang) {
    return AppPath(JoinPath("Default", lang) + '/');
}
std::string AppReportDir(std::string_view lang) {
    return AppPath(JoinPath("report", lang) + '/');
}
std::string AppHelpDir(std::string_view lang) {
    return AppPath(JoinPath("Help", lang) + '/');
}
