// The cryptographic random source and the uniform helpers built on it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace zerda::platform {

// A source of cryptographic random bytes.
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    virtual void fill(std::span<uint8_t> out) = 0;
};

// The system's cryptographic random source.
std::shared_ptr<RandomSource> systemRandomSource();

// Fills the buffer from the random source of the services in force.
void randomBytes(std::span<uint8_t> out);

// Uniform real in [0, 1) with 53 random bits.
double randomReal();

// Uniform integer in [0, bound); bound 0 gives 0.
uint32_t randomBelow(uint32_t bound);

}  // namespace zerda::platform
