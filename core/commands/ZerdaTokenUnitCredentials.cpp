// The end user's PIN and AES key (SetUserPWD 0x21, SetUserKEY 0x13) and the token's cipher
// (Encrypt 0x32, Decrypt 0x33).
#include "core/commands/ZerdaTokenUnitCredentials.h"

#include <algorithm>
#include <array>

#include "core/devices/CommandFrame.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "wire/PacketProtocol.h"

namespace zerda::tokenunit {
namespace {

using devices::runTokenCommand;
using devices::TokenChannel;
using wire::Packet;

using Block = std::array<uint8_t, 16>;

// Copies the 16 bytes of b into p from offset at; the caller's field offset plus 16 must lie
// within the packet.
void put(Packet& p, size_t at, const Block& b) {
    std::copy(b.begin(), b.end(), p.begin() + at);
}

// One request carrying the current PIN and a new 16-byte value; the VID field stays zero.
void changeUserSecret(uint8_t command, std::u16string_view current, std::u16string_view next) {
    // Both blocks start zeroed, so any byte the dotted text gives no value for is sent as 0. The
    // parse step fills them before the token step runs.
    Block pin{}, value{};
    runTokenCommand(
        {}, [&] { return DottedToBytes(current, pin) && DottedToBytes(next, value); },
        [&](TokenChannel& token) {
            Packet p = TokenChannel::request(4, command);
            put(p, wire::field::Password, pin);
            put(p, wire::field::Second, value);
            // The result of transact is not examined here, and unlike cipher this step sets no
            // error 0 of its own. The outcome is whatever transact and the frame leave in the
            // error number.
            token.transact(p, 1);
        });
}

std::optional<std::u16string> cipher(uint8_t command, std::u16string_view sVID,
                                     std::u16string_view sPWD, std::u16string_view sData,
                                     uint16_t Repetition) {
    std::array<uint8_t, 4> vid{};
    Block pwd{}, block{};
    // Stays nullopt unless every pass succeeds, because it is assigned only after the loop.
    std::optional<std::u16string> result;
    runTokenCommand(
        {},
        [&] {
            return DottedToBytes(sVID, vid) && DottedToBytes(sPWD, pwd) &&
                   DottedToBytes(sData, block);
        },
        [&](TokenChannel& token) {
            // Only the low 8 bits count: Repetition 0x0103 gives 3 passes. 0x0100 gives 0 passes,
            // so no packet is sent and the parsed input block is formatted back.
            const unsigned passes = Repetition & 0xFF;
            for (unsigned i = 0; i < passes; ++i) {
                Packet p = TokenChannel::request(4, command);
                std::copy(vid.begin(), vid.end(), p.begin() + wire::field::Vid);
                put(p, wire::field::Password, pwd);
                put(p, wire::field::Second, block);
                if (!token.transact(p, 2)) return;  // earlier passes are lost
                // The reply's first 16 data bytes overwrite block, so the next pass works on this
                // pass's output.
                std::copy_n(p.begin() + wire::field::ReplyData, block.size(), block.begin());
            }
            result = FormatDotted(block);
            // Error 0 is set explicitly, which also covers the zero-pass case where no exchange
            // took place.
            setErrNo(err::Ok);
        });
    return result;
}

}  // namespace

void SetUserPWD(std::u16string_view sOUPWD, std::u16string_view sUPWD) {
    changeUserSecret(wire::cmd::SetUserPWD, sOUPWD, sUPWD);
}

void SetUserKEY(std::u16string_view sUPWD, std::u16string_view sNKEY) {
    changeUserSecret(wire::cmd::SetUserKEY, sUPWD, sNKEY);
}

std::optional<std::u16string> GetEncryption(std::u16string_view sVID, std::u16string_view sPWD,
                                            std::u16string_view sPData, uint16_t Repetition) {
    return cipher(wire::cmd::Encrypt, sVID, sPWD, sPData, Repetition);
}

std::optional<std::u16string> GetDecryption(std::u16string_view sVID, std::u16string_view sPWD,
                                            std::u16string_view sCData, uint16_t Repetition) {
    return cipher(wire::cmd::Decrypt, sVID, sPWD, sCData, Repetition);
}

}  // namespace zerda::tokenunit
