// Identity, status, block cipher and end-user credential operations of the legacy lock.
#include "core/commands/ZerdaLockUnit.h"

#include <string>

#include "core/commands/ZerdaLockUnitFrame.h"
#include "core/devices/ConvertorUnit.h"
#include "platform/services.h"

namespace zerda::lockunit {

using detail::Gate;
using detail::runFrame;
using detail::singleCommand;

namespace {

// Query command 12 takes a sub-code in its first data byte: 1 returns version and size, 3 returns
// the serial.
constexpr uint8_t kQuery = 12;
constexpr uint8_t kQueryVersion = 1;
constexpr uint8_t kQuerySerial = 3;

// Version and memory size in one reply (d1 major, d2 minor, d3..d4 size, big-endian).
std::optional<LockCommandReply> queryVersion() {
    std::optional<LockCommandReply> result;
    runFrame(Gate::Presence, [&](bool) {
        const auto reply = singleCommand(kQuery, {kQueryVersion, 0, 0, 0});
        // A nonzero status byte s is success on the lock; a zero s or no reply leaves result
        // empty.
        if (reply && reply->s != 0) {
            result = reply;
            setErrNo(err::Ok);
        }
    });
    return result;
}

std::optional<std::u16string> cipher(bool encrypt, std::u16string_view sVID,
                                     std::u16string_view sPWD, std::u16string_view sData,
                                     uint16_t repetition) {
    std::optional<std::u16string> result;
    runFrame(Gate::Presence, [&](bool) {
        // The error is preset before each stage: InvalidParameters for parsing and UsbIo for the
        // chunk transfers. An early return therefore reports the stage that failed.
        setErrNo(err::InvalidParameters);
        LockBlock work{};
        std::array<uint8_t, 16> password{};
        std::array<uint8_t, 4> vid{};
        if (!DottedToBytes(sData, work) || !DottedToBytes(sPWD, password) ||
            !DottedToBytes(sVID, vid))
            return;
        // If login fails, the function returns before any block is exchanged.
        if (!detail::login(vid, password, true)) return;
        setErrNo(err::UsbIo);
        const uint8_t in = encrypt ? 0 : 1;
        const uint8_t out = encrypt ? 1 : 0;
        LockBlock block{};
        // Each pass feeds the previous block back in, so a Repetition of 3 applies the operation
        // three times. A Repetition of 0 runs no pass and returns the parsed input, formatted
        // again.
        for (uint32_t pass = 0; pass < repetition; ++pass) {
            // On each pass, work goes in as four chunks with first argument 0, then four chunks
            // are exchanged into block with first argument 1, and block becomes the next work.
            for (uint8_t c = 0; c < 4; ++c)
                if (!LockChunk(0, in, c, work)) return;
            for (uint8_t c = 0; c < 4; ++c)
                if (!LockChunk(1, out, c, block)) return;
            work = block;
        }
        LockLogout();
        result = FormatDotted(work);
        setErrNo(err::Ok);
    });
    return result;
}

// A multi-part credential command: values split over sub-commands 0..last; the last reply decides.
void credentialCommand(uint8_t code, uint8_t last, std::span<const uint8_t> values) {
    // UsbIo is preset so that any failed sub-command leaves it as the error.
    setErrNo(err::UsbIo);
    LockCommandReply reply;
    // Sub-commands run from 0 through last inclusive: a last of 9 gives ten sub-commands for the
    // 40 bytes of SetUserPWD, and 12 gives thirteen for the 52 bytes of SetUserKEY.
    for (uint8_t k = 0; k <= last; ++k)
        if (!LockCommand(code, k, values, reply)) return;
    // Only the reply to the final sub-command decides the result.
    setErrNo(reply.s != 0 ? err::Ok : err::IncorrectParameters);
}

}  // namespace

std::u16string GetSerial() {
    // If the query fails, this placeholder is what gets returned.
    std::u16string result = u"0.0.0.0";
    runFrame(Gate::Presence, [&](bool) {
        const auto reply = singleCommand(kQuery, {kQuerySerial, 0, 0, 0});
        if (reply && reply->s != 0) {
            result = FormatDotted(reply->d);
            setErrNo(err::Ok);
        }
    });
    return result;
}

std::optional<std::u16string> GetVersion() {
    const auto reply = queryVersion();
    if (!reply) return std::nullopt;
    return FormatDotted(std::span(reply->d).first(2));
}

uint16_t GetMemorySize() {
    const auto reply = queryVersion();
    if (!reply) return 0;
    // The size is big-endian: d[2] = 0x01 and d[3] = 0x00 give 256.
    return static_cast<uint16_t>(reply->d[2] * 256 + reply->d[3]);
}

std::u16string GetMemorySizeEx() {
    // The flag test takes the token lock itself: the session key it uses is shared by every
    // command.
    const uint8_t charset = LockFlagTest(u"Unicode");
    const uint16_t size = GetMemorySize();
    // In Unicode mode a character takes two bytes, so a size of 512 is reported as 256 (Unicode).
    if (charset == err::CodeIsSet) return Widen(std::to_string(size / 2)) + u" (Unicode)";
    if (charset == err::CodeIsNotSet) return Widen(std::to_string(size)) + u" (Ansi)";
    // This text is returned when the flag test ended in an error rather than a set or not-set
    // answer.
    return u"Error in getting charset";
}

void GetDeviceReady() {
    // Busy is preset and stays the error when the driver channel is open or the token lock cannot
    // be taken.
    setErrNo(err::Busy);
    if (platform::services()->driverChannel->isOpen()) return;
    platform::TokenLockGuard guard;
    if (!guard.held()) return;
    try {
        LockPresence();
    } catch (...) {
        // Any exception from the presence check becomes Unknown instead of leaving the function.
        setErrNo(err::Unknown);
    }
}

void GetDeviceStatus() {
    const uint8_t catastrophic = LockFlagTest(u"Catastrophic");
    // The catastrophic flag is tested first, and a set flag is reported as Blocked ahead of
    // Disabled.
    if (catastrophic == err::CodeIsSet) {
        setErrNo(err::Blocked);
        return;
    }
    // If the flag test itself failed, its error is kept and the disable flag is never tested.
    if (catastrophic != err::CodeIsNotSet) return;
    const uint8_t disabled = LockFlagTest(u"Disable");
    if (disabled == err::CodeIsSet)
        setErrNo(err::Disabled);
    else if (disabled == err::CodeIsNotSet)
        setErrNo(err::Ok);
}

std::optional<std::u16string> GetEncryption(std::u16string_view sVID, std::u16string_view sPWD,
                                            std::u16string_view sPData, uint16_t Repetition) {
    return cipher(true, sVID, sPWD, sPData, Repetition);
}

std::optional<std::u16string> GetDecryption(std::u16string_view sVID, std::u16string_view sPWD,
                                            std::u16string_view sCData, uint16_t Repetition) {
    return cipher(false, sVID, sPWD, sCData, Repetition);
}

void SetUserPWD(std::u16string_view sOUPWD, std::u16string_view sUPWD) {
    runFrame(Gate::Presence, [&](bool) {
        setErrNo(err::InvalidParameters);
        std::array<uint8_t, 40> values{};  // zero VID, current PIN, new PIN, 4 spare bytes
        // The current PIN goes in bytes 4-19 and the new PIN in bytes 20-35; the VID bytes 0-3
        // stay zero.
        if (!DottedToBytes(sOUPWD, std::span(values).subspan(4, 16)) ||
            !DottedToBytes(sUPWD, std::span(values).subspan(20, 16)))
            return;
        credentialCommand(3, 9, values);
    });
}

void SetUserKEY(std::u16string_view sUPWD, std::u16string_view sNKEY) {
    runFrame(Gate::UserKey, [&](bool) {
        setErrNo(err::InvalidParameters);
        std::array<uint8_t, 52> values{};  // zero VID, PIN, new key, 16 spare bytes
        // The PIN goes in bytes 4-19 and the new key in bytes 20-35; bytes 36-51 stay zero.
        if (!DottedToBytes(sUPWD, std::span(values).subspan(4, 16)) ||
            !DottedToBytes(sNKEY, std::span(values).subspan(20, 16)))
            return;
        credentialCommand(4, 12, values);
    });
}

}  // namespace zerda::lockunit
