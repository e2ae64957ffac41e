// Message digests through the CryptoAPI (the RSA full provider, verification context only): the
// provider and the hash object are taken and released within each call.
#include <windows.h>
// windows.h first: wincrypt.h needs its types.
#include <wincrypt.h>

#include "platform/hash.h"

namespace zerda::platform {
namespace {

// 0 marks an algorithm without a CryptoAPI id, and digest treats it as failure.
ALG_ID algorithmId(HashAlgorithm algorithm) {
    switch (algorithm) {
        case HashAlgorithm::MD2:
            return CALG_MD2;
        case HashAlgorithm::MD4:
            return CALG_MD4;
        case HashAlgorithm::MD5:
            return CALG_MD5;
        case HashAlgorithm::SHA1:
            return CALG_SHA1;
    }
    return 0;
}

// Owns a verification-only provider handle for one call; a failed acquire leaves 0, which get
// returns and the destructor skips.
class Provider {
  public:
    Provider() {
        if (!CryptAcquireContextW(&handle_, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
            handle_ = 0;
    }
    ~Provider() {
        if (handle_) CryptReleaseContext(handle_, 0);
    }
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;
    HCRYPTPROV get() const { return handle_; }

  private:
    HCRYPTPROV handle_ = 0;
};

// Owns a hash object on the provider; declared after the Provider in digest, it is destroyed
// first, before its provider is released.
class Hash {
  public:
    Hash(HCRYPTPROV provider, ALG_ID id) {
        if (!CryptCreateHash(provider, id, 0, 0, &handle_)) handle_ = 0;
    }
    ~Hash() {
        if (handle_) CryptDestroyHash(handle_);
    }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;
    HCRYPTHASH get() const { return handle_; }

  private:
    HCRYPTHASH handle_ = 0;
};

}  // namespace

std::optional<std::vector<uint8_t>> digest(HashAlgorithm algorithm, std::span<const uint8_t> data) {
    const ALG_ID id = algorithmId(algorithm);
    if (id == 0) return std::nullopt;
    Provider provider;
    if (!provider.get()) return std::nullopt;
    Hash hash(provider.get(), id);
    if (!hash.get()) return std::nullopt;
    // CryptHashData takes a DWORD length: feed longer data in pieces.
    constexpr size_t kChunk = 1u << 30;
    // Chunks of 2^30 bytes each fit a DWORD; e.g. 3 GiB of data is fed as three pieces.
    for (size_t done = 0; done < data.size();) {
        const size_t n = std::min(kChunk, data.size() - done);
        if (!CryptHashData(hash.get(), data.data() + done, static_cast<DWORD>(n), 0))
            return std::nullopt;
        done += n;
    }
    // The size is asked first so the value buffer fits: 16 bytes for MD5, 20 for SHA-1.
    DWORD size = 0;
    DWORD sizeLength = sizeof size;
    if (!CryptGetHashParam(hash.get(), HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &sizeLength, 0))
        return std::nullopt;
    std::vector<uint8_t> out(size);
    // size comes back as the bytes written, and the resize keeps just those.
    if (!CryptGetHashParam(hash.get(), HP_HASHVAL, out.data(), &size, 0)) return std::nullopt;
    out.resize(size);
    return out;
}

}  // namespace zerda::platform
