/*
 * Converts between UTF-8 bytes and UTF-16 text. appendUtf16 is the shared step that turns one code
 * point into one or two units. Both directions substitute U+FFFD for input they cannot encode
 * instead of failing; utf8ToUtf16 can instead keep a bad byte as the character of its value.
 */
#include "platform/TextCodec.h"

namespace zerda::text {

void appendUtf16(std::u16string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c >= 0x10000) {
        c -= 0x10000;
        // U+1F600 becomes 0xF600, giving 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

std::u16string utf8ToUtf16(std::string_view bytes, InvalidUtf8 invalid) {
    std::u16string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        // Continuation bytes 0x80–0xBF and bytes from 0xF8 up get no extra count, so they reach
        // the invalid branch below.
        const size_t extra = b >= 0xF0 && b < 0xF8   ? 3
                             : b >= 0xE0 && b < 0xF0 ? 2
                             : b >= 0xC0 && b < 0xE0 ? 1
                                                     : 0;
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload bits. For C3 A9: 0xC3 & 0x1F = 0x03, then (0x03
        // << 6) | 0x29 = 0xE9.
        char32_t c = b & (0x3Fu >> extra);
        // Requires every continuation byte to lie inside the input, so a sequence cut off at the
        // end counts as invalid.
        bool ok = extra > 0 && i + extra < bytes.size();
        for (size_t k = 1; ok && k <= extra; ++k) {
            const auto t = static_cast<uint8_t>(bytes[i + k]);
            ok = (t & 0xC0) == 0x80;
            c = (c << 6) | (t & 0x3Fu);
        }
        if (!ok) {
            out.push_back(invalid == InvalidUtf8::AsLatin1 ? char16_t{b} : char16_t{0xFFFD});
            // Only the lead byte is consumed, so the bytes after it are read again as new leads.
            ++i;
            continue;
        }
        appendUtf16(out, c);
        i += extra + 1;
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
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

}  // namespace zerda::text
