// Text forms the tool reads and prints beyond the shared codecs of platform/TextCodec.h:
// hexadecimal texts with separators, dotted byte texts and numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zerda::cli {

// Bytes of a hexadecimal text; blanks, ":" and "-" between pairs are ignored. nullopt when a
// character is not a digit or the digits do not pair up.
std::optional<std::vector<uint8_t>> fromHex(std::string_view text);

// Exactly `count` bytes given as decimal values 0-255 joined by "." or as 2 x count hexadecimal
// digits; nullopt otherwise.
std::optional<std::vector<uint8_t>> parseByteText(std::string_view text, size_t count);
// Decimal values joined by ".", the library's dotted form.
std::string toDotted(const std::vector<uint8_t>& bytes);

// An unsigned decimal number (or 0x-prefixed hexadecimal) no larger than max.
std::optional<unsigned long> parseNumber(std::string_view text, unsigned long max);

// Removes blanks at both ends.
std::string_view trim(std::string_view text);

// Overwrites a string that held a secret before it is released.
void wipe(std::string& secret);

}  // namespace zerda::cli
