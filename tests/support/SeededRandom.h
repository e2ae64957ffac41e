// A deterministic random source (xoshiro256**) so that tests repeat exactly.
#pragma once

#include <cstdint>
#include <span>

#include "platform/random.h"

namespace zerda::testing {

class SeededRandomSource final : public platform::RandomSource {
  public:
    explicit SeededRandomSource(uint64_t seed);
    void fill(std::span<uint8_t> out) override;

  private:
    uint64_t next();
    uint64_t s_[4];
};

}  // namespace zerda::testing
