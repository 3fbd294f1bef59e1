// A writer in a child process of its own, for the tests that kill it: a
// kill stops a process between any two of its system calls and leaves its
// files as they stand, which no failure inside one process can show.
//
// The child runs the body given with the write end of a pipe, on which it
// reports how far it got; the parent reads the reports, kills it with
// SIGKILL when it chooses and checks that the kill, not the child itself,
// ended it. A body that raises or returns ends the child with exit
// status 2 or 1, never by going on with the parent's tests.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>

class TKilledChild {
public:
    explicit TKilledChild(const std::function<void(int ReportFd)>& Body) {
        int Pipe[2];
        if (pipe(Pipe) != 0) {
            ADD_FAILURE() << "no pipe for the child's reports";
            return;
        }
        Child = fork();
        if (Child == 0) {
            close(Pipe[0]);
            try {
                Body(Pipe[1]);
            } catch (const std::exception& Error) {
                std::fprintf(stderr, "child failed: %s\n", Error.what());
                _exit(2);
            }
            _exit(1);
        }
        close(Pipe[1]);
        ReportFd = Pipe[0];
        if (Child < 0) ADD_FAILURE() << "no child process";
    }
    ~TKilledChild() {
        Kill();
        if (ReportFd >= 0) close(ReportFd);
    }
    TKilledChild(const TKilledChild&) = delete;
    TKilledChild& operator=(const TKilledChild&) = delete;

    // The read end of the child's reports; what it wrote before the kill
    // stays readable after it.
    int Reports() const { return ReportFd; }

    // Kills the child with SIGKILL and waits for it; true when the kill
    // ended it, false (and a test failure) when it had ended on its own.
    bool Kill() {
        if (Child <= 0) return Killed;
        kill(Child, SIGKILL);
        int Status = 0;
        waitpid(Child, &Status, 0);
        Child = -1;
        Killed = WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL;
        EXPECT_TRUE(Killed) << "the child ended on its own: status " << Status;
        return Killed;
    }

private:
    pid_t Child = -1;
    int ReportFd = -1;
    bool Killed = false;
};
