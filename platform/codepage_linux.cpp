// Windows-1256, the code page of the Persian systems this suite serves, decoded through iconv.
#include <iconv.h>

#include <array>
#include <cerrno>

#include "platform/codepage.h"

namespace zerda::platform {
namespace {

constexpr const char* kCodePage = "WINDOWS-1256";

}  // namespace

std::array<char16_t, 256> decodeCodePageBytes() {
    std::array<char16_t, 256> toUnicode{};
    // UTF-16LE fixes the byte order of each output unit whatever the host.
    iconv_t cd = iconv_open("UTF-16LE", kCodePage);
    for (int b = 0; b < 256; ++b) {
        // The default stands when iconv cannot open or the byte fails: ASCII bytes as themselves,
        // others '?'.
        char16_t unit = b < 0x80 ? static_cast<char16_t>(b) : u'?';
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            char in = static_cast<char>(b);
            unsigned char out[4] = {};
            char* inp = &in;
            char* outp = reinterpret_cast<char*>(out);
            size_t inLeft = 1, outLeft = sizeof out;
            // Resets the conversion state so each byte converts on its own.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Only a conversion that wrote exactly one two-byte unit counts; the unit is assembled
            // from its little-endian bytes.
            if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) &&
                outLeft == 2) {
                unit = static_cast<char16_t>(out[0] | (out[1] << 8));
            }
        }
        toUnicode[b] = unit;
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    return toUnicode;
}

}  // namespace zerda::platform
