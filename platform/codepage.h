// The system's single-byte (ANSI) code page: plain text <-> UTF-16.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zerda::platform {

// --- The backend of each system (codepage_<os>.cpp) ---

// The UTF-16 unit of each byte of the system's code page ('?' for a byte that decodes to none).
std::array<char16_t, 256> decodeCodePageBytes();

// --- The same on every system (codepage.cpp), over the decoded bytes ---

// One byte per UTF-16 code unit; a character the code page lacks becomes '?'. The core converts
// through encodeCodePage / encodeCodePageExact below, never through this directly.
std::string toCodePage(std::u16string_view text);

// One UTF-16 code unit per byte.
std::u16string fromCodePage(std::string_view bytes);

char16_t codePageChar(uint8_t byte);

// toCodePage after writing the Persian (U+06F0-U+06F9) and Arabic-Indic (U+0660-U+0669) digits
// as the ASCII digits they stand for. Other characters the code page lacks become '?'.
std::string encodeCodePage(std::u16string_view text);

// The same, or nullopt when a character has no mapping (toCodePage would write it as '?'): for
// hashing, signing and encryption, which must work on the caller's text and no other.
std::optional<std::string> encodeCodePageExact(std::u16string_view text);

}  // namespace zerda::platform
