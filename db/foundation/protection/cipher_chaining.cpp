// The 16-byte feedback run, built for AVX and for plain SSE2.
#include "db/foundation/protection/cipher_chaining.h"

namespace cipher_chaining {

__attribute__((target_clones("avx", "default"))) void FeedbackRun16(const uint8_t* Cipher,
                                                                    uint8_t* Before, int32_t Bytes,
                                                                    uint8_t* F) {
    TBlockWord<16> Feedback = LoadBlock<16>(F);
    FeedbackRun<16>(Cipher, Before, Bytes, Feedback);
    StoreBlock<16>(F, Feedback);
}

}  // namespace cipher_chaining
