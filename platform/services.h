// The outside services that one process uses, gathered in one record. backends/ fills it in once
// for the process (hardware or virtual tokens); tests install their own for a scope. Code above the
// platform layer reaches the HID backend, the token lock, the legacy driver channel and the random
// source only through the record in force.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/driver_channel.h"
#include "platform/hid.h"
#include "platform/random.h"
#include "platform/token_lock.h"

namespace zerda::platform {

struct Services {
    std::function<std::unique_ptr<HidBackend>()> hid{};  // makes the HID backend of a new registry
    std::shared_ptr<TokenLock> tokenLock{};              // serialises token commands
    std::chrono::milliseconds tokenLockTimeout = kTokenLockTimeout;
    std::shared_ptr<DriverChannel> driverChannel{};  // the legacy lock's driver
    std::shared_ptr<RandomSource> random{};          // cryptographic random bytes
};

// This system's own services: the hardware HID backend, the system-wide token lock, the legacy
// driver channel and the system's random source (the same objects on every call).
Services systemServices();

// The record in force: the one installed last, or this system's own. Holders keep it alive.
std::shared_ptr<const Services> services();

// Puts a record in force for the whole process (members left empty take this system's own) and
// gives back the record it replaces.
std::shared_ptr<const Services> installServices(Services record);

// Puts back a record that installServices() gave back.
void restoreServices(std::shared_ptr<const Services> previous);

// Holds the token lock of the services in force for one scope (the wait sets nothing; callers set
// error 8 first).
class TokenLockGuard {
  public:
    TokenLockGuard();
    ~TokenLockGuard();
    TokenLockGuard(const TokenLockGuard&) = delete;
    TokenLockGuard& operator=(const TokenLockGuard&) = delete;
    bool held() const { return held_; }

  private:
    std::shared_ptr<TokenLock> lock_;
    bool held_;
};

}  // namespace zerda::platform
