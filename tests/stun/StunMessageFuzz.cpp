// Fuzz target: any datagram given to the STUN decoder.
#include <cstddef>
#include <cstdint>

#include "stun/StunMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)DecodeStunMessage(data, size);
    return 0;
}
