// The code page conversions, the same on every system over the bytes the backend decodes: one
// lookup per unit in each direction. Digits of the Persian and Arabic scripts are written as the
// ASCII digits they stand for, and the exact form tells when a character has no mapping at all.
#include "platform/codepage.h"

#include <memory>

namespace zerda::platform {
namespace {

struct CodePageTables {
    std::array<char16_t, 256> toUnicode = decodeCodePageBytes();
    // Byte + 1 for every UTF-16 unit the code page holds; 0 when it has none.
    std::unique_ptr<std::array<uint16_t, 65536>> fromUnicode =
        std::make_unique<std::array<uint16_t, 65536>>();

    CodePageTables() {
        // Lower bytes win where two bytes decode alike, so ASCII maps to itself; a unit no byte
        // decodes to has no entry (no best-fit guesses).
        for (int b = 255; b >= 0; --b) (*fromUnicode)[toUnicode[b]] = static_cast<uint16_t>(b + 1);
        // Persian keyboards type FARSI YEH, which the Arabic code page lacks; like the system's
        // best-fit conversion, write it as the Arabic YEH the code page has.
        if (!(*fromUnicode)[u'\u06CC']) (*fromUnicode)[u'\u06CC'] = (*fromUnicode)[u'\u064A'];
    }
};

const CodePageTables& tables() {
    static const CodePageTables t;
    return t;
}

// The ASCII digit a Persian (U+06F0-U+06F9) or Arabic-Indic (U+0660-U+0669) digit stands for;
// any other character as it is.
char16_t asciiDigit(char16_t c) {
    if (c >= u'\u06F0' && c <= u'\u06F9') return static_cast<char16_t>(u'0' + (c - u'\u06F0'));
    if (c >= u'\u0660' && c <= u'\u0669') return static_cast<char16_t>(u'0' + (c - u'\u0660'));
    return c;
}

std::u16string withAsciiDigits(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = asciiDigit(c);
    return out;
}

}  // namespace

std::string encodeCodePage(std::u16string_view text) {
    return toCodePage(withAsciiDigits(text));
}

std::optional<std::string> encodeCodePageExact(std::u16string_view text) {
    const auto& map = *tables().fromUnicode;
    std::string bytes;
    bytes.reserve(text.size());
    for (const char16_t c : text) {
        const uint16_t v = map[asciiDigit(c)];
        if (!v) return std::nullopt;  // no mapping
        bytes.push_back(static_cast<char>(v - 1));
    }
    return bytes;
}

std::string toCodePage(std::u16string_view text) {
    const auto& map = *tables().fromUnicode;
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        const uint16_t v = map[c];
        out.push_back(v ? static_cast<char>(v - 1) : '?');
    }
    return out;
}

std::u16string fromCodePage(std::string_view bytes) {
    const auto& map = tables().toUnicode;
    std::u16string out;
    out.reserve(bytes.size());
    for (char b : bytes) out.push_back(map[static_cast<uint8_t>(b)]);
    return out;
}

char16_t codePageChar(uint8_t byte) {
    return tables().toUnicode[byte];
}

}  // namespace zerda::platform
