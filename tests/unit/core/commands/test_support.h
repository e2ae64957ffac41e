// Fixture shared by the data and credential command tests: a selected scripted token, a token lock
// that counts its use, and readers of what was sent.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/devices/ConvertorUnit.h"
#include "tests/support/CountingTokenLock.h"
#include "tests/support/ScriptedHid.h"
#include "tests/support/TestCredentials.h"
#include "tests/support/TokenFixture.h"
#include "wire/PacketProtocol.h"

namespace zerda::testing {

// The credentials the command tests send: the test VID and this password.
inline constexpr std::u16string_view kPwd = u"10.11.12.13.14.15.16.17.18.19.20.21.22.23.24.25";

// One request as the token saw it, with the lengths of its set-feature and of the get-feature that
// followed.
struct Sent {
    wire::Packet request{};
    size_t requestLength = 0;
    size_t replyLength = 0;
};

using Responder = std::function<std::optional<wire::Packet>(const wire::Packet& request)>;

inline wire::Packet okReply() {
    return replyWithStatus(wire::kStatusOk);
}

class SelectedTokenTest : public TokenFixture {
  protected:
    void SetUp() override {
        TokenFixture::SetUp();
        useTokenLock(lock);
        device = selectToken("0A1B2C3D");
        setErrNo(99);
    }

    std::vector<Sent> requests() const {
        std::vector<Sent> out;
        const auto sets = device->setLengths();
        const auto gets = device->getLengths();
        for (size_t i = 0; i < device->requestCount(); ++i)
            out.push_back({device->request(i), sets.at(i), i < gets.size() ? gets[i] : 0});
        return out;
    }
    void respond(Responder r) { device->setResponder(std::move(r)); }
    // Another token takes the place of the selected one in the device list.
    void replaceSelected() { hid_->replace(0, ScriptedDeviceSpec{"0A1B2C3E"}); }

    CountingTokenLock lock;
    std::shared_ptr<ScriptedDevice> device;
};

inline std::vector<uint8_t> bytesAt(const wire::Packet& p, size_t at, size_t n) {
    return {p.begin() + static_cast<std::ptrdiff_t>(at),
            p.begin() + static_cast<std::ptrdiff_t>(at + n)};
}

inline std::vector<uint8_t> bytesOf(std::string_view s) {
    return {s.begin(), s.end()};
}

inline std::string show(const std::u16string& s) {
    return Narrow(s);
}

}  // namespace zerda::testing
