/*
 * Seals a serialized recipe into the .zkf layout and opens it again. The layout is the body, then
 * the 79-byte signature, then a trailer of two 20-byte password fields, a 100-byte key field and
 * one key-length byte. sealEnvelope builds a per-file key from the mixing text and random bytes,
 * enciphers each body and password byte with its position and a key byte, and stores the key
 * itself in the trailer. openEnvelope checks the signature, recovers the key from the trailer, and
 * reverses each step.
 */
#include "builder/model/ConfigEnvelope.h"

#include <algorithm>

#include "platform/random.h"

namespace zerda::builder {
namespace {

// The trailer offsets are: passwords at 0-39, key field at 40-139, and the key-length byte at 140.
constexpr size_t kKeyFieldAt = 2 * kPasswordFieldSize;
constexpr size_t kKeyFieldSize = 100;
constexpr size_t kKeyLengthAt = kKeyFieldAt + kKeyFieldSize;
static_assert(kKeyLengthAt + 1 == kTrailerSize);

// Reads past the end return 0, which pads short passwords and the mixing text with zero bytes.
uint8_t at(std::string_view s, size_t i) {
    return i < s.size() ? static_cast<uint8_t>(s[i]) : 0;
}

// Text without leading and trailing blanks and control characters.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// Uses key[0..19], which openEnvelope's minimum key length of 20 guarantees exist. Zero bytes are
// dropped wherever they occur, not only at the end.
std::string passwordField(std::string_view trailer, size_t offset,
                          const std::vector<uint8_t>& key) {
    std::string out;
    for (size_t i = 0; i < kPasswordFieldSize; ++i) {
        const uint8_t b = decipherByte(at(trailer, offset + i), static_cast<unsigned>(i), key[i]);
        if (b != 0) out.push_back(static_cast<char>(b));
    }
    return out;
}

}  // namespace

uint8_t nibbleSwap(uint8_t x) {
    return static_cast<uint8_t>((x << 4) | (x >> 4));
}

uint8_t encipherByte(uint8_t x, unsigned i, uint8_t k) {
    return static_cast<uint8_t>(nibbleSwap(x) ^ (i & 0xFF) ^ k);
}

uint8_t decipherByte(uint8_t y, unsigned i, uint8_t k) {
    return nibbleSwap(static_cast<uint8_t>(y ^ (i & 0xFF) ^ k));
}

std::vector<uint8_t> sealEnvelope(std::string_view body, std::string_view supervisorPassword,
                                  std::string_view operatorPassword) {
    const size_t randomLength = 10 + platform::randomBelow(90);  // 10..99
    // The key is at least as long as the 73-byte mixing text, so keyLength ends up between 73 and
    // 99.
    const size_t keyLength = std::max<size_t>(kMixingText.size(), randomLength);
    std::vector<uint8_t> key(keyLength);
    for (size_t j = 0; j < keyLength; ++j) {
        // From randomLength onward r is 0 and the key byte comes from the mixing text alone. Past
        // index 72 the mixing byte is 0 and the key byte comes from r alone.
        const uint8_t r = j < randomLength ? static_cast<uint8_t>(platform::randomBelow(255)) : 0;
        key[j] = static_cast<uint8_t>(nibbleSwap(at(kMixingText, j)) ^ nibbleSwap(r));
    }

    std::vector<uint8_t> out;
    out.reserve(body.size() + kSignatureSize + kTrailerSize);
    for (size_t p = 0; p < body.size(); ++p) {
        // Body positions start at 1, and the key repeats every keyLength bytes. For example, the
        // byte 0x41 at p=0 with key byte 0 gives nibbleSwap(0x41)=0x14, XOR 1 = 0x15.
        out.push_back(encipherByte(at(body, p), static_cast<unsigned>(p + 1), key[p % keyLength]));
    }
    // The signature is only nibble-swapped, not keyed, so openEnvelope can check it before it
    // knows the key.
    for (char c : kSignatureText) out.push_back(nibbleSwap(static_cast<uint8_t>(c)));
    for (std::string_view pwd : {supervisorPassword, operatorPassword}) {
        for (size_t i = 0; i < kPasswordFieldSize; ++i) {
            // Password positions start at 0, and bytes beyond a password's length are enciphered
            // zeros.
            out.push_back(encipherByte(at(pwd, i), static_cast<unsigned>(i), key[i]));
        }
    }
    for (size_t j = 0; j < kKeyFieldSize; ++j) {
        // The key is stored nibble-swapped, and the rest of the 100-byte field is padded with
        // zeros.
        out.push_back(j < keyLength ? nibbleSwap(key[j]) : 0);
    }
    out.push_back(encipherByte(static_cast<uint8_t>(keyLength), 1, kLengthMask));
    return out;
}

std::optional<OpenedEnvelope> openEnvelope(std::string_view file) {
    if (file.size() < kSignatureSize + kTrailerSize) return std::nullopt;
    const size_t bodySize = file.size() - kSignatureSize - kTrailerSize;
    std::string signature;
    for (char c : file.substr(bodySize, kSignatureSize)) {
        signature.push_back(static_cast<char>(nibbleSwap(static_cast<uint8_t>(c))));
    }
    // Trimming both sides lets leading or trailing blanks and control characters differ without
    // failing the check.
    if (trimmed(signature) != trimmed(kSignatureText)) return std::nullopt;

    const std::string_view trailer = file.substr(bodySize + kSignatureSize);
    const unsigned keyLength = decipherByte(at(trailer, kKeyLengthAt), 1, kLengthMask);
    // The accepted range 20..100 is wider than the 73..99 that sealEnvelope produces.
    if (keyLength < 20 || keyLength > 100) return std::nullopt;
    std::vector<uint8_t> key(keyLength);
    for (size_t j = 0; j < keyLength; ++j) key[j] = nibbleSwap(at(trailer, kKeyFieldAt + j));

    OpenedEnvelope out;
    out.supervisorPassword = passwordField(trailer, 0, key);
    out.operatorPassword = passwordField(trailer, kPasswordFieldSize, key);
    out.body.reserve(bodySize);
    for (size_t p = 0; p < bodySize; ++p) {
        out.body.push_back(static_cast<char>(
            decipherByte(at(file, p), static_cast<unsigned>(p + 1), key[p % keyLength])));
    }
    return out;
}

}  // namespace zerda::builder
