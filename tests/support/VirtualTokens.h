// Virtual tokens for tests and benchmarks: token states as a factory delivers and provisions them
// with the test credentials, and the virtual HID backend without its arrival/removal monitor.
// Free of GoogleTest and of core/, so the virtual token's own tests use it as well.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/hid.h"
#include "tests/support/TestCredentials.h"
#include "vtoken/TokenState.h"
#include "vtoken/VirtualHid.h"
#include "wire/PacketProtocol.h"

namespace zerda::testing {

inline constexpr const char* kTokenSerial = "0A1B2C3D";

// A token as the factory delivers it: its serial and the test VID, nothing else set.
inline vtoken::TokenState freshToken(const std::string& serial = kTokenSerial) {
    vtoken::TokenState s;
    s.serial = *vtoken::parseSerialText(serial);
    s.vid = kVidBytes;
    return s;
}

// A token as a factory provisions it: the test VID, administrator and developer passwords and PIN
// set, and the user key unless withUserKey is false; memory of the given size.
inline vtoken::TokenState provisionedState(size_t memorySize = 32,
                                           const std::string& serial = kTokenSerial,
                                           bool withUserKey = true) {
    namespace st = wire::status;
    vtoken::TokenState s = freshToken(serial);
    s.memory.assign(memorySize, vtoken::kFreshMemoryByte);
    s.adminPwd = kAdminBytes;
    s.devPwd = kDevBytes;
    s.pin = kPinBytes;
    s.flags = st::AdminPwdSet | st::DeveloperPwdSet | st::PinSet;
    if (withUserKey) {
        s.userKey = kUserKeyBytes;
        s.flags |= st::UserKeySet;
    }
    return s;
}

// The virtual backend without its arrival/removal monitor: the tests rebuild the list themselves
// when they replace a token, so no rebuild runs on another thread.
class UnwatchedBackend final : public platform::HidBackend {
  public:
    explicit UnwatchedBackend(std::unique_ptr<platform::HidBackend> inner)
        : inner_(std::move(inner)) {}
    std::vector<platform::HidDeviceInfo> enumerate() override { return inner_->enumerate(); }
    std::unique_ptr<platform::HidDevice> open(const platform::HidDeviceInfo& info) override {
        return inner_->open(info);
    }
    void watch(std::function<void()>) override {}

  private:
    std::unique_ptr<platform::HidBackend> inner_;
};

// The virtual tokens of a directory behind an unwatched backend.
inline std::unique_ptr<platform::HidBackend> unwatchedTokens(const std::string& directory) {
    return std::make_unique<UnwatchedBackend>(vtoken::createVirtualHidBackend(directory));
}

}  // namespace zerda::testing
