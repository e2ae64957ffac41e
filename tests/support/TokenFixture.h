// GoogleTest fixture for command tests on the scripted backend: a token lock of this test process's
// own (a short time-out, never the system-wide lock), a fresh registry per test, and helpers that
// plug and select scripted tokens.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/devices/CommandFrame.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "core/devices/ZerdaDevices.h"
#include "platform/token_lock.h"
#include "tests/support/PrivateTokenLock.h"
#include "tests/support/ScopedServices.h"
#include "tests/support/ScriptedHid.h"

namespace zerda::testing {

class TokenFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        privateLock_.emplace("ZerdaTokenTest");
        lockName_ = privateLock_->name();
        lock_ = privateLock_->lock();
        platform::Services record = currentServices();
        record.tokenLock = lock_;
        record.tokenLockTimeout = std::chrono::milliseconds(150);
        useServices(std::move(record));
        hid_ = ScriptedHid::create();
        setErrNo(err::Ok);
    }

    void TearDown() override {
        devices::finish();
        services_.reset();
        lock_.reset();
        privateLock_.reset();
    }

    // Plugs the tokens (in this order), creates the registry and selects the first one.
    std::shared_ptr<ScriptedDevice> selectToken(const ScriptedDeviceSpec& details) {
        auto device = hid_->plugQuietly(details);
        devices::init(hid_->backend());
        devices::registry()->SelectDevice(Widen(details.serial));
        EXPECT_EQ(errNo(), err::Ok);
        return device;
    }
    std::shared_ptr<ScriptedDevice> selectToken(const std::string& serial) {
        return selectToken(ScriptedDeviceSpec{serial});
    }

    // One GetDeviceInfo exchange through the command frame: lock, exchange, status, release.
    static bool runInfo(const devices::FrameOptions& options = {}) {
        return devices::runTokenCommand(options, [](devices::TokenChannel& token) {
            auto p = devices::TokenChannel::request(1, wire::cmd::GetDeviceInfo);
            token.transact(p, 2);
        });
    }

    // Whether nobody holds the token lock now (takes and gives it back).
    bool lockIsFree() {
        auto probe = platform::openTokenLock(lockName_);
        if (!probe->acquire(std::chrono::milliseconds(0))) return false;
        probe->release();
        return true;
    }

    // Replaces the fixture's services record (never nests, so TearDown restores the process's own).
    void useServices(platform::Services record) {
        services_.reset();
        services_.emplace(std::move(record));
    }
    // The fixture's record with another time-out for the token lock.
    void useLockTimeout(std::chrono::milliseconds timeout) {
        platform::Services record = currentServices();
        record.tokenLockTimeout = timeout;
        useServices(std::move(record));
    }
    // The fixture's record with another token lock.
    void useTokenLock(platform::TokenLock& lock) {
        platform::Services record = currentServices();
        record.tokenLock = borrow(lock);
        useServices(std::move(record));
    }

    std::optional<PrivateTokenLock> privateLock_;
    std::string lockName_;
    std::shared_ptr<platform::TokenLock> lock_;  // the fixture's own token lock
    std::optional<ScopedServices> services_;
    std::shared_ptr<ScriptedHid> hid_;
};

}  // namespace zerda::testing
