// The wide text of the Windows API (UTF-16 in wchar_t) to and from UTF-8, on the shared codec.
// Header-only and free of windows.h, so that every Windows source of any layer can use it.
#pragma once

#include <string>
#include <string_view>

#include "platform/TextCodec.h"

namespace zerda::text {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the Windows API's wide text is UTF-16");

inline std::wstring wideFromUtf8(std::string_view text) {
    const std::u16string u = utf8ToUtf16(text);
    return std::wstring(u.begin(), u.end());
}

inline std::string utf8FromWide(std::wstring_view text) {
    return utf16ToUtf8(std::u16string(text.begin(), text.end()));
}

}  // namespace zerda::text
