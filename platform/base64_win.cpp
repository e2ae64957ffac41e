// Base64 through the CryptoAPI's string conversions (standard alphabet, "=" padding, one line).
#include <windows.h>
// windows.h first: wincrypt.h needs its types.
#include <wincrypt.h>

#include "platform/base64.h"

namespace zerda::platform {

std::string base64Encode(std::span<const uint8_t> data) {
    if (data.empty()) return {};
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    DWORD size = 0;
    if (!CryptBinaryToStringA(data.data(), static_cast<DWORD>(data.size()), flags, nullptr, &size))
        return {};
    std::string out(size, '\0');
    if (!CryptBinaryToStringA(data.data(), static_cast<DWORD>(data.size()), flags, out.data(),
                              &size))
        return {};
    out.resize(size);  // size now excludes the terminating null
    return out;
}

namespace {

// Whether the text is whole Base64 as the Linux backend takes it: alphabet characters and white
// space, then the padding that completes the last group of four ("=" or "=="). CryptoAPI alone
// would also decode a truncated group.
bool completeBase64(std::string_view text) {
    size_t symbols = 0, padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (c == '=') {
            ++padding;
        } else if (!alphabet || padding > 0) {
            return false;
        } else {
            ++symbols;
        }
    }
    return padding <= 2 && (symbols + padding) % 4 == 0 && (padding == 0 || symbols % 4 != 0);
}

}  // namespace

std::optional<std::vector<uint8_t>> base64Decode(std::string_view text) {
    if (!completeBase64(text)) return std::nullopt;
    if (text.empty()) return std::vector<uint8_t>{};
    DWORD size = 0;
    if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                              nullptr, &size, nullptr, nullptr))
        return std::nullopt;
    std::vector<uint8_t> out(size);
    if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                              out.data(), &size, nullptr, nullptr))
        return std::nullopt;
    out.resize(size);
    return out;
}

}  // namespace zerda::platform
