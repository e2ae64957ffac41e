// Small text codecs shared by every layer: hexadecimal digits and the UTF-8 / UTF-16 / UTF-32
// encodings. Pure functions over the standard library; nothing here knows about tokens.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zerda::text {

inline constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// The upper-case hexadecimal digit of the low four bits of v.
constexpr char hexDigit(unsigned v) {
    return kHexDigits[v & 0x0F];
}

// 0..15 for a hexadecimal digit of either case, -1 for any other character.
constexpr int hexValue(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    return -1;
}

// Appends the two upper-case digits of a byte to a narrow or wide text.
template <class String>
void appendHexByte(String& out, uint8_t byte) {
    out.push_back(static_cast<typename String::value_type>(hexDigit(byte >> 4)));
    out.push_back(static_cast<typename String::value_type>(hexDigit(byte)));
}

// The upper-case hexadecimal text of the bytes, without separators, as a narrow or wide text.
template <class String = std::string>
String hexText(std::span<const uint8_t> bytes) {
    String out;
    out.reserve(bytes.size() * 2);
    for (const uint8_t b : bytes) appendHexByte(out, b);
    return out;
}

// A serial string from a zero-terminated wide text (nullptr for none): serials are ASCII, so a
// character outside it cannot match a serial and shows as '?'.
template <class Char>
std::string asciiText(const Char* text) {
    std::string out;
    if (text == nullptr) return out;
    for (; *text != Char{}; ++text) {
        const auto c = static_cast<uint32_t>(*text);
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

// Appends one code point as UTF-16 (a surrogate pair above U+FFFF); a value that is no scalar
// value (a lone surrogate or above U+10FFFF) becomes U+FFFD.
void appendUtf16(std::u16string& out, char32_t c);

// What a byte sequence that is not UTF-8 turns into: U+FFFD, or the character of the byte's value.
enum class InvalidUtf8 { Replace, AsLatin1 };

std::u16string utf8ToUtf16(std::string_view bytes, InvalidUtf8 invalid = InvalidUtf8::Replace);

// UTF-8 of a UTF-16 text; a lone surrogate is encoded as U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace zerda::text
