/*
 * Produces a repeatable byte stream: the constructor spreads one 64-bit seed over four state
 * words, next advances that state once per 64-bit value, and fill cuts those values into bytes.
 */
#include "tests/support/SeededRandom.h"

#include <algorithm>
#include <cstring>

namespace zerda::testing {
namespace {

uint64_t rotl(uint64_t x, int k) {
    // k must be between 1 and 63, since a shift by 64 is undefined; the calls use 7 and 45.
    return (x << k) | (x >> (64 - k));
}

}  // namespace

SeededRandomSource::SeededRandomSource(uint64_t seed) {
    // splitmix64 spreads the seed over the state.
    for (auto& s : s_) {
        seed += 0x9E3779B97F4A7C15ull;
        uint64_t z = seed;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        s = z ^ (z >> 31);
    }
}

uint64_t SeededRandomSource::next() {
    const uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

void SeededRandomSource::fill(std::span<uint8_t> out) {
    size_t i = 0;
    while (i < out.size()) {
        const uint64_t v = next();
        // The last value may be cut short: 20 bytes take three values, using 8, 8 and 4 of their
        // bytes in memory order.
        const size_t n = std::min<size_t>(8, out.size() - i);
        std::memcpy(out.data() + i, &v, n);
        i += n;
    }
}

}  // namespace zerda::testing
