// What a provider hands the engine dataset and gets back from it: the update
// kinds and actions of a change set applied record by record, the error of
// one failed update, and the attributes a dataset adds to a data packet.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dataset/database_error.h"
#include "platform/variant/variant.h"

class TDataSet;

enum TUpdateKind { ukModify, ukInsert, ukDelete };
enum TUpdateAction { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };

using TUpdateRecordEvent =
    std::function<void(TDataSet& DataSet, TUpdateKind UpdateKind, TUpdateAction& UpdateAction)>;

// One record's update failed: the cause's message, the engine's code for it
// (0 when the cause has none), the code of the failure before it in the same
// change set, and the cause itself.
class EUpdateError : public EDatabaseError {
public:
    EUpdateError(const std::string& Message, int32_t ErrorCode, int32_t PreviousError,
                 std::exception_ptr Original)
        : EDatabaseError(Message),
          ErrorCode(ErrorCode),
          PreviousError(PreviousError),
          OriginalException(std::move(Original)) {}

    const int32_t ErrorCode;
    const int32_t PreviousError;
    const std::exception_ptr OriginalException;
};

// Name and value pairs a dataset adds to the packet a provider builds.
using TPacketAttributes = std::vector<std::pair<std::string, TVariant>>;
