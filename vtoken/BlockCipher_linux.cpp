/*
 * Runs one AES-128 block through nettle, expanding the key into a fresh context on each call, so
 * calls share no state.
 */
#include <nettle/aes.h>

#include "vtoken/BlockCipher.h"

namespace zerda::vtoken {

Block16 aes128(bool encrypt, const Block16& key, const Block16& block) {
    aes128_ctx ctx;
    Block16 out{};
    if (encrypt) {
        aes128_set_encrypt_key(&ctx, key.data());
        aes128_encrypt(&ctx, out.size(), out.data(), block.data());
    } else {
        aes128_set_decrypt_key(&ctx, key.data());
        aes128_decrypt(&ctx, out.size(), out.data(), block.data());
    }
    return out;
}

}  // namespace zerda::vtoken
