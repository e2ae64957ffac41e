/*
 * Helpers draw bytes from the random source of the services in force, and randomReal and
 * randomBelow turn them into uniform numbers.
 */
#include "platform/random.h"

#include <cstring>

#include "platform/services.h"

namespace zerda::platform {

void randomBytes(std::span<uint8_t> out) {
    services()->random->fill(out);
}

double randomReal() {
    uint8_t b[8];
    randomBytes(b);
    uint64_t v = 0;
    std::memcpy(&v, b, sizeof v);
    return static_cast<double>(v >> 11) * 0x1.0p-53;
}

uint32_t randomBelow(uint32_t bound) {
    if (bound == 0) return 0;
    // Rejection sampling keeps every value equally likely.
    const uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    for (;;) {
        uint8_t b[4];
        randomBytes(b);
        uint32_t v = 0;
        std::memcpy(&v, b, sizeof v);
        if (v < limit) return v % bound;
    }
}

}  // namespace zerda::platform
