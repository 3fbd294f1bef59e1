// A stand-in xdg-email for tests: a script in a fresh temporary folder put
// first on PATH, which writes the arguments it was given to a file (each
// ended by a NUL) and exits with the status the test chose. The folder and
// the old PATH go when the fake does.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class TFakeXdgEmail {
public:
    explicit TFakeXdgEmail(int exit_status = 0) {
        char pattern[] = "/tmp/vostral-fake-mail-XXXXXX";
        const char* made = mkdtemp(pattern);
        folder_ = made ? made : "";
        const char* path = getenv("PATH");
        old_path_ = path ? path : "";
        setenv("PATH", (folder_ + ":" + old_path_).c_str(), 1);
        SetExitStatus(exit_status);
    }
    ~TFakeXdgEmail() {
        setenv("PATH", old_path_.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    TFakeXdgEmail(const TFakeXdgEmail&) = delete;
    TFakeXdgEmail& operator=(const TFakeXdgEmail&) = delete;

    void SetExitStatus(int status) {
        const std::string script = folder_ + "/xdg-email";
        std::ofstream(script) << "#!/bin/sh\n"
                              << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done >> '" << LogPath()
                              << "'\nprintf '\\n' >> '" << LogPath() << "'\nexit " << status
                              << "\n";
        chmod(script.c_str(), 0755);
    }

    // Takes the place of xdg-email being installed at all.
    void Remove() { std::filesystem::remove(folder_ + "/xdg-email"); }

    // The arguments of each run, oldest first (the program's name not included).
    std::vector<std::vector<std::string>> Runs() const {
        std::ifstream in(LogPath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::vector<std::vector<std::string>> runs(1);
        std::string current;
        for (char c : text.str()) {
            if (c == '\0') {
                runs.back().push_back(current);
                current.clear();
            } else if (c == '\n' && current.empty()) {
                runs.emplace_back();
            } else {
                current += c;
            }
        }
        runs.pop_back();
        return runs;
    }

    const std::string& Folder() const { return folder_; }

private:
    std::string LogPath() const { return folder_ + "/args"; }

    std::string folder_;
    std::string old_path_;
};
