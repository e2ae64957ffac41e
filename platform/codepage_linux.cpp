// Windows-1256, the code page of the Persian systems this suite serves, decoded once through iconv
// into a table so that each conversion afterwards is a lookup.
#include <iconv.h>

#include <array>
#include <cerrno>
#include <memory>

#include "platform/codepage.h"

namespace zerda::platform {
namespace {

constexpr const char* kCodePage = "WINDOWS-1256";

struct CodePageTables {
    std::array<char16_t, 256> toUnicode{};
    // Byte + 1 for every UTF-16 unit the code page holds; 0 when it has none.
    std::unique_ptr<std::array<uint16_t, 65536>> fromUnicode =
        std::make_unique<std::array<uint16_t, 65536>>();

    CodePageTables() {
        iconv_t cd = iconv_open("UTF-16LE", kCodePage);
        for (int b = 0; b < 256; ++b) {
            char16_t unit = b < 0x80 ? static_cast<char16_t>(b) : u'?';
            if (cd != reinterpret_cast<iconv_t>(-1)) {
                char in = static_cast<char>(b);
                unsigned char out[4] = {};
                char* inp = &in;
                char* outp = reinterpret_cast<char*>(out);
                size_t inLeft = 1, outLeft = sizeof out;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) &&
                    outLeft == 2) {
                    unit = static_cast<char16_t>(out[0] | (out[1] << 8));
                }
            }
            toUnicode[b] = unit;
        }
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
        // Lower bytes win where two bytes decode alike, so ASCII maps to itself.
        for (int b = 255; b >= 0; --b) (*fromUnicode)[toUnicode[b]] = static_cast<uint16_t>(b + 1);
        // Persian keyboards type FARSI YEH, which the code page lacks; like the system's best-fit
        // conversion, write it as the Arabic YEH the code page has.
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
