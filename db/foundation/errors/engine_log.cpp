// The engine log: a replaceable sink, stderr unless the program chose one.
#include "db/foundation/errors/engine_log.h"

#include <atomic>
#include <cstdio>
#include <exception>

#include "db/foundation/errors/exception.h"

namespace {

void StderrSink(int32_t, std::string_view Message) {
    std::fprintf(stderr, "Vostral engine: %.*s\n", static_cast<int>(Message.size()),
                 Message.data());
}

std::atomic<TVDBEngineLogSink> CurrentSink{&StderrSink};

}  // namespace

TVDBEngineLogSink SetEngineLogSink(TVDBEngineLogSink Sink) {
    return CurrentSink.exchange(Sink != nullptr ? Sink : &StderrSink);
}

void LogEngineError(int32_t ErrorCode, std::string_view Message) noexcept {
    try {
        CurrentSink.load()(ErrorCode, Message);
    } catch (...) {
        // A sink that fails has nowhere left to report to.
    }
}

void LogIfRaises(const std::function<void()>& Check) noexcept {
    try {
        Check();
    } catch (const EVDBException& E) {
        LogEngineError(E.NativeError, E.what());
    } catch (const std::exception& E) {
        LogEngineError(0, E.what());
    } catch (...) {
        LogEngineError(0, "unknown failure");
    }
}
