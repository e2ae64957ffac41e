// Base64 (standard alphabet, "=" padding): the public key armour and key server replies.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zerda::platform {

// The Base64 text of the bytes, on one line.
std::string base64Encode(std::span<const uint8_t> data);

// The bytes of a Base64 text; nullopt when the text is not valid Base64.
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);

}  // namespace zerda::platform
