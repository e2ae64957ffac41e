/*
 * Reads the token's RSA key parts inside one token command frame. The PIN is parsed only when the
 * private part is asked for, and the key length comes from two status-flag probes. Each part is
 * gathered from ReadRSAKey replies, 16 bytes at a time. Parts are returned only when the frame ran
 * and the body left error 0.
 */
#include "core/crypto/ZerdaTokenUnitRSAKeys.h"

#include <algorithm>
#include <array>

#include "core/commands/ZerdaTokenUnit.h"
#include "core/devices/CommandFrame.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "wire/PacketProtocol.h"

namespace zerda::tokenunit::detail {

using devices::TokenChannel;

std::optional<TokenKeyParts> readTokenKey(std::initializer_list<uint8_t> partNumbers,
                                          std::u16string_view pinText, uint8_t refuse) {
    // When only public parts are read, the parse step skips the PIN, so a malformed PIN text
    // cannot fail a public-key read.
    const bool needsPin =
        std::find(partNumbers.begin(), partNumbers.end(), kPartPrivate) != partNumbers.end();
    std::array<uint8_t, 16> pin{};
    TokenKeyParts key;
    const bool ran = devices::runTokenCommand(
        {}, [&] { return !needsPin || DottedToBytes(pinText, pin); },
        [&](TokenChannel& token) {
            // The 1024-bit flag is tested first, so a status word with both flags set counts as
            // 128 bytes.
            if (tokenunit::TestStatusFlag(token, wire::status::Rsa1024)) {
                key.keyLength = 128;
            } else if (tokenunit::TestStatusFlag(token, wire::status::Rsa512)) {
                key.keyLength = 64;
            } else {
                setErrNo(err::RsaKeyPairNotAvailable);
                return;
            }
            // The refusal comes after the key presence test, so a token without a key pair still
            // reports 60 rather than the refusal.
            if (refuse != 0) {
                setErrNo(refuse);
                return;
            }
            for (uint8_t part : partNumbers) {
                std::vector<uint8_t> bytes;
                bytes.reserve(static_cast<size_t>(key.keyLength));
                // For example, L = 128 gives 8 chunks and L = 64 gives 4, each adding 16 reply
                // bytes from ReplyData on.
                for (int chunk = 0; chunk < key.keyLength / 16; ++chunk) {
                    auto p = TokenChannel::request(3, wire::cmd::ReadRSAKey);
                    if (part == kPartPrivate) std::copy(pin.begin(), pin.end(), p.begin() + 2);
                    p[wire::field::KeyPart] = part;
                    p[wire::field::KeyChunk] = static_cast<uint8_t>(chunk);
                    if (!token.transact(p, 2)) return;  // error 3 or the token's status
                    bytes.insert(bytes.end(), p.begin() + wire::field::ReplyData,
                                 p.begin() + wire::field::ReplyData + 16);
                }
                key.parts.push_back(std::move(bytes));
            }
            setErrNo(err::Ok);
        });
    // ran alone is not enough, because the body also returns normally on failure, leaving that
    // failure's error number.
    if (!ran || errNo() != err::Ok) return std::nullopt;
    return key;
}

}  // namespace zerda::tokenunit::detail
