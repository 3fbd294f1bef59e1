// What the disk page manager's files share beside the class itself.
#pragma once

#include <cstdint>

#include "db/foundation/compression/block_compression.h"

namespace disk_page_detail {

// The checksum kept beside encrypted data (a page's data, the cipher
// block's check block): a wrong password or damaged bytes decrypt to data
// that does not match it.
inline uint32_t DataCRC(const void* Data, int32_t Size) {
    return CRC32(0, Data, Size);
}

}  // namespace disk_page_detail
