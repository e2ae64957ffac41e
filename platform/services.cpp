/*
 * Holds the process-wide Services record. services() returns the installed record when there is
 * one, else a system record built once on first use. installServices() fills empty members from
 * that system record, replaces a non-positive timeout, and swaps the record in under g_mutex. It
 * returns the old record so restoreServices() can put it back. TokenLockGuard reads the record
 * once and keeps its own reference to that record's lock.
 */
#include "platform/services.h"

#include <mutex>

namespace zerda::platform {
namespace {

std::mutex g_mutex;
std::shared_ptr<const Services> g_current;  // guarded by g_mutex; empty: this system's own

std::shared_ptr<const Services> systemRecord() {
    // Built once, on first call, and shared by every later caller, so system members are the same
    // objects everywhere.
    static const auto record = std::make_shared<const Services>(systemServices());
    return record;
}

}  // namespace

Services systemServices() {
    // Opened once and kept for the life of the process, like the event handle of the registry.
    static const std::shared_ptr<TokenLock> lock = openTokenLock(kTokenLockName);
    static const std::shared_ptr<DriverChannel> channel = createDriverChannel();
    static const std::shared_ptr<RandomSource> random = systemRandomSource();
    Services s;
    s.hid = createHardwareHidBackend;
    s.tokenLock = lock;
    s.tokenLockTimeout = kTokenLockTimeout;
    s.driverChannel = channel;
    s.random = random;
    return s;
}

std::shared_ptr<const Services> services() {
    {
        std::lock_guard lock(g_mutex);
        // Returns a shared copy, so a caller keeps the record alive after another one replaces it.
        if (g_current) return g_current;
    }
    return systemRecord();
}

std::shared_ptr<const Services> installServices(Services record) {
    // The system record, and with it the system objects, is only built when some member is empty.
    if (!record.hid || !record.tokenLock || !record.driverChannel || !record.random) {
        const auto own = systemRecord();
        if (!record.hid) record.hid = own->hid;
        if (!record.tokenLock) record.tokenLock = own->tokenLock;
        if (!record.driverChannel) record.driverChannel = own->driverChannel;
        if (!record.random) record.random = own->random;
    }
    // A zero or negative wait becomes kTokenLockTimeout, 20000 ms: installing with 0 ms gives a 20
    // s wait.
    if (record.tokenLockTimeout <= std::chrono::milliseconds::zero()) {
        record.tokenLockTimeout = kTokenLockTimeout;
    }
    auto next = std::make_shared<const Services>(std::move(record));
    std::lock_guard lock(g_mutex);
    auto previous = std::move(g_current);
    g_current = std::move(next);
    // With nothing installed before, the system record comes back, so restoreServices() never has
    // to put back an empty pointer.
    return previous ? previous : systemRecord();
}

TokenLockGuard::TokenLockGuard() {
    const auto record = services();
    lock_ = record->tokenLock;
    // On time-out held_ stays false and the destructor releases nothing. lock_ pins the lock taken
    // here even if the record changes meanwhile.
    held_ = lock_->acquire(record->tokenLockTimeout);
}

TokenLockGuard::~TokenLockGuard() {
    if (held_) lock_->release();
}

void restoreServices(std::shared_ptr<const Services> previous) {
    std::lock_guard lock(g_mutex);
    // An empty pointer here makes services() fall back to the system record.
    g_current = std::move(previous);
}

}  // namespace zerda::platform
