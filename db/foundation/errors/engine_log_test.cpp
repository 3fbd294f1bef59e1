// The engine log: the installed sink receives what cannot be raised, the
// default one writes to stderr, and a failing sink never escapes.
#include "db/foundation/errors/engine_log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "db/foundation/errors/exception.h"
#include "db/foundation/testing/engine_log_test_util.h"

namespace {

TEST(EngineLog, WhatACheckRaisesIsLoggedInsteadOfLetOut) {
    TCapturedEngineLog Log;
    EXPECT_NO_THROW(
        LogIfRaises([] { throw EVDBException(20097, "Cannot free not commited pages"); }));
    // A check that returns normally logs nothing, so three calls leave two entries.
    LogIfRaises([] {});
    LogIfRaises([] { throw std::logic_error("other"); });
    ASSERT_EQ(TCapturedEngineLog::Entries().size(), 2u);
    EXPECT_EQ(TCapturedEngineLog::Entries()[0].first, 20097);
    EXPECT_EQ(TCapturedEngineLog::Entries()[0].second,
              "Cannot free not commited pages - Native error: 20097");
    // Not an EVDBException, so the std::exception handler logs it with code 0 and the bare what()
    // text.
    EXPECT_EQ(TCapturedEngineLog::Entries()[1], std::make_pair(0, std::string("other")));
}

TEST(EngineLog, TheDefaultSinkWritesToStderr) {
    // The sink is shared by the whole process, so the previous one is kept and put back for later
    // tests.
    const TVDBEngineLogSink Previous = SetEngineLogSink(nullptr);
    ::testing::internal::CaptureStderr();
    LogEngineError(20201, "Some table locks still exist - Native error: 20201");
    const std::string Written = ::testing::internal::GetCapturedStderr();
    SetEngineLogSink(Previous);
    // The stderr sink ignores its code argument; 20201 shows only because the message text
    // contains it.
    EXPECT_EQ(Written, "Vostral engine: Some table locks still exist - Native error: 20201\n");
}

TEST(EngineLog, ASinkThatThrowsDoesNotEscape) {
    const TVDBEngineLogSink Previous =
        SetEngineLogSink([](int32_t, std::string_view) { throw std::runtime_error("sink"); });
    // LogEngineError is noexcept: an exception leaving it would call std::terminate and end the
    // test program, not just fail this expectation.
    EXPECT_NO_THROW(LogEngineError(1, "x"));
    SetEngineLogSink(Previous);
}

}  // namespace
