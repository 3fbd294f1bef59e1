// A second process that holds a lock on a database file until the test lets
// it go: it connects on its own multi-user session, opens a cursor on a
// table, runs Hold, reports and keeps what it holds; at Finish it runs
// Release and ends. Fork it only while this process holds nothing of the
// file, so that the child starts from no state of the parent's.
//   TLockHolderProcess Holder;
//   ASSERT_TRUE(Holder.Start("Main", Path, [](TBufferedCursor& C) { C.LockTable(...); },
//                            [](TBufferedCursor& C) { C.UnlockTable(...); }));
//   ... the parent meets the lock ...
//   EXPECT_TRUE(Holder.Finish());
// LetGo before Finish runs the holder's Release beside the parent's work.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "db/components/testing/local_cursor_test_bed.h"

class TLockHolderProcess {
public:
    using TCursorAction = void (*)(TBufferedCursor& Cursor);

    TLockHolderProcess() {
        if (pipe(Ready) != 0 || pipe(Done) != 0) Broken = true;
    }
    ~TLockHolderProcess() {
        Finish();
        for (int Fd : {Ready[0], Ready[1], Done[0], Done[1]}) {
            if (Fd >= 0) close(Fd);
        }
    }
    TLockHolderProcess(const TLockHolderProcess&) = delete;
    TLockHolderProcess& operator=(const TLockHolderProcess&) = delete;

    // Forks the holder and waits for its report; true when it holds what
    // Hold took (Hold left no error code and threw nothing).
    bool Start(const std::string& DatabaseName, const std::string& FileName,
               const std::string& Table, TCursorAction Hold, TCursorAction Release) {
        if (Broken || Child > 0) return false;
        Child = fork();
        if (Child < 0) return false;
        if (Child == 0) RunChild(DatabaseName, FileName, Table, Hold, Release);
        char Byte = 0;
        return read(Ready[0], &Byte, 1) == 1 && Byte == 'R';
    }

    // Tells the holder to let go without waiting for it: its Release runs
    // beside what this process does next, until Finish.
    void LetGo() {
        if (Child <= 0 || ToldToGo) return;
        char Byte = 'D';
        ToldToGo = write(Done[1], &Byte, 1) == 1;
    }

    // Tells the holder to let go (unless LetGo did) and waits for it to
    // end; true when it ended cleanly, and when there was no holder.
    bool Finish() {
        if (Child <= 0) return true;
        LetGo();
        const pid_t Ended = Child;
        Child = -1;
        const bool Told = ToldToGo;
        int Status = -1;
        if (waitpid(Ended, &Status, 0) != Ended) return false;
        return Told && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    }

    bool Running() const { return Child > 0; }

private:
    [[noreturn]] void RunChild(const std::string& DatabaseName, const std::string& FileName,
                               const std::string& Table, TCursorAction Hold,
                               TCursorAction Release) {
        char Byte = 'F';
        try {
            TLocalCursorBed Holder(DatabaseName, FileName);
            Holder.Session.MultiUser = true;
            TBufferedCursor& C = Holder.NewCursor(Table);
            C.OpenWithBuffers();
            Hold(C);
            Byte = C.LastErrorCode == 0 ? 'R' : 'E';
            if (write(Ready[1], &Byte, 1) != 1) _exit(3);
            if (read(Done[0], &Byte, 1) != 1) _exit(4);
            Release(C);
        } catch (...) {
            if (write(Ready[1], &Byte, 1) != 1) _exit(3);
            _exit(2);
        }
        _exit(0);
    }

    int Ready[2] = {-1, -1};
    int Done[2] = {-1, -1};
    pid_t Child = -1;
    bool Broken = false;
    bool ToldToGo = false;
};
