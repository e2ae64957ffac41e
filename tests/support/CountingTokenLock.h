// A token lock that counts its use, tells whether it is held and can refuse to be taken: what the
// command tests check the frame's lock handling with.
#pragma once

#include <chrono>

#include "platform/token_lock.h"

namespace zerda::testing {

class CountingTokenLock final : public platform::TokenLock {
  public:
    bool acquire(std::chrono::milliseconds) override {
        if (!available) return false;
        ++acquired;
        held = true;
        return true;
    }
    void release() override {
        ++released;
        held = false;
    }

    bool available = true;  // false: every acquire fails, as on a time-out
    bool held = false;
    int acquired = 0;  // acquires that succeeded
    int released = 0;
};

}  // namespace zerda::testing
