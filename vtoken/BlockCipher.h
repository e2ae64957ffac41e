// The token's block cipher: AES-128 on one 16-byte block with the user key. One implementation per
// system (nettle on Linux, the system's CNG provider on Windows).
#pragma once

#include <array>
#include <cstdint>

namespace zerda::vtoken {

using Block16 = std::array<uint8_t, 16>;

// The block enciphered (or deciphered) with the key.
Block16 aes128(bool encrypt, const Block16& key, const Block16& block);

}  // namespace zerda::vtoken
