// The cryptographic random source and the uniform helpers built on it.
#pragma once

#include <cstdint>
#include <span>

namespace zerda::platform {

// Fills the buffer from the system's cryptographic random source (or the test source, if set).
void randomBytes(std::span<uint8_t> out);

// Uniform real in [0, 1) with 53 random bits.
double randomReal();

// Uniform integer in [0, bound); bound 0 gives 0.
uint32_t randomBelow(uint32_t bound);

// A replaceable source, so tests can make runs repeatable. Not for production use.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void fill(std::span<uint8_t> out) = 0;
};

// Routes randomBytes to the given source until called again with nullptr.
void setRandomSourceForTesting(RandomSource* source);

// A deterministic source (xoshiro256**) for tests.
class SeededRandomSource final : public RandomSource {
public:
    explicit SeededRandomSource(uint64_t seed);
    void fill(std::span<uint8_t> out) override;

private:
    uint64_t next();
    uint64_t s_[4];
};

}  // namespace zerda::platform
