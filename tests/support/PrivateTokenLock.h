// A token lock of a test's or benchmark's own (never the system-wide one), whose lock file is
// removed when the object goes.
#pragma once

#include <unistd.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/token_lock.h"

namespace zerda::testing {

class PrivateTokenLock {
  public:
    // The lock named `prefix` and this process's id.
    explicit PrivateTokenLock(const std::string& prefix)
        : name_(prefix + "-" + std::to_string(::getpid())), lock_(platform::openTokenLock(name_)) {}
    // Drops this object's handle (a services record may still hold its own until it goes) and
    // removes the lock file from every place it could be.
    ~PrivateTokenLock() {
        lock_.reset();
        for (const char* dir : {"/run/lock/", "/tmp/"}) ::unlink((dir + name_ + ".lock").c_str());
    }
    PrivateTokenLock(const PrivateTokenLock&) = delete;
    PrivateTokenLock& operator=(const PrivateTokenLock&) = delete;

    const std::string& name() const { return name_; }
    const std::shared_ptr<platform::TokenLock>& lock() const { return lock_; }

  private:
    std::string name_;
    std::shared_ptr<platform::TokenLock> lock_;
};

}  // namespace zerda::testing
