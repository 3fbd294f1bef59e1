// Native error codes and messages of the engine's containers.
#pragma once

#include <cstdint>

namespace VDBError {
inline constexpr int32_t InvalidScanCondition = 10388;
inline constexpr int32_t GetBitInvalid = 10394;
inline constexpr int32_t SetBitInvalid = 10395;
inline constexpr int32_t BitsSaveBitCount = 10398;
inline constexpr int32_t BitsSaveNilBlock = 10399;
inline constexpr int32_t BitsSaveBytes = 10400;
// A load fails with the code of the field it could not read, and the numbers do not follow the
// stream's order: 10401 for the bit count, then 10426 for the set bit count, then 10402 for the
// bit bytes.
inline constexpr int32_t BitsLoadBitCount = 10401;
inline constexpr int32_t BitsLoadBytes = 10402;
inline constexpr int32_t InvalidItemNumber = 10413;
inline constexpr int32_t ScanConditionNil = 10414;
inline constexpr int32_t BitsLoadSetBitCount = 10426;
inline constexpr int32_t BitsSaveSetBitCount = 10427;
inline constexpr int32_t SetBitNoInvalid = 10428;
inline constexpr int32_t SetBitIndexInvalid = 10429;
}  // namespace VDBError

namespace VDBMsg {
inline constexpr const char* InvalidBitNo = "Invalid bit no = %d, number of bits = %d";
inline constexpr const char* InvalidScanCondition =
    "Invalid scan condition - indexID = %d, count = %d";
// The arguments must come in this order, index then count: Delete(4) on a list of four items reads
// ItemNo = 4, ItemCount = 4.
inline constexpr const char* InvalidItemNumber =
    "Invalid item number - ItemNo = %d, ItemCount = %d";
}  // namespace VDBMsg
