// The system's ANSI code page (CP_ACP), decoded once through MultiByteToWideChar into tables, so
// that each conversion afterwards is a lookup with one byte per UTF-16 code unit, as on Linux: a
// character the code page lacks becomes '?' (WideCharToMultiByte would guess a "best fit" for some
// and give one '?' for a surrogate pair).
#include <windows.h>

#include <array>
#include <memory>

#include "platform/codepage.h"

namespace zerda::platform {
namespace {

struct CodePageTables {
    std::array<char16_t, 256> toUnicode{};
    // Byte + 1 for every UTF-16 unit the code page holds; 0 when it has none.
    std::unique_ptr<std::array<uint16_t, 65536>> fromUnicode =
        std::make_unique<std::array<uint16_t, 65536>>();

    CodePageTables() {
        for (int b = 0; b < 256; ++b) {
            const char in = static_cast<char>(b);
            wchar_t out[2] = {};
            const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &in, 1, out, 2);
            toUnicode[b] = n == 1 ? static_cast<char16_t>(out[0]) : (b < 0x80 ? b : u'?');
        }
        // Lower bytes win where two bytes decode alike, so ASCII maps to itself; a unit no byte
        // decodes to has no entry (no best-fit guesses).
        for (int b = 255; b >= 0; --b) (*fromUnicode)[toUnicode[b]] = static_cast<uint16_t>(b + 1);
        // Persian keyboards type FARSI YEH, which the Arabic code page lacks; write it as the
        // Arabic YEH the code page has (the same choice as the Linux backend).
        if (!(*fromUnicode)[u'\u06CC']) (*fromUnicode)[u'\u06CC'] = (*fromUnicode)[u'\u064A'];
    }
};

const CodePageTables& tables() {
    static const CodePageTables t;
    return t;
}

}  // namespace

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
