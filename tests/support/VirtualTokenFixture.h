// Command tests on virtual tokens: a temporary token directory behind the HID seam, the fixture's
// own token lock, and tokens provisioned with the test credentials.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "core/devices/ZerdaDevices.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCredentials.h"
#include "tests/support/TokenFixture.h"
#include "tests/support/VirtualTokens.h"
#include "vtoken/TokenStore.h"
#include "vtoken/VirtualHid.h"

namespace zerda::testing {

namespace st = wire::status;

// Permission byte of a partition slot.
constexpr uint8_t partition(uint8_t sizeCode, uint8_t reader, uint8_t writer) {
    return static_cast<uint8_t>(sizeCode | reader << 4 | writer << 6);
}

class VirtualTokenTest : public TokenFixture {
  protected:
    std::string tokenPath(const std::string& name = "t1") const {
        return dir_.file(name + ".token");
    }

    // Creates the token file, the registry on the directory, and selects the token.
    void plugAndSelect(const vtoken::TokenState& s, const std::string& name = "t1") {
        ASSERT_TRUE(vtoken::createTokenFile(tokenPath(name), s));
        devices::init(unwatchedTokens(dir_.path()));
        devices::registry()->SelectDevice(Widen(s.serialText()));
        ASSERT_EQ(errNo(), err::Ok);
    }

    // A provisioned token holding the RSA key parts given (each empty or key-length bytes),
    // plugged in and selected; its file stays open for the test to inspect.
    vtoken::TokenFile& plugToken(const std::string& serialHex = "0A1B2C3D",
                                 const std::vector<std::vector<uint8_t>>& keyParts = {}) {
        vtoken::TokenState s = provisionedState(32, serialHex);
        for (size_t i = 0; i < keyParts.size(); ++i) {
            std::copy(keyParts[i].begin(), keyParts[i].end(), s.rsa[i].bytes.begin());
            s.rsa[i].length = static_cast<uint8_t>(keyParts[i].size());
        }
        plugAndSelect(s, serialHex);
        files_.push_back(std::make_unique<vtoken::TokenFile>(tokenPath(serialHex)));
        return *files_.back();
    }

    // The stored state of a token.
    vtoken::TokenState state(const std::string& name = "t1") const {
        vtoken::TokenFile f(tokenPath(name));
        auto s = f.read();
        EXPECT_TRUE(s);
        return s ? *s : vtoken::TokenState{};
    }

    TempDir dir_;
    std::vector<std::unique_ptr<vtoken::TokenFile>> files_;
};

}  // namespace zerda::testing
