// Fixtures of the builder's tests, the one place they meet the test seams (token lock, HID
// backends, random source):
//  - FirmwareTokenTest: a scripted device answered by the virtual token's firmware on an in-memory
//    state, recording every request (the command trace) and failing the n-th exchange on demand;
//  - the virtual token files of VirtualTokenTest for the end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "core/devices/ZerdaDevices.h"
#include "tests/support/TokenFixture.h"
#include "tests/support/VirtualTokenFixture.h"
#include "tests/support/VirtualTokens.h"
#include "vtoken/Firmware.h"
#include "vtoken/TokenState.h"
#include "wire/PacketProtocol.h"

namespace zerda::testing {

// A registry over the virtual tokens of a directory, without an arrival monitor.
inline void openVirtualTokens(const std::string& dir) {
    devices::init(unwatchedTokens(dir));
}

class FirmwareTokenTest : public TokenFixture {
  protected:
    // Plugs and selects a token whose firmware runs on `state` (kept by the fixture).
    void plugFirmware(const vtoken::TokenState& s) {
        state_ = s;
        exchanges_ = 0;
        failAt_.reset();
        device_ = selectToken(s.serialText());
        device_->setResponder([this](const wire::Packet& request) { return answer(request); });
    }

    // The exchange with this index (from 0, counted over the whole test) gets no reply.
    void failExchange(size_t index) { failAt_ = index; }

    // Command codes of the requests sent so far.
    std::vector<uint8_t> commands() const {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < device_->requestCount(); ++i) out.push_back(device_->request(i)[1]);
        return out;
    }

    vtoken::TokenState state_;
    std::shared_ptr<ScriptedDevice> device_;

  private:
    std::optional<wire::Packet> answer(const wire::Packet& request) {
        if (failAt_ && exchanges_++ == *failAt_) return std::nullopt;
        if (!failAt_) ++exchanges_;
        bool changed = false;
        return vtoken::runFirmware(state_, request, changed).packet;
    }

    std::optional<size_t> failAt_;
    size_t exchanges_ = 0;
};

}  // namespace zerda::testing
