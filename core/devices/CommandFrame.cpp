/*
 * Runs token commands in a frame that takes the token lock, parses parameters, checks the selected
 * token's identity and hands the body a TokenChannel. The channel exchanges feature-report packets
 * transformed with a key derived from the token serial. Each step sets its error number (8, 2, 3)
 * before it runs, so a step that fails or returns early leaves the matching code, and later
 * success overwrites it.
 */
#include "core/devices/CommandFrame.h"

#include <stdexcept>

#include "core/devices/ErrorTable.h"
#include "core/devices/ZerdaDevices.h"
#include "platform/services.h"

namespace zerda::devices {

bool exchangePacket(platform::HidDevice& device, const wire::SerialKey& key, wire::Packet& p,
                    uint8_t replyId) {
    // Both report lengths are checked before the transform, so an unknown id throws with p
    // untouched.
    const size_t requestLength = wire::reportLength(p[0]);
    const size_t replyLength = wire::reportLength(replyId);
    if (requestLength == 0 || replyLength == 0) throw std::invalid_argument("no such report id");
    wire::requestTransform(p, key);
    device.setFeature(std::span<const uint8_t>(p.data(), requestLength));
    // The reply is read into the same buffer, whose P[0] must name the reply id before
    // get-feature.
    p[0] = replyId;
    if (!device.getFeature(std::span<uint8_t>(p.data(), replyLength))) return false;
    wire::replyTransform(p, key);
    return true;
}

TokenChannel::TokenChannel(std::shared_ptr<platform::HidDevice> device, std::string serial)
    : device_(std::move(device)), serial_(std::move(serial)), key_(wire::serialKey(serial_)) {}

wire::Packet TokenChannel::request(uint8_t reportId, uint8_t command) {
    wire::Packet p{};
    p[0] = reportId;
    p[1] = command;
    return p;
}

bool TokenChannel::exchangeQuiet(wire::Packet& p, uint8_t replyId) {
    if (!device_) return false;
    return exchangePacket(*device_, key_, p, replyId);
}

bool TokenChannel::exchange(wire::Packet& p, uint8_t replyId) {
    // Setting 3 first means a false return leaves it, and on success applyStatus overwrites it.
    setErrNo(err::UsbIo);
    return exchangeQuiet(p, replyId);
}

bool TokenChannel::applyStatus(const wire::Packet& reply) {
    const bool ok = reply[1] == wire::kStatusOk;
    // Any status byte other than 0x80 becomes the error number itself, e.g. 131.
    setErrNo(ok ? err::Ok : reply[1]);
    return ok;
}

bool TokenChannel::transact(wire::Packet& p, uint8_t replyId) {
    return exchange(p, replyId) && applyStatus(p);
}

bool tokenSelected() {
    return selectedIndex() >= 0;
}

std::optional<TokenChannel> selectedChannel() {
    const auto r = registry();
    if (r == nullptr) return std::nullopt;
    TclsHID::Selection s = r->selection();
    if (!s.entry) return std::nullopt;
    return TokenChannel(std::move(s.entry->device), std::move(s.serial));
}

bool runTokenCommand(const FrameOptions& options, const ParseStep& parse, const CommandBody& body) {
    if (options.requireSelection && !tokenSelected()) {
        setErrNo(err::NoDeviceSelected);
        return false;
    }
    setErrNo(err::Busy);
    // The guard releases the lock on destruction: on every return and after the catch.
    const platform::TokenLockGuard guard;
    if (!guard.held()) return false;  // error 8

    bool completed = false;
    try {
        // If parse returns false, completed stays false and the error is 2 or whatever parse set.
        setErrNo(err::InvalidParameters);
        if (!parse || parse()) {
            const auto r = registry();
            if (r == nullptr) throw std::logic_error("no device registry");
            TclsHID::Selection s = r->selection();
            if (!s.entry) throw std::out_of_range("selected index outside the device list");
            // On a mismatch the body is not run and the result is false with error 1.
            if (options.checkIdentity && s.entry->info.serial != s.serial) {
                setErrNo(err::DeviceNotFound);
            } else {
                TokenChannel channel(std::move(s.entry->device), std::move(s.serial));
                body(channel);
                completed = true;
            }
        }
    } catch (...) {
        // Anything thrown by parse, the registry lookup or the body ends here with 16.
        setErrNo(err::Unknown);
        completed = false;
    }
    return completed;
}

bool runTokenCommand(const FrameOptions& options, const CommandBody& body) {
    return runTokenCommand(options, ParseStep{}, body);
}

}  // namespace zerda::devices
