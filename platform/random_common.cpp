/*
 * Supplies random bytes from an installed test source when one is set, otherwise from the system,
 * and builds uniform doubles and bounded integers on top of those bytes. SeededRandomSource is a
 * repeatable generator: splitmix64 expands one seed into four words of state, and the xoshiro256**
 * step turns that state into 64-bit outputs. fill() cuts those outputs into byte runs of any
 * length.
 */
#include "platform/random.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace zerda::platform {

void systemRandomBytes(std::span<uint8_t> out);  // random_<os>.cpp

namespace {
// Raw pointer: the caller keeps the source alive while it is installed. The atomic lets another
// thread swap it without a lock.
std::atomic<RandomSource*> g_testSource{nullptr};

uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void randomBytes(std::span<uint8_t> out) {
    if (RandomSource* s = g_testSource.load()) {
        s->fill(out);
        return;
    }
    systemRandomBytes(out);
}

double randomReal() {
    uint8_t b[8];
    randomBytes(b);
    uint64_t v = 0;
    std::memcpy(&v, b, sizeof v);
    // Keeps the top 53 bits and scales them by 2^-53, giving [0, 1) in steps of 2^-53. All bytes
    // 0xFF give 1 - 2^-53.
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

void setRandomSourceForTesting(RandomSource* source) { g_testSource.store(source); }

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
    // The xoshiro256** step: the output comes from s_[1] before the state is mixed.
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
        // A tail shorter than 8 uses only the first bytes of v: 13 bytes take two next() calls,
        // copying 8 bytes and then 5.
        const size_t n = std::min<size_t>(8, out.size() - i);
        std::memcpy(out.data() + i, &v, n);
        i += n;
    }
}

}  // namespace zerda::platform
