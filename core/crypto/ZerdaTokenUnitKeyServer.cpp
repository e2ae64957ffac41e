#include "core/crypto/ZerdaTokenUnitKeyServer.h"

#include <ctime>

#include "core/crypto/RSAPublicKey.h"
#include "core/crypto/ZerdaTokenUnitRSAKeys.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "core/devices/ZerdaDevices.h"
#include "platform/TextCodec.h"
#include "platform/http.h"

namespace zerda::tokenunit {
namespace {

// A key server status other than 200 (the error table has no text of its own for it).
constexpr uint8_t kKeyServerStatusError = 32;

// The body value encoded for application/x-www-form-urlencoded.
std::string formEncode(std::string_view value) {
    std::string out;
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '*') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            text::appendHexByte(out, c);
        }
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
                             "&Serial=" + formEncode(serial) +
                             "&AntiCache=" + formEncode(timeOfDay());
    const auto answer =
        platform::httpPost(text::utf16ToUtf8(url), std::string(kKeyServerContentType), body);
    if (!answer) return {};  // error 16 stands
    if (answer->status != 200) {
        setErrNo(kKeyServerStatusError);
        return {};
    }
    if (answer->body == "Err1") {
        setErrNo(err::SerialNotValidForCa);
        return {};
    }
    setErrNo(err::Ok);
    return text::utf8ToUtf16(answer->body, text::InvalidUtf8::AsLatin1);
}

std::u16string fromToken() {
    const auto key = detail::readTokenKey({detail::kPartModulus, detail::kPartPublic}, {});
    if (!key) return {};
    setErrNo(err::Unknown);
    const std::string pem = PublicKeyPem(key->parts[0], key->parts[1]);
    setErrNo(err::Ok);
    return Widen(pem);
}

}  // namespace

std::u16string GetPublicKey(std::u16string_view SerialNo, std::u16string_view ConsoleURL) {
    setErrNo(err::Unknown);
    try {
        std::string serial;
        if (SerialNo.size() > 6) {
            serial = text::utf16ToUtf8(SerialNo);
        } else {
            serial = text::utf16ToUtf8(devices::serialText(devices::selectedSerial()));
            if (serial.empty()) return {};  // no token to take the serial from: 16
        }
        if (ConsoleURL.size() > 2) return fromKeyServer(serial, ConsoleURL);
        return fromToken();
    } catch (...) {
        setErrNo(err::Unknown);
        return {};
    }
}

}  // namespace zerda::tokenunit
