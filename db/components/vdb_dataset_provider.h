// The update kinds and actions a provider hands the engine dataset when it
// applies a change set record by record.
#pragma once

#include <functional>

class TDataSet;

enum TUpdateKind { ukModify, ukInsert, ukDelete };
enum TUpdateAction { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };

using TUpdateRecordEvent =
    std::function<void(TDataSet& DataSet, TUpdateKind UpdateKind, TUpdateAction& UpdateAction)>;
