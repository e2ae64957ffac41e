// The system-wide token lock that serialises token commands of every process
// ("ZerdaTokenDLLEvent").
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

// A new handle on the system-wide lock of that name. A command never runs without it: when the
// lock cannot be had (its name taken by another user, something else standing in its place),
// acquire() fails. When userDevices names a directory that only the current user can enter
// (virtual tokens there are reached by this user's processes alone), the handle also takes a lock
// of the same name in the user's runtime directory, always and first; that one alone then
// suffices while the system-wide lock cannot be had, as it still excludes every process that can
// reach those tokens. Systems whose named locks cannot be taken over ignore userDevices.
std::unique_ptr<TokenLock> openTokenLock(std::string_view name = kTokenLockName,
                                         std::string_view userDevices = {});

}  // namespace zerda::platform
