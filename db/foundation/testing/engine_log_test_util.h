// Test helper: the codes the engine logged instead of raising, while an
// object of TCapturedEngineLog lives.
//
//   TCapturedEngineLog Log;
//   { TVDBPageManager... freed with dirty pages }
//   EXPECT_EQ(Log.Codes(), std::vector<int32_t>{20097});
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/foundation/errors/engine_log.h"

class TCapturedEngineLog {
public:
    TCapturedEngineLog() : Previous(SetEngineLogSink(&Capture)) { Entries().clear(); }
    ~TCapturedEngineLog() { SetEngineLogSink(Previous); }
    TCapturedEngineLog(const TCapturedEngineLog&) = delete;
    TCapturedEngineLog& operator=(const TCapturedEngineLog&) = delete;

    std::vector<int32_t> Codes() const {
        std::vector<int32_t> Result;
        for (const auto& [Code, Message] : Entries()) Result.push_back(Code);
        return Result;
    }
    static std::vector<std::pair<int32_t, std::string>>& Entries() {
        static std::vector<std::pair<int32_t, std::string>> Logged;
        return Logged;
    }

private:
    static void Capture(int32_t Code, std::string_view Message) {
        Entries().emplace_back(Code, std::string(Message));
    }
    TVDBEngineLogSink Previous;
};
