// The engine's last-resort report of a failure that cannot be raised.
//
// A destructor never throws, yet some engine objects find at destruction
// that they were freed too early (uncommitted pages, table locks still
// held). They report it here with the native code and the message they
// would have raised, and the program decides where it goes: stderr by
// default, a log file or a test's list when a sink is installed.
//
//   ~TVDBPageManager() { LogIfRaises([&] { CheckNoUncommittedPages(); }); ... }
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

// Message is the whole text, as EVDBException::what() gives it.
using TVDBEngineLogSink = void (*)(int32_t ErrorCode, std::string_view Message);

// Replaces the sink (nullptr brings back the stderr one); returns the old
// one, so a test can put it back.
TVDBEngineLogSink SetEngineLogSink(TVDBEngineLogSink Sink);

// Hands the failure to the sink; never throws.
void LogEngineError(int32_t ErrorCode, std::string_view Message) noexcept;

// Runs Check and logs whatever it raises instead of letting it out (code 0
// for a failure that is not an EVDBException).
void LogIfRaises(const std::function<void()>& Check) noexcept;
