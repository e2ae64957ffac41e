/*
 * Reads RSA key parts from the selected token inside one token command frame, and turns bytes into
 * upper-case hexadecimal. readTokenKey takes the key length from the token's status flags, then
 * reads each requested part in 16-byte chunks. The parts are returned only when the frame ran and
 * the error number ended at 0.
 */
#include "core/crypto/TokenCryptoKeys.h"

#include <algorithm>
#include <array>

#include "core/commands/ZerdaTokenUnit.h"
#include "core/devices/CommandFrame.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "core/devices/PacketProtocol.h"

namespace zerda::tokenunit::detail {

using devices::TokenChannel;

std::optional<TokenKeyParts> readTokenKey(std::initializer_list<uint8_t> partNumbers,
                                          std::u16string_view pinText, uint8_t refuse) {
    // The PIN is parsed only when the private part is among the parts read.
    const bool needsPin =
        std::find(partNumbers.begin(), partNumbers.end(), kPartPrivate) != partNumbers.end();
    std::array<uint8_t, 16> pin{};
    TokenKeyParts key;
    const bool ran = devices::runTokenCommand(
        {}, [&] { return !needsPin || DottedToBytes(pinText, pin); },
        [&](TokenChannel& token) {
            // The 1024-bit flag is tested first, so a token that reports both flags is read with
            // 128-byte parts.
            if (tokenunit::TestStatusFlag(token, protocol::status::Rsa1024)) {
                key.keyLength = 128;
            } else if (tokenunit::TestStatusFlag(token, protocol::status::Rsa512)) {
                key.keyLength = 64;
            } else {
                setErrNo(err::RsaKeyPairNotAvailable);
                return;
            }
            // refuse is applied after the key pair check, so a token without a key pair reports
            // RsaKeyPairNotAvailable rather than the caller's error.
            if (refuse != 0) {
                setErrNo(refuse);
                return;
            }
            for (uint8_t part : partNumbers) {
                std::vector<uint8_t> bytes;
                bytes.reserve(static_cast<size_t>(key.keyLength));
                // 64-byte keys take 4 requests per part and 128-byte keys take 8.
                for (int chunk = 0; chunk < key.keyLength / 16; ++chunk) {
                    auto p = TokenChannel::request(3, protocol::cmd::ReadRSAKey);
                    // The PIN goes into the packet from offset 2, and only for the private part.
                    if (part == kPartPrivate) std::copy(pin.begin(), pin.end(), p.begin() + 2);
                    p[protocol::field::KeyPart] = part;
                    p[protocol::field::KeyChunk] = static_cast<uint8_t>(chunk);
                    if (!token.transact(p, 2)) return;  // error 3 or the token's status
                    bytes.insert(bytes.end(), p.begin() + protocol::field::ReplyData,
                                 p.begin() + protocol::field::ReplyData + 16);
                }
                key.parts.push_back(std::move(bytes));
            }
            setErrNo(err::Ok);
        });
    // The frame body returns nothing, so success is read from the error number it left.
    if (!ran || errNo() != err::Ok) return std::nullopt;
    return key;
}

std::string toHex(const std::vector<uint8_t>& bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 0x0F]);
    }
    return out;
}

}  // namespace zerda::tokenunit::detail
