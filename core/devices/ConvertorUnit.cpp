/*
 * Converts between text and byte sequences written as dotted decimal, hexadecimal or the 8-bit
 * code page. SplitDotted is the shared tokenizer and readDecimal checks each item. The Conv
 * functions cut or pad to ALen items, where ALen 0 takes as many as the input gives. Widen and
 * Narrow map one character per byte directly, while the code-page conversions go through
 * platform::encodeCodePage and fromCodePage.
 */
#include "core/devices/ConvertorUnit.h"

#include <cstdio>

#include "platform/TextCodec.h"
#include "platform/codepage.h"

namespace zerda {
namespace {

bool isBlank(char16_t c) {
    // The space and control characters count as blanks, but NUL does not; SplitDotted's main loop
    // stops at it instead.
    return c >= 1 && c <= 32;
}

// A decimal integer: optional sign, then one or more digits, nothing else; fits in 32 bits.
std::optional<int32_t> readDecimal(std::u16string_view item) {
    if (item.empty()) return std::nullopt;
    size_t i = 0;
    bool negative = false;
    if (item[0] == u'+' || item[0] == u'-') {
        negative = item[0] == u'-';
        i = 1;
    }
    // A lone sign is rejected.
    if (i == item.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < item.size(); ++i) {
        const char16_t c = item[i];
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<int32_t>(value);
}

std::u16string decimal(long long v) {
    return Widen(std::to_string(v));
}

std::u16string hexByte(uint8_t b) {
    std::u16string out;
    text::appendHexByte(out, b);
    return out;
}

// At least two upper-case digits; negative values as their 32-bit two's complement.
std::u16string hexAtLeastTwo(int32_t v) {
    char buf[16];
    // For example, -1 prints as FFFFFFFF and 5 as 05.
    std::snprintf(buf, sizeof buf, "%02X", static_cast<uint32_t>(v));
    return Widen(buf);
}

std::u16string stripHexSeparators(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        // Only these four separators are removed; any other stray character stays and makes its
        // HexPairValue -1.
        if (c != u' ' && c != u'-' && c != u'.' && c != u',') out.push_back(c);
    }
    return out;
}

void appendJoined(std::u16string& out, std::u16string_view item, std::u16string_view sep) {
    if (!out.empty()) out += sep;
    out += item;
}

// The first ALen items (all when 0) of dotted text split at the first character of DSep, each a
// decimal integer; nullopt when one is not (the conversion error) or DSep is empty.
std::optional<std::vector<int32_t>> readDottedValues(std::u16string_view text, uint16_t ALen,
                                                     std::u16string_view DSep) {
    if (DSep.empty()) return std::nullopt;
    const auto items = SplitDotted(text, DSep[0]);
    // With ALen 2, "1.2.x" reads only 1 and 2, so the bad third item goes unnoticed.
    const size_t take = ALen ? std::min<size_t>(ALen, items.size()) : items.size();
    std::vector<int32_t> values;
    values.reserve(take);
    for (size_t i = 0; i < take; ++i) {
        const auto v = readDecimal(items[i]);
        if (!v) return std::nullopt;
        values.push_back(*v);
    }
    return values;
}

}  // namespace

std::u16string Widen(std::string_view ascii) {
    std::u16string out;
    out.reserve(ascii.size());
    // The cast through unsigned char maps bytes 128..255 to U+0080..U+00FF instead of
    // sign-extending them.
    for (char c : ascii) out.push_back(static_cast<unsigned char>(c));
    return out;
}

std::string Narrow(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    // Characters above U+00FF keep only their low byte.
    for (char16_t c : text) out.push_back(static_cast<char>(c & 0xFF));
    return out;
}

std::vector<std::u16string> SplitDotted(std::u16string_view text, char16_t sep) {
    std::vector<std::u16string> items;
    size_t p = 0;
    const size_t n = text.size();
    auto skipBlanks = [&] {
        while (p < n && isBlank(text[p])) ++p;
    };
    skipBlanks();
    while (p < n && text[p] != 0) {
        std::u16string item;
        // A quoted item runs to the closing quote or the end of the text, keeping blanks and
        // separators.
        if (text[p] == u'"') {
            ++p;
            while (p < n) {
                if (text[p] == u'"') {
                    if (p + 1 < n && text[p + 1] == u'"') {  // a doubled quote stands for one
                        item.push_back(u'"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item.push_back(text[p++]);
            }
        } else {
            const size_t start = p;
            while (p < n && text[p] > 32 && text[p] != sep) ++p;
            item.assign(text.substr(start, p - start));
        }
        items.push_back(std::move(item));
        skipBlanks();
        // One separator is consumed per item, so "1..2" yields "1", "", "2".
        if (p < n && text[p] == sep) {
            // Only a separator that is the very last character adds an empty item: "1.2." gives
            // three items, but "1.2. " gives two.
            if (p + 1 == n) items.emplace_back();  // a trailing separator ends with an empty item
            do {
                ++p;
            } while (p < n && isBlank(text[p]));
        }
    }
    return items;
}

// Items beyond dest.size() are ignored, and bytes beyond the item count are left unchanged. The
// result is false only when something throws.
bool DottedToBytes(std::u16string_view text, std::span<uint8_t> dest) {
    try {
        const auto items = SplitDotted(text, u'.');
        const size_t count = std::min(items.size(), dest.size());
        for (size_t i = 0; i < count; ++i) {
            const auto v = readDecimal(items[i]);
            // For example, "1.x.300" stores 1, 0, 0.
            dest[i] = (v && *v >= 0 && *v <= 255) ? static_cast<uint8_t>(*v) : 0;
        }
        return true;
    } catch (...) {
        return false;
    }
}

std::u16string FormatDotted(std::span<const uint8_t> bytes) {
    std::u16string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out.push_back(u'.');
        out += decimal(bytes[i]);
    }
    return out;
}

int HexPairValue(char16_t c1, char16_t c2) {
    const int hi = text::hexValue(c1);
    const int lo = text::hexValue(c2);
    if (hi < 0 || lo < 0) return -1;
    return hi * 16 + lo;
}

std::u16string ConvStringToDelimiteredString(std::u16string_view strCnv, uint16_t ALen,
                                             std::u16string_view DSep) {
    const std::string bytes = platform::encodeCodePage(strCnv);
    const size_t n = bytes.size();
    const size_t limit = ALen ? ALen : n;
    std::u16string out;
    for (size_t i = 0; i < std::min(limit, n); ++i) {
        if (i) out += DSep;
        out += decimal(static_cast<uint8_t>(bytes[i]));
    }
    // appendJoined adds no separator to empty output, so an empty text with ALen 2 gives "0.0".
    for (size_t i = n; i < limit; ++i) appendJoined(out, u"0", DSep);
    return out;
}

std::optional<std::u16string> ConvDelimiteredStringToString(std::u16string_view strDCnv,
                                                            uint16_t ALen,
                                                            std::u16string_view DSep) {
    const auto values = readDottedValues(strDCnv, ALen, DSep);
    if (!values) return std::nullopt;
    std::string bytes;
    bytes.reserve(values->size());
    // Values keep their low byte: 256 becomes 0 and -1 becomes 255.
    for (int32_t v : *values) bytes.push_back(static_cast<char>(v & 0xFF));
    return platform::fromCodePage(bytes);
}

std::u16string ConvStringToHEXString(std::u16string_view strCnv, uint16_t ALen,
                                     std::u16string_view HSep) {
    const std::string bytes = platform::encodeCodePage(strCnv);
    const size_t n = bytes.size();
    const size_t limit = ALen ? ALen : n;
    std::u16string out;
    for (size_t i = 0; i < std::min(limit, n); ++i) {
        if (i) out += HSep;
        out += hexByte(static_cast<uint8_t>(bytes[i]));
    }
    for (size_t i = n; i < limit; ++i) appendJoined(out, u"00", HSep);
    return out;
}

std::u16string ConvHEXStringToString(std::u16string_view strHCnv, uint16_t ALen) {
    const std::u16string digits = stripHexSeparators(strHCnv);
    const size_t d = digits.size();
    // ALen counts bytes of two digits each, and an odd final digit is dropped by the i + 1 < use
    // test.
    const size_t limit = ALen ? 2 * size_t{ALen} : d;
    const size_t use = std::min(limit, d);
    std::string bytes;
    bytes.reserve(use / 2);
    for (size_t i = 0; i + 1 < use; i += 2) {
        const int v = HexPairValue(digits[i], digits[i + 1]);
        // An invalid pair becomes byte 0xFF instead of failing the conversion.
        bytes.push_back(static_cast<char>(v < 0 ? 0xFF : v));
    }
    return platform::fromCodePage(bytes);
}

std::optional<std::u16string> ConvDelimiteredStringToHexString(std::u16string_view strDCnv,
                                                               uint16_t ALen,
                                                               std::u16string_view DSep,
                                                               std::u16string_view HSep) {
    const auto values = readDottedValues(strDCnv, ALen, DSep);
    if (!values) return std::nullopt;
    std::u16string out;
    for (size_t i = 0; i < values->size(); ++i) {
        if (i) out += HSep;
        out += hexAtLeastTwo((*values)[i]);
    }
    // Unlike ConvStringToHEXString, input with no items gets no "00" padding.
    if (values->empty()) return out;  // no items: no padding either
    for (size_t i = values->size(); i < ALen; ++i) appendJoined(out, u"00", HSep);
    return out;
}

std::u16string ConvHexStringToDelimiteredString(std::u16string_view strHCnv, uint16_t ALen,
                                                std::u16string_view DSep) {
    const std::u16string digits = stripHexSeparators(strHCnv);
    const size_t d = digits.size();
    // For example, ALen 3 on "A1B2" needs 6 digits but has 4, so the result is empty.
    if (d == 0 || 2 * size_t{ALen} > d) return {};
    const size_t use = ALen ? 2 * size_t{ALen} : d;
    std::u16string out;
    for (size_t i = 0; i + 1 < use; i += 2) {
        if (i) out += DSep;
        // An invalid pair is written as "-1".
        out += decimal(HexPairValue(digits[i], digits[i + 1]));
    }
    return out;
}

}  // namespace zerda
