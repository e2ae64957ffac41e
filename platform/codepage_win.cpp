// The system's ANSI code page (CP_ACP), decoded byte by byte through MultiByteToWideChar. The
// conversions over it are the shared ones, so a character the code page lacks becomes '?' as on
// Linux (WideCharToMultiByte would guess a "best fit" for some and give one '?' for a surrogate
// pair).
#include <windows.h>

#include <array>

#include "platform/codepage.h"

namespace zerda::platform {

std::array<char16_t, 256> decodeCodePageBytes() {
    std::array<char16_t, 256> toUnicode{};
    for (int b = 0; b < 256; ++b) {
        const char in = static_cast<char>(b);
        wchar_t out[2] = {};
        const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &in, 1, out, 2);
        toUnicode[b] = n == 1 ? static_cast<char16_t>(out[0]) : (b < 0x80 ? b : u'?');
    }
    return toUnicode;
}

}  // namespace zerda::platform
