// Fuzz target: random replies to every reply reader of the device windows,
// through the simulator's garbling switch; see reply_fuzz_check.h.
#include <cstddef>
#include <cstdint>

#include "tests/linkbed/reply_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    reply_fuzz::CheckInput(Data, Size);
    return 0;
}
