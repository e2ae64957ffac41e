// Virtual tokens for the RSA command tests: a temporary token directory behind the HID seam, a
// test-private token lock, and tokens provisioned with a VID, an administrator password and a PIN.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "core/devices/ZerdaDevices.h"
#include "platform/hid_virtual.h"
#include "tests/support/TokenFixture.h"
#include "vtoken/TokenStore.h"

namespace zerda::testing {

inline constexpr const char16_t* kPinText =
    u"112.113.114.115.116.117.118.119.120.121.122.123.124.125.126.127";
inline constexpr const char16_t* kVidText = u"1.2.3.4";
inline constexpr const char16_t* kAdminText = u"16.17.18.19.20.21.22.23.24.25.26.27.28.29.30.31";

inline vtoken::Bytes16 run16(uint8_t first) {
    vtoken::Bytes16 b{};
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(first + i);
    return b;
}

class VirtualTokenTest : public TokenFixture {
  protected:
    void SetUp() override {
        TokenFixture::SetUp();
        char tmpl[] = "/tmp/zerda-crypto-XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        ASSERT_NE(made, nullptr);
        dir_ = made;
    }
    void TearDown() override {
        TokenFixture::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // A provisioned token (VID 1.2.3.4, administrator password 16..31, PIN 112..127) holding the
    // key parts given (each 0 or key-length bytes), plugged in and selected.
    vtoken::TokenFile& plugToken(const std::string& serialHex = "0A1B2C3D",
                                 const std::vector<std::vector<uint8_t>>& keyParts = {}) {
        vtoken::TokenState s;
        for (size_t i = 0; i < 4; ++i) {
            s.serial[i] = static_cast<uint8_t>(std::stoi(serialHex.substr(2 * i, 2), nullptr, 16));
        }
        s.vid = {1, 2, 3, 4};
        s.adminPwd = run16(16);
        s.pin = run16(112);
        s.flags = protocol::status::AdminPwdSet | protocol::status::PinSet;
        for (size_t i = 0; i < keyParts.size(); ++i) {
            std::copy(keyParts[i].begin(), keyParts[i].end(), s.rsa[i].bytes.begin());
            s.rsa[i].length = static_cast<uint8_t>(keyParts[i].size());
        }
        const std::string path = dir_ + "/" + serialHex + ".token";
        EXPECT_TRUE(vtoken::createTokenFile(path, s));
        files_.push_back(std::make_unique<vtoken::TokenFile>(path));
        devices::init(platform::createVirtualHidBackend(dir_));
        devices::registry()->SelectDevice(Widen(serialHex));
        EXPECT_EQ(errNo(), err::Ok);
        return *files_.back();
    }

    std::string dir_;
    std::vector<std::unique_ptr<vtoken::TokenFile>> files_;
};

}  // namespace zerda::testing
