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
    explicit TFakeXdgEmail(int ExitStatus = 0) {
        char Pattern[] = "/tmp/vostral-fake-mail-XXXXXX";
        const char* Made = mkdtemp(Pattern);
        folder_ = Made ? Made : "";
        const char* Path = getenv("PATH");
        old_path_ = Path ? Path : "";
        setenv("PATH", (folder_ + ":" + old_path_).c_str(), 1);
        SetExitStatus(ExitStatus);
    }
    ~TFakeXdgEmail() {
        setenv("PATH", old_path_.c_str(), 1);
        std::error_code Ignored;
        std::filesystem::remove_all(folder_, Ignored);
    }
    TFakeXdgEmail(const TFakeXdgEmail&) = delete;
    TFakeXdgEmail& operator=(const TFakeXdgEmail&) = delete;

    void SetExitStatus(int Status) {
        const std::string Script = folder_ + "/xdg-email";
        std::ofstream(Script) << "#!/bin/sh\n"
                              << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done >> '" << LogPath()
                              << "'\nprintf '\\n' >> '" << LogPath() << "'\nexit " << Status
                              << "\n";
        chmod(Script.c_str(), 0755);
    }

    // Takes the place of xdg-email being installed at all.
    void Remove() { std::filesystem::remove(folder_ + "/xdg-email"); }

    // The arguments of each run, oldest first (the program's name not included).
    std::vector<std::vector<std::string>> Runs() const {
        std::ifstream In(LogPath(), std::ios::binary);
        std::stringstream Text;
        Text << In.rdbuf();
        std::vector<std::vector<std::string>> runs(1);
        std::string Current;
        for (char C : Text.str()) {
            if (C == '\0') {
                runs.back().push_back(Current);
                Current.clear();
            } else if (C == '\n' && Current.empty()) {
                runs.emplace_back();
            } else {
                Current += C;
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
