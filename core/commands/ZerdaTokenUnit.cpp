/*
 * Answers identity and status queries about the token selected in the device registry. Serial and
 * version come from the registry entry without talking to the token. Memory size, readiness and
 * status each run one devices::runTokenCommand frame around exchanges on its TokenChannel.
 * GetDeviceStatus and both TestStatusFlag overloads get their status words from GetDeviceInfo
 * replies through ReadStatusWord.
 */
#include "core/commands/ZerdaTokenUnit.h"

#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "core/devices/ZerdaDevices.h"

namespace zerda::tokenunit {

using devices::TokenChannel;

namespace {

// Byte offset of the 16-bit memory size in a GetDeviceInfo reply.
constexpr size_t kMemorySizeAt = 5;

std::optional<devices::TokenEntry> selectedEntry() {
    const auto r = devices::registry();
    // No registry counts the same as no selected token.
    return r != nullptr ? r->selectedEntry() : std::nullopt;
}

// One GetDeviceInfo exchange that sets error 3 first; nullopt when no reply was read.
std::optional<wire::Packet> deviceInfo(TokenChannel& token) {
    auto p = TokenChannel::request(1, wire::cmd::GetDeviceInfo);
    if (!token.exchange(p, 2)) return std::nullopt;
    return p;
}

}  // namespace

std::u16string GetSerial() {
    const auto entry = selectedEntry();
    if (!entry) {
        setErrNo(err::DeviceNotFound);
        return u"0.0.0.0";
    }
    setErrNo(err::Ok);
    // The serial is read from the stored entry, so the token is not asked.
    return devices::serialText(entry->info.serial);
}

std::u16string GetVersion() {
    const auto entry = selectedEntry();
    if (!entry) {
        setErrNo(err::DeviceNotFound);
        return u"0.0";
    }
    setErrNo(err::Ok);
    return devices::versionText(entry->info.version);
}

uint16_t GetMemorySize() {
    uint16_t size = 0;
    const bool done = devices::runTokenCommand({}, [&](TokenChannel& token) {
        const auto reply = deviceInfo(token);
        if (!reply) return;
        // The size is taken before applyStatus, whatever error the reply's status then sets.
        size = wire::get16(*reply, kMemorySizeAt);
        TokenChannel::applyStatus(*reply);
    });
    // A frame that does not report done gives 0, even when a size was read.
    return done ? size : 0;
}

std::optional<std::u16string> GetMemorySizeEx() {
    std::optional<std::u16string> text;
    devices::runTokenCommand({}, [&](TokenChannel& token) {
        const auto reply = deviceInfo(token);
        if (!reply) return;
        // There is no charset test: 512 always gives "512 Bytes (Ansi only)". No reply leaves
        // nullopt.
        text = Widen(std::to_string(wire::get16(*reply, kMemorySizeAt))) + u" Bytes (Ansi only)";
        TokenChannel::applyStatus(*reply);
    });
    return text;
}

void GetDeviceReady() {
    devices::runTokenCommand({}, [](TokenChannel& token) {
        auto p = TokenChannel::request(1, wire::cmd::DeviceReady);
        if (!token.exchange(p, 1)) return;
        // The token is ready when byte 1 of the reply echoes the DeviceReady code.
        setErrNo(p[1] == wire::cmd::DeviceReady ? err::Ok : err::Busy);
    });
}

void GetDeviceStatus() {
    struct StateBit {
        uint16_t mask;
        uint8_t error;
    };
    static constexpr StateBit kStates[] = {
        {wire::status::Crashed, err::Crashed},
        {wire::status::Blocked, err::Blocked},
        {wire::status::Disabled, err::Disabled},
    };
    devices::FrameOptions options;
    options.checkIdentity = false;
    devices::runTokenCommand(options, [](TokenChannel& token) {
        // The states are tested in this order and the first set bit wins, so a crashed and
        // disabled token reports Crashed. Each state reads a fresh word, up to three exchanges.
        for (const StateBit& state : kStates) {
            const auto word = ReadStatusWord(token);
            if (!word) {
                // A token that does not answer is not "active".
                setErrNo(err::UsbIo);
                return;
            }
            if ((*word & state.mask) != 0) {
                setErrNo(state.error);
                return;
            }
        }
        setErrNo(err::Ok);
    });
}

std::optional<uint16_t> ReadStatusWord(TokenChannel& token) {
    auto p = TokenChannel::request(1, wire::cmd::GetDeviceInfo);
    if (!token.exchangeQuiet(p, 2)) return std::nullopt;
    return wire::get16(p, wire::field::StatusWord);
}

bool TestStatusFlag(TokenChannel& token, uint16_t mask) {
    const auto word = ReadStatusWord(token);
    // A word that cannot be read counts as not set.
    return word && (*word & mask) != 0;
}

bool TestStatusFlag(uint16_t mask) {
    // No token and any exception both give false, the same answer as a clear flag.
    try {
        auto token = devices::selectedChannel();
        return token && TestStatusFlag(*token, mask);
    } catch (...) {
        return false;
    }
}

}  // namespace zerda::tokenunit
