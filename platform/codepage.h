// The system's single-byte (ANSI) code page: plain text <-> UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zerda::platform {

// One byte per UTF-16 code unit; a character the code page lacks becomes '?'.
std::string toCodePage(std::u16string_view text);

// One UTF-16 code unit per byte.
std::u16string fromCodePage(std::string_view bytes);

char16_t codePageChar(uint8_t byte);

}  // namespace zerda::platform
