// The process's handle on the token lock and the wait time-out, with their test seams.
#include <atomic>
#include <mutex>

#include "platform/token_lock.h"

namespace zerda::platform {
namespace {

std::atomic<TokenLock*> g_testLock{nullptr};
std::atomic<long long> g_testTimeoutMs{0};

}  // namespace

TokenLock& processTokenLock() {
    if (TokenLock* lock = g_testLock.load()) return *lock;
    // Opened once and kept for the life of the process, like the event handle of the registry.
    static const std::unique_ptr<TokenLock> lock = openTokenLock(kTokenLockName);
    return *lock;
}

void setTokenLockForTesting(TokenLock* lock) { g_testLock.store(lock); }

std::chrono::milliseconds tokenLockTimeout() {
    const long long ms = g_testTimeoutMs.load();
    return ms > 0 ? std::chrono::milliseconds(ms) : kTokenLockTimeout;
}

void setTokenLockTimeoutForTesting(std::chrono::milliseconds timeout) {
    g_testTimeoutMs.store(timeout.count());
}

}  // namespace zerda::platform
