// Text forms of byte arrays: dotted decimal text, hexadecimal text and plain (code page) text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zerda {

// --- The six conversions offered to applications. Pure functions of their arguments. ---

// Dotted text of the code-page bytes of strCnv, cut or padded with "0" items to ALen (0: all).
std::u16string ConvStringToDelimiteredString(std::u16string_view strCnv, uint16_t ALen,
                                             std::u16string_view DSep);

// Text whose characters are the values of the dotted text, split at the first character of DSep.
// nullopt when an item is not a decimal integer (the conversion error) or DSep is empty.
std::optional<std::u16string> ConvDelimiteredStringToString(std::u16string_view strDCnv,
                                                            uint16_t ALen,
                                                            std::u16string_view DSep);

// Upper-case hexadecimal text of the code-page bytes of strCnv, HSep between pairs.
std::u16string ConvStringToHEXString(std::u16string_view strCnv, uint16_t ALen,
                                     std::u16string_view HSep);

// Text whose characters are the bytes of the hexadecimal text (" ", "-", ".", "," ignored).
std::u16string ConvHEXStringToString(std::u16string_view strHCnv, uint16_t ALen);

// Hexadecimal text of the values of the dotted text; nullopt on the conversion error.
std::optional<std::u16string> ConvDelimiteredStringToHexString(std::u16string_view strDCnv,
                                                               uint16_t ALen,
                                                               std::u16string_view DSep,
                                                               std::u16string_view HSep);

// Dotted text of the bytes of the hexadecimal text; empty when ALen asks for more than it holds.
std::u16string ConvHexStringToDelimiteredString(std::u16string_view strHCnv, uint16_t ALen,
                                                std::u16string_view DSep);

// --- Helpers of the command layers. ---

// Parses "."-separated dotted text into dest (capacity = dest.size()). Malformed items and values
// outside 0..255 store 0; bytes without an item are left as they were. False only when the parse
// was interrupted by an unexpected failure.
bool DottedToBytes(std::u16string_view text, std::span<uint8_t> dest);

// The decimal values of the bytes joined by ".".
std::u16string FormatDotted(std::span<const uint8_t> bytes);

// 0..255 for two hexadecimal digits (either case), -1 when either is not a digit.
int HexPairValue(char16_t c1, char16_t c2);

// Items of dotted text: split at sep; characters 1..32 also end an item and are skipped around
// separators; an item opening with a double quote runs to the closing quote; empty items count.
std::vector<std::u16string> SplitDotted(std::u16string_view text, char16_t sep);

// Text of ASCII characters, widened (for numbers and literals built in code).
std::u16string Widen(std::string_view ascii);
std::string Narrow(std::u16string_view text);  // low 8 bits of each unit

}  // namespace zerda
