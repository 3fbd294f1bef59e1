#include "platform/scope/scope_exit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// How a block is left, and what each guard kind does then.
enum class TLeave { Normally, ByException, NormallyReleased, ByExceptionReleased };

struct TGuardCase {
    TLeave Leave;
    bool ExitRuns;
    bool FailRuns;
};

void LeaveBlock(TLeave Leave, int& ExitRuns, int& FailRuns) {
    TScopeExit Exit([&] { ++ExitRuns; });
    TScopeFail Fail([&] { ++FailRuns; });
    if (Leave == TLeave::NormallyReleased || Leave == TLeave::ByExceptionReleased) {
        Exit.Release();
        Fail.Dismiss();
    }
    if (Leave == TLeave::ByException || Leave == TLeave::ByExceptionReleased)
        throw std::runtime_error("step failed");
}

TEST(ScopeGuard, RunsByTheWayTheBlockIsLeft) {
    const TGuardCase Cases[] = {
        {TLeave::Normally, true, false},
        {TLeave::ByException, true, true},
        {TLeave::NormallyReleased, false, false},
        {TLeave::ByExceptionReleased, false, false},
    };
    for (const TGuardCase& Case : Cases) {
        int ExitRuns = 0, FailRuns = 0;
        bool Thrown = false;
        try {
            LeaveBlock(Case.Leave, ExitRuns, FailRuns);
        } catch (const std::runtime_error& Error) {
            // The guards let the exception through unchanged.
            EXPECT_STREQ(Error.what(), "step failed");
            Thrown = true;
        }
        const bool Throws =
            Case.Leave == TLeave::ByException || Case.Leave == TLeave::ByExceptionReleased;
        EXPECT_EQ(Thrown, Throws) << static_cast<int>(Case.Leave);
        EXPECT_EQ(ExitRuns, Case.ExitRuns ? 1 : 0) << static_cast<int>(Case.Leave);
        EXPECT_EQ(FailRuns, Case.FailRuns ? 1 : 0) << static_cast<int>(Case.Leave);
    }
}

TEST(ScopeGuard, UndoStepsRunLastDoneFirst) {
    std::string Steps;
    {
        TScopeExit First([&] { Steps += '1'; });
        TScopeFail Second([&] { Steps += '2'; });
        TScopeExit Third([&] { Steps += '3'; });
        try {
            TScopeFail Inner([&] { Steps += 'i'; });
            throw std::runtime_error("inner");
        } catch (const std::runtime_error&) {
            Steps += 'c';
        }
    }
    // The inner guard ran on its own exception; the outer block was left
    // normally, so its fail guard stayed quiet.
    EXPECT_EQ(Steps, "ic31");
}

// A fail guard made inside a destructor that runs while another exception
// unwinds the stack: the block that holds it is left normally.
struct TCleanupDuringUnwind {
    int& FailRuns;
    ~TCleanupDuringUnwind() {
        TScopeFail Fail([&] { ++FailRuns; });
    }
};

TEST(ScopeGuard, FailGuardInsideUnwindingDestructorStaysQuiet) {
    int FailRuns = 0;
    try {
        TCleanupDuringUnwind Cleanup{FailRuns};
        throw std::runtime_error("outer");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(FailRuns, 0);
}

}  // namespace
