// The frame every operation of the legacy lock family runs (internal to the unit).
#pragma once

#include <optional>

#include "core/commands/ZerdaLockUnit.h"
#include "core/devices/ErrorTable.h"
#include "platform/services.h"

namespace zerda::lockunit::detail {

// What the frame checks before the operation's own commands.
enum class Gate {
    Presence,  // the presence request
    Charset,   // the "Unicode" flag test (set or not set both go on)
    UserKey,   // the "UserKEY" flag test (only "not set" goes on)
};

// Busy check, token lock, the gate, then body(twoByteChars); the token lock is released on every
// path and a failure raised inside becomes error 16.
template <class Body>
void runFrame(Gate gate, Body&& body) {
    setErrNo(err::Busy);
    if (platform::services()->driverChannel->isOpen()) return;
    platform::TokenLockGuard guard;
    if (!guard.held()) return;
    try {
        setErrNo(err::DeviceNotFound);
        bool twoByte = false;
        if (gate == Gate::Presence) {
            if (LockPresence() != err::Ok) return;
        } else if (gate == Gate::Charset) {
            const uint8_t answer = LockFlagTestHeld(u"Unicode");
            if (answer != err::CodeIsSet && answer != err::CodeIsNotSet) return;
            twoByte = answer == err::CodeIsSet;
        } else if (LockFlagTestHeld(u"UserKEY") != err::CodeIsNotSet) {
            return;
        }
        body(twoByte);
    } catch (...) {
        setErrNo(err::Unknown);
    }
}

// Logs in for a data (any level) or cipher (level 1..3) command; leaves 12 when refused.
inline bool login(std::span<const uint8_t, 4> vid, std::span<const uint8_t, 16> password,
                  bool cipher) {
    setErrNo(err::InvalidVidOrPassword);
    const auto level = LockLogin(vid, password);
    return level && !(cipher && *level == 0);
}

// One scrambled command with a single sub-command: error 3 and nullopt when it fails, else error 4
// (the status decides what follows) and the reply.
inline std::optional<LockCommandReply> singleCommand(uint8_t code, std::array<uint8_t, 4> values) {
    setErrNo(err::UsbIo);
    LockCommandReply reply;
    if (!LockCommand(code, 0, values, reply)) return std::nullopt;
    setErrNo(err::IncorrectParameters);
    return reply;
}

}  // namespace zerda::lockunit::detail
