/*
 * Fetches a token's public key as PEM text, either by one form-encoded HTTP POST to a key server
 * or by reading the modulus and public exponent from the selected token. GetPublicKey sets error
 * 16 first, then picks the serial and then the source. Each path overwrites the error number only
 * when it reaches a result or a specific failure, so an early return leaves 16. Local helpers
 * convert between UTF-16 and UTF-8 for the URL and for the server's answer.
 */
#include "core/crypto/KeyServer.h"

#include <ctime>

#include "core/crypto/PublicKey.h"
#include "core/crypto/TokenCryptoKeys.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "core/devices/ZerdaDevices.h"
#include "platform/http.h"

namespace zerda::tokenunit {
namespace {

// A key server status other than 200 (the error table has no text of its own for it).
constexpr uint8_t kKeyServerStatusError = 32;

// Encodes UTF-16 as UTF-8 and joins a high surrogate with a following low surrogate into one code
// point; a surrogate without its partner is below 0x10000 and so goes out on its own as a
// three-byte sequence.
std::string utf8(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // Example: 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
            // which then takes the four-byte branch.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The server's answer as text: UTF-8, with a byte that does not decode standing for itself.
std::u16string fromUtf8(std::string_view bytes) {
    std::u16string out;
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        // The number of continuation bytes the lead byte announces. ASCII and stray bytes get 0,
        // which makes ok false below, so they are pushed as themselves.
        const size_t extra = b >= 0xF0 && b < 0xF8   ? 3
                             : b >= 0xE0 && b < 0xF0 ? 2
                             : b >= 0xC0 && b < 0xE0 ? 1
                                                     : 0;
        // Keeps the payload bits of the lead byte: mask 0x1F for two-byte, 0x0F for three-byte and
        // 0x07 for four-byte sequences. Example: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        uint32_t c = b & (0x3Fu >> extra);
        // All announced bytes must lie inside the input; a sequence cut off at the end falls back
        // to byte-by-byte output.
        bool ok = extra > 0 && i + extra < bytes.size();
        for (size_t k = 1; ok && k <= extra; ++k) {
            const auto t = static_cast<uint8_t>(bytes[i + k]);
            ok = (t & 0xC0) == 0x80;
            c = (c << 6) | (t & 0x3Fu);
        }
        if (!ok) {
            out.push_back(b);
            ++i;
            continue;
        }
        // Code points above 0xFFFF are split back into a surrogate pair, the inverse of the join
        // in utf8.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += extra + 1;
    }
    return out;
}

// The local time of day, which only makes every request body different.
std::string timeOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

std::u16string fromKeyServer(const std::string& serial, std::u16string_view url) {
    // URL-encoded values: a serial text holding "&" or "=" cannot add fields to the request.
    const std::string body = "Action=" + std::string(kKeyServerAction) +
                             "&Serial=" + platform::formEncode(serial) +
                             "&AntiCache=" + platform::formEncode(timeOfDay());
    // The URL goes out as UTF-8; the serial was already converted by GetPublicKey.
    const auto answer = platform::httpPost(utf8(url), std::string(kKeyServerContentType), body);
    if (!answer) return {};  // error 16 stands
    // Any status other than 200 is reported as 32, whatever the body holds.
    if (answer->status != 200) {
        setErrNo(kKeyServerStatusError);
        return {};
    }
    // Only the exact body "Err1" counts as a refusal; any other body with status 200 is passed on
    // unchecked as the key text.
    if (answer->body == "Err1") {
        setErrNo(err::SerialNotValidForCa);
        return {};
    }
    setErrNo(err::Ok);
    return fromUtf8(answer->body);
}

std::u16string fromToken() {
    const auto key = detail::readTokenKey({detail::kPartModulus, detail::kPartPublic}, {});
    if (!key) return {};
    setErrNo(err::Unknown);
    // parts[0] is the modulus and parts[1] the public exponent, in the order they were requested.
    // PublicKeyPem throws unless both are 64 or 128 bytes, and the catch in GetPublicKey turns
    // that throw into 16.
    const std::string pem = PublicKeyPem(key->parts[0], key->parts[1]);
    setErrNo(err::Ok);
    return Widen(pem);
}

}  // namespace

std::u16string GetPublicKey(std::u16string_view SerialNo, std::u16string_view ConsoleURL) {
    // Error 16 is the default that every early return below leaves in place.
    setErrNo(err::Unknown);
    try {
        std::string serial;
        // A SerialNo of 6 characters or fewer, including an empty one, means the selected token's
        // serial is used instead.
        if (SerialNo.size() > 6) {
            serial = utf8(SerialNo);
        } else {
            serial = utf8(devices::serialText(devices::selectedSerial()));
            if (serial.empty()) return {};  // no token to take the serial from: 16
        }
        // A ConsoleURL of 3 or more characters selects the key server. The serial is used only on
        // that path; fromToken reads whichever token is selected.
        if (ConsoleURL.size() > 2) return fromKeyServer(serial, ConsoleURL);
        return fromToken();
    } catch (...) {
        setErrNo(err::Unknown);
        return {};
    }
}

}  // namespace zerda::tokenunit
