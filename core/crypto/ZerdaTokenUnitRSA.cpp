#include "core/crypto/ZerdaTokenUnitRSA.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

#include "core/crypto/RSA.h"
#include "core/crypto/RSAPublicKey.h"
#include "core/crypto/ZerdaTokenUnitHash.h"
#include "core/crypto/ZerdaTokenUnitRSAKeys.h"
#include "core/devices/CommandFrame.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "platform/TextCodec.h"
#include "platform/codepage.h"
#include "wire/PacketProtocol.h"

namespace zerda::tokenunit {
namespace {

using detail::kPartModulus;
using detail::kPartPrivate;
using detail::kPartPublic;

struct Key {
    TRSAKeyPair pair;
    int keyLength;  // bytes
};

enum class Slot { Encryption, Decryption };

// ASCII text of a wide text that must hold nothing else (key and cipher texts); a character
// outside ASCII raises, so it can never alias a hexadecimal digit through its low byte.
std::string asciiText(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c > 0x7F) throw std::invalid_argument("not ASCII");
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// The key text path: the PEM's public exponent in the given slot, a placeholder of zeros in the
// other. nullopt with the error of DecodePublicKey, or 63 for a modulus of another length.
std::optional<Key> keyFromText(std::u16string_view sKey, Slot slot) {
    std::string der, modulus, exponent;
    if (DecodePublicKey(sKey, der, modulus, exponent) != err::Ok) return std::nullopt;
    if (modulus.size() != 128 && modulus.size() != 256) {
        setErrNo(err::InvalidRsaKeyLength);
        return std::nullopt;
    }
    setErrNo(err::Unknown);
    const std::string zeros(modulus.size(), '0');
    const int keyLength = static_cast<int>(modulus.size() / 2);
    if (slot == Slot::Encryption) {
        return Key{TRSAKeyPair::CreateFromStrings(exponent, 16, modulus, zeros), keyLength};
    }
    return Key{TRSAKeyPair::CreateFromStrings(zeros, 16, modulus, exponent), keyLength};
}

// The token path: exponent part (1 with the PIN, or 2) and the modulus, the exponent in the slot.
std::optional<Key> keyFromToken(uint8_t exponentPart, std::u16string_view pin, Slot slot,
                                uint8_t refuse = 0) {
    const auto read = detail::readTokenKey({exponentPart, kPartModulus}, pin, refuse);
    if (!read) return std::nullopt;
    setErrNo(err::Unknown);
    const std::string exponent = text::hexText(read->parts[0]);
    const std::string modulus = text::hexText(read->parts[1]);
    if (slot == Slot::Encryption) {
        return Key{TRSAKeyPair::CreateFromStrings(exponent, 16, modulus, ""), read->keyLength};
    }
    return Key{TRSAKeyPair::CreateFromStrings("", 16, modulus, exponent), read->keyLength};
}

// The key of RSAEncrypt / RSADecrypt: sKey when it has 2 or more characters, else the token's key
// of KeyType.
std::optional<Key> cipherKey(int32_t KeyType, std::u16string_view sUPWD, std::u16string_view sKey,
                             Slot slot) {
    if (sKey.size() >= 2) return keyFromText(sKey, slot);
    const bool known = KeyType == kKeyTypePublic || KeyType == kKeyTypePrivate;
    return keyFromToken(KeyType == kKeyTypePrivate ? kPartPrivate : kPartPublic, sUPWD, slot,
                        known ? 0 : err::InvalidRsaKeyType);
}

// The value of a signature text: plain hexadecimal digits only (no sign, no other letters) and a
// value below the modulus, as PKCS #1 requires. nullopt otherwise, so that no second text of
// the same value verifies.
std::optional<TBigint> signatureValue(std::u16string_view text, const TBigint& modulus) {
    const bool plainHex = !text.empty() && std::all_of(text.begin(), text.end(), [](char16_t c) {
        return text::hexValue(c) >= 0;
    });
    if (!plainHex) return std::nullopt;
    TBigint value = TBigint::CreateFromString(asciiText(text), 16);
    if (value.Compare(modulus) >= 0) return std::nullopt;
    return value;
}

// DigestInfo prefixes of PKCS #1 by hash type, upper-case hexadecimal.
std::string_view digestInfo(int32_t hashType) {
    switch (hashType) {
        case kHashMD2:
            return "3020300C06082A864886F70D020205000410";
        case kHashMD4:
            return "3020300C06082A864886F70D020405000410";
        case kHashMD5:
            return "3020300C06082A864886F70D020505000410";
        case kHashSHA1:
            return "3021300906052B0E03021A05000414";
        default:
            throw std::invalid_argument("hash type");
    }
}

// EMSA-PKCS1-v1_5 of the digest hex for a key of keyLength bytes, as hexadecimal from "01" on
// (the leading zero byte is not written): 01, FF padding, 00, DigestInfo, digest.
std::string emsaPkcs1(int32_t hashType, std::string_view digestHex, int keyLength) {
    const std::string_view info = digestInfo(hashType);
    const size_t tail = (info.size() + digestHex.size()) / 2;
    const size_t padding = static_cast<size_t>(keyLength) - 3 - tail;
    std::string out = "01";
    out.append(2 * padding, 'F');
    out += "00";
    out += info;
    out += digestHex;
    return out;
}

}  // namespace

void WriteRSAKeyPart(uint8_t partNumber, std::u16string_view sVID, std::u16string_view sPWD,
                     std::string_view partText) {
    std::array<uint8_t, 4> vid{};
    std::array<uint8_t, 16> pwd{};
    devices::FrameOptions options;
    options.requireSelection = true;
    devices::runTokenCommand(
        options,
        [&] {
            if (!DottedToBytes(sPWD, pwd) || !DottedToBytes(sVID, vid)) return false;
            if (partText.size() != 128 && partText.size() != 256) {
                setErrNo(err::InvalidRsaKeyLength);
                return false;
            }
            return true;
        },
        [&](devices::TokenChannel& token) {
            // error 3 or the token's status on a failing packet
            if (writeKeyPartChunks(token, vid, pwd, partNumber, partText)) setErrNo(err::Ok);
        });
}

bool writeKeyPartChunks(devices::TokenChannel& token, const std::array<uint8_t, 4>& vid,
                        const std::array<uint8_t, 16>& pwd, int partNumber, std::string_view hex) {
    const size_t chunks = hex.size() / 32;
    for (size_t chunk = 0; chunk < chunks; ++chunk) {
        auto p = devices::TokenChannel::request(4, wire::cmd::SetRSAKey);
        std::copy(vid.begin(), vid.end(), p.begin() + wire::field::Vid);
        std::copy(pwd.begin(), pwd.end(), p.begin() + wire::field::Password);
        for (size_t i = 0; i < 16; ++i) {
            const size_t at = 32 * chunk + 2 * i;
            const int byte = HexPairValue(hex[at], hex[at + 1]);
            if (byte < 0) throw std::invalid_argument("key part is not hexadecimal");
            p[wire::field::Second + i] = static_cast<uint8_t>(byte);
        }
        p[wire::field::KeySlot] = static_cast<uint8_t>(chunk + 8 * (partNumber - 1));
        if (!token.transact(p, 1)) return false;
    }
    return true;
}

std::optional<std::array<std::string, 3>> generateKeyPartTexts(int keyBytes) {
    try {
        const auto pair = TRSAKeyPair::CreateGenerated(8 * keyBytes);
        std::array<std::string, 3> parts;
        for (int part = 1; part <= 3; ++part) parts[part - 1] = pair.PartText(part, keyBytes);
        return parts;
    } catch (...) {
        return std::nullopt;
    }
}

std::u16string SetRSA(std::u16string_view sUPWD, int32_t KeyLength) {
    int keyLength = 0;
    if (KeyLength == 2 || KeyLength == 64) keyLength = 64;
    if (KeyLength == 3 || KeyLength == 128) keyLength = 128;
    if (keyLength == 0) {
        setErrNo(err::InvalidRsaKeyLength);
        return {};
    }
    setErrNo(err::Unknown);
    const auto parts = generateKeyPartTexts(keyLength);
    if (!parts) {
        setErrNo(err::Unknown);  // generation failed: nothing is written
        return {};
    }
    for (uint8_t part : {kPartPrivate, kPartPublic, kPartModulus}) {
        WriteRSAKeyPart(part, u"0.0.0.0", sUPWD, (*parts)[part - 1]);
        if (errNo() != err::Ok) return {};
    }
    return Widen((*parts)[kPartModulus - 1] + (*parts)[kPartPublic - 1]);
}

std::u16string RSAEncrypt(int32_t KeyType, std::u16string_view sPData, std::u16string_view sUPWD,
                          std::u16string_view sKey) {
    setErrNo(err::InvalidParameters);
    try {
        // Text with a character the code page lacks would be encrypted as another text.
        const auto plain = platform::encodeCodePageExact(sPData);
        if (!plain) return {};
        setErrNo(err::Unknown);
        const auto key = cipherKey(KeyType, sUPWD, sKey, Slot::Encryption);
        if (!key) return {};
        setErrNo(err::Unknown);
        if (plain->empty()) return {};  // nothing to encrypt: 16
        std::vector<std::string> lines;
        key->pair.EncryptText(*plain, lines);
        std::string joined;
        for (size_t i = 0; i + 1 < lines.size(); ++i) {  // the last line is the length
            if (i) joined.push_back(',');
            joined += lines[i];
        }
        setErrNo(err::Ok);
        return Widen(joined);
    } catch (...) {
        setErrNo(err::Unknown);
        return {};
    }
}

std::u16string RSADecrypt(int32_t KeyType, std::u16string_view sCData, std::u16string_view sUPWD,
                          std::u16string_view sKey) {
    setErrNo(err::Unknown);
    try {
        const auto key = cipherKey(KeyType, sUPWD, sKey, Slot::Decryption);
        if (!key) return {};
        setErrNo(err::Unknown);
        std::vector<std::string> lines;
        for (const auto& item : SplitDotted(sCData, u',')) lines.push_back(asciiText(item));
        std::string plain = key->pair.DecryptLines(lines);
        // An odd-length final block comes back with one NUL character more than went in.
        if (!plain.empty() && plain.back() == '\0') plain.pop_back();
        setErrNo(err::Ok);
        return platform::fromCodePage(plain);
    } catch (...) {
        setErrNo(err::Unknown);
        return {};
    }
}

std::u16string GetSignature(std::u16string_view sUPWD, std::u16string_view sPData, int32_t HashType,
                            std::u16string_view sPrivateKey) {
    const std::u16string digest = GetHashStr(HashType, sPData);
    if (errNo() != err::Ok) return {};
    setErrNo(err::Unknown);
    try {
        // A key text holds a public key only: it cannot sign.
        if (sPrivateKey.size() >= 10) {
            setErrNo(err::InvalidRsaKeyType);
            return {};
        }
        const auto key = keyFromToken(kPartPrivate, sUPWD, Slot::Encryption);
        if (!key) return {};
        setErrNo(err::Unknown);
        const std::string encoded = emsaPkcs1(HashType, Narrow(digest), key->keyLength);
        const TBigint signature = key->pair.EncryptNumber(TBigint::CreateFromString(encoded, 16));
        const std::string text = KeyPartText(signature, key->keyLength);
        setErrNo(err::Ok);
        return Widen(text);
    } catch (...) {
        setErrNo(err::Unknown);
        return {};
    }
}

void VerifySignature(int32_t HashType, std::u16string_view sPData, std::u16string_view sSignature,
                     std::u16string_view sPublicKey) {
    const std::u16string digest = GetHashStr(HashType, sPData);
    if (errNo() != err::Ok) return;
    setErrNo(err::Unknown);
    std::string recovered;  // the decrypted signature in hexadecimal, no leading zeros
    try {
        const auto key = sPublicKey.size() >= 2 ? keyFromText(sPublicKey, Slot::Decryption)
                                                : keyFromToken(kPartPublic, {}, Slot::Decryption);
        if (!key) return;  // the error of the key path
        setErrNo(err::Unknown);
        const auto signature = signatureValue(sSignature, key->pair.Modulus());
        if (signature) recovered = key->pair.DecryptNumber(*signature).ToBase(16);
    } catch (...) {
        recovered.clear();  // an unreadable signature or key is an invalid signature
    }
    const auto blockPrefix = [&](size_t fCount) {
        return recovered.size() > fCount && recovered[0] == '1' &&
               std::all_of(recovered.begin() + 1, recovered.begin() + 1 + static_cast<long>(fCount),
                           [](char c) { return c == 'F'; });
    };
    int keyLength = 0;
    if (blockPrefix(180))
        keyLength = 128;
    else if (blockPrefix(52))
        keyLength = 64;
    if (keyLength == 0) {
        setErrNo(err::SignatureNotValid);
        return;
    }
    const std::string expected = emsaPkcs1(HashType, Narrow(digest), keyLength).substr(1);
    setErrNo(recovered == expected ? err::Ok : err::SignatureNotValid);
}

}  // namespace zerda::tokenunit
