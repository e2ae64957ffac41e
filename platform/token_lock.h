// The system-wide token lock that serialises token commands of every process ("ZerdaTokenDLLEvent").
#pragma once

#include <chrono>
#include <memory>
#include <string_view>

namespace zerda::platform {

inline constexpr std::string_view kTokenLockName = "ZerdaTokenDLLEvent";
inline constexpr std::chrono::milliseconds kTokenLockTimeout{20000};

class TokenLock {
public:
    virtual ~TokenLock() = default;
    // Waits up to timeout; true when the lock is now held by the caller.
    virtual bool acquire(std::chrono::milliseconds timeout) = 0;
    // Gives back a lock that acquire() returned true for.
    virtual void release() = 0;
};

// A new handle on the system-wide lock of that name.
std::unique_ptr<TokenLock> openTokenLock(std::string_view name = kTokenLockName);

// The process's handle on the token lock (opened on first use) and the wait time-out that commands
// use. Tests may put a fake lock or a short time-out in place; nullptr / zero restore the defaults.
TokenLock& processTokenLock();
void setTokenLockForTesting(TokenLock* lock);
std::chrono::milliseconds tokenLockTimeout();
void setTokenLockTimeoutForTesting(std::chrono::milliseconds timeout);

// Holds the process's token lock for one scope (the wait sets nothing; callers set error 8 first).
class TokenLockGuard {
public:
    TokenLockGuard() : lock_(processTokenLock()), held_(lock_.acquire(tokenLockTimeout())) {}
    ~TokenLockGuard() {
        if (held_) lock_.release();
    }
    TokenLockGuard(const TokenLockGuard&) = delete;
    TokenLockGuard& operator=(const TokenLockGuard&) = delete;
    bool held() const { return held_; }

private:
    TokenLock& lock_;
    bool held_;
};

}  // namespace zerda::platform
