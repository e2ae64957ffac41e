// A virtual token in a temporary directory, selected through the virtual HID backend, with a token
// lock of this test process's own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "core/devices/ZerdaDevices.h"
#include "platform/hid_virtual.h"
#include "tests/support/TokenFixture.h"
#include "vtoken/TokenStore.h"

namespace zerda::testing {

namespace st = protocol::status;

// Credentials of the token the fixture creates.
inline constexpr std::u16string_view kVid = u"1.2.3.4";
inline constexpr std::u16string_view kAdminPwd = u"1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1";
inline constexpr std::u16string_view kDevPwd = u"2.2.2.2.2.2.2.2.2.2.2.2.2.2.2.2";
inline constexpr std::u16string_view kPin = u"3.3.3.3.3.3.3.3.3.3.3.3.3.3.3.3";
inline constexpr std::u16string_view kNoVid = u"0.0.0.0";  // the end user's VID field
inline constexpr std::u16string_view kWrongPwd = u"9.9.9";

inline vtoken::Bytes16 filled(uint8_t v) {
    vtoken::Bytes16 b;
    b.fill(v);
    return b;
}

// Permission byte of a partition slot.
constexpr uint8_t partition(uint8_t sizeCode, uint8_t reader, uint8_t writer) {
    return static_cast<uint8_t>(sizeCode | reader << 4 | writer << 6);
}

// The virtual backend without its arrival/removal monitor: the tests rebuild the list themselves
// when they replace a token, so no rebuild runs on another thread.
class UnwatchedBackend final : public platform::HidBackend {
public:
    explicit UnwatchedBackend(std::unique_ptr<platform::HidBackend> inner) : inner_(std::move(inner)) {}
    std::vector<platform::HidDeviceInfo> enumerate() override { return inner_->enumerate(); }
    std::unique_ptr<platform::HidDevice> open(const platform::HidDeviceInfo& info) override {
        return inner_->open(info);
    }
    void watch(std::function<void()>) override {}

private:
    std::unique_ptr<platform::HidBackend> inner_;
};

class VirtualTokenTest : public TokenFixture {
protected:
    void SetUp() override {
        TokenFixture::SetUp();
        char tmpl[] = "/tmp/zerda-h4-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        TokenFixture::TearDown();
        std::filesystem::remove_all(dir_);
    }

    // A token with all three passwords, the PIN and a user key set.
    static vtoken::TokenState programmedToken(size_t memorySize, const std::string& serial = "0A1B2C3D") {
        vtoken::TokenState s;
        s.serial = *vtoken::parseSerialText(serial);
        s.vid = {1, 2, 3, 4};
        s.memory.assign(memorySize, vtoken::kFreshMemoryByte);
        s.adminPwd = filled(1);
        s.devPwd = filled(2);
        s.pin = filled(3);
        s.userKey = filled(4);
        s.flags = st::AdminPwdSet | st::DeveloperPwdSet | st::PinSet | st::UserKeySet;
        return s;
    }

    std::string tokenPath(const std::string& name = "t1") const { return dir_ + "/" + name + ".token"; }

    // Creates the token file, the registry on the directory, and selects the token.
    void plugAndSelect(const vtoken::TokenState& s) {
        ASSERT_TRUE(vtoken::createTokenFile(tokenPath(), s));
        devices::init(std::make_unique<UnwatchedBackend>(platform::createVirtualHidBackend(dir_)));
        devices::registry()->SelectDevice(Widen(s.serialText()));
        ASSERT_EQ(errNo(), err::Ok);
    }

    vtoken::TokenState state(const std::string& name = "t1") const {
        vtoken::TokenFile f(tokenPath(name));
        auto s = f.read();
        EXPECT_TRUE(s);
        return s ? *s : vtoken::TokenState{};
    }

    std::string dir_;
};

}  // namespace zerda::testing
