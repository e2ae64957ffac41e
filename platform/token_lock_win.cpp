// The token lock on Windows. The lock other programs on the machine know is the named auto-reset
// event "ZerdaTokenDLLEvent" (signalled = free); we keep taking it so that they and we exclude each
// other. An event has no owner, so a process that dies holding it would block everyone for good.
// Our processes therefore take a named mutex ("ZerdaTokenDLLMutex") first and hold it as long as
// they hold the event: the system hands a dead owner's mutex to the next waiter as abandoned, and
// a flag in a small shared section, written only by the mutex owner, says whether that owner had
// already taken the event. If it had, the new owner takes the event over instead of waiting for
// it; if it died while still waiting, the event is waited for as usual.
//
// A mutex belongs to the thread that took it: acquire() and release() run on one thread (as
// TokenLockGuard does), and the threads of one process exclude each other through it.
#include <windows.h>

#include <string>

#include "platform/token_lock.h"
#include "platform/win_text.h"

namespace zerda::platform {
namespace {

using Clock = std::chrono::steady_clock;

// "ZerdaTokenDLLEvent" -> "ZerdaTokenDLLMutex"; another name gets ".Mutex" appended.
std::string mutexName(std::string_view eventName) {
    constexpr std::string_view kEvent = "Event";
    if (eventName.size() > kEvent.size() && eventName.ends_with(kEvent))
        return std::string(eventName.substr(0, eventName.size() - kEvent.size())) + "Mutex";
    return std::string(eventName) + ".Mutex";
}

DWORD waitMs(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return 0;
    return left.count() >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(left.count());
}

class WinTokenLock final : public TokenLock {
  public:
    explicit WinTokenLock(std::string_view name) {
        const std::wstring eventName = text::wideFromUtf8(name);
        // Created signalled (free); when it exists already, open the existing one.
        event_ = CreateEventW(nullptr, FALSE, TRUE, eventName.c_str());
        if (!event_) event_ = OpenEventW(EVENT_ALL_ACCESS, FALSE, eventName.c_str());
        const std::wstring ours = text::wideFromUtf8(mutexName(name));
        mutex_ = CreateMutexW(nullptr, FALSE, ours.c_str());
        if (!mutex_) mutex_ = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, ours.c_str());
        const std::wstring section = ours + L".State";
        mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(LONG), section.c_str());
        if (mapping_)
            holdsEvent_ = static_cast<volatile LONG*>(
                MapViewOfFile(mapping_, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
        useMutex_ = mutex_ && holdsEvent_;
    }

    ~WinTokenLock() override {
        if (holdsEvent_) UnmapViewOfFile(const_cast<LONG*>(holdsEvent_));
        for (HANDLE h : {mapping_, mutex_, event_})
            if (h) CloseHandle(h);
    }

    WinTokenLock(const WinTokenLock&) = delete;
    WinTokenLock& operator=(const WinTokenLock&) = delete;

    bool acquire(std::chrono::milliseconds timeout) override {
        const auto deadline = Clock::now() + timeout;
        if (useMutex_) {
            const DWORD r = WaitForSingleObject(mutex_, waitMs(deadline));
            if (r == WAIT_TIMEOUT) return false;
            // The previous owner died holding the event: it is ours now.
            if (r == WAIT_ABANDONED && *holdsEvent_) return true;
        }
        if (!event_) return true;  // no event could be opened: our processes still exclude
        const DWORD r = WaitForSingleObject(event_, waitMs(deadline));
        if (r == WAIT_TIMEOUT) {
            if (useMutex_) ReleaseMutex(mutex_);
            return false;
        }
        // Any other outcome of the wait counts as holding the lock.
        if (useMutex_) *holdsEvent_ = 1;
        return true;
    }

    void release() override {
        if (useMutex_) *holdsEvent_ = 0;
        if (event_) SetEvent(event_);
        if (useMutex_) ReleaseMutex(mutex_);
    }

  private:
    HANDLE event_ = nullptr;
    HANDLE mutex_ = nullptr;
    HANDLE mapping_ = nullptr;
    volatile LONG* holdsEvent_ = nullptr;  // set while a mutex owner holds the event
    bool useMutex_ = false;                // mutex and flag both at hand
};

}  // namespace

// Named kernel objects exclude every process of the session, so the per-user lock of private
// virtual tokens adds nothing here.
std::unique_ptr<TokenLock> openTokenLock(std::string_view name, std::string_view /*userDevices*/) {
    return std::make_unique<WinTokenLock>(name);
}

}  // namespace zerda::platform
