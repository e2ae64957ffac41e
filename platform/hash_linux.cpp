/*
 * Digests through nettle: each algorithm runs one init, update and digest over the whole data into
 * a buffer of its digest size.
 */
#include <nettle/md2.h>
#include <nettle/md4.h>
#include <nettle/md5.h>
#include <nettle/sha1.h>

#include "platform/hash.h"

namespace zerda::platform {
namespace {

// Ctx and the three functions must belong to the same nettle hash; Size gives the output length,
// e.g. 16 for MD5, 20 for SHA-1.
template <typename Ctx, size_t Size>
std::vector<uint8_t> run(void (*init)(Ctx*), void (*update)(Ctx*, size_t, const uint8_t*),
                         void (*finish)(Ctx*, size_t, uint8_t*), std::span<const uint8_t> data) {
    Ctx ctx;
    init(&ctx);
    update(&ctx, data.size(), data.data());
    std::vector<uint8_t> out(Size);
    finish(&ctx, out.size(), out.data());
    return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> digest(HashAlgorithm algorithm, std::span<const uint8_t> data) {
    switch (algorithm) {
        case HashAlgorithm::MD2:
            return run<md2_ctx, MD2_DIGEST_SIZE>(md2_init, md2_update, md2_digest, data);
        case HashAlgorithm::MD4:
            return run<md4_ctx, MD4_DIGEST_SIZE>(md4_init, md4_update, md4_digest, data);
        case HashAlgorithm::MD5:
            return run<md5_ctx, MD5_DIGEST_SIZE>(md5_init, md5_update, md5_digest, data);
        case HashAlgorithm::SHA1:
            return run<sha1_ctx, SHA1_DIGEST_SIZE>(sha1_init, sha1_update, sha1_digest, data);
    }
    // Reached only for a value outside the enum, which yields nullopt.
    return std::nullopt;
}

}  // namespace zerda::platform
