// AES-128 of one block through CNG (BCrypt), in ECB mode: one block, no chaining, no padding.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <stdexcept>

#include "vtoken/BlockCipher.h"

namespace zerda::vtoken {
namespace {

// Owns the AES provider handle set to ECB; a failure of either step throws, and the destructor
// closes the handle.
class Algorithm {
  public:
    Algorithm() {
        // sizeof of the wide literal counts its terminating null, which the property value
        // includes.
        if (BCryptOpenAlgorithmProvider(&handle_, BCRYPT_AES_ALGORITHM, nullptr, 0) < 0 ||
            BCryptSetProperty(handle_, BCRYPT_CHAINING_MODE,
                              reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                              sizeof(BCRYPT_CHAIN_MODE_ECB), 0) < 0)
            throw std::runtime_error("AES is not available");
    }
    ~Algorithm() { BCryptCloseAlgorithmProvider(handle_, 0); }
    Algorithm(const Algorithm&) = delete;
    Algorithm& operator=(const Algorithm&) = delete;
    BCRYPT_ALG_HANDLE get() const { return handle_; }

  private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

}  // namespace

Block16 aes128(bool encrypt, const Block16& key, const Block16& block) {
    // Opened on first use and shared by later calls; if the constructor throws, the next call
    // tries again, as for any function-local static.
    static const Algorithm algorithm;
    BCRYPT_KEY_HANDLE handle = nullptr;
    if (BCryptGenerateSymmetricKey(algorithm.get(), &handle, nullptr, 0,
                                   const_cast<PUCHAR>(key.data()), key.size(), 0) < 0)
        throw std::runtime_error("AES key refused");
    // A copy, because BCryptEncrypt and BCryptDecrypt take a non-const input pointer.
    Block16 in = block;
    Block16 out{};
    ULONG done = 0;
    const NTSTATUS rc = encrypt ? BCryptEncrypt(handle, in.data(), in.size(), nullptr, nullptr, 0,
                                                out.data(), out.size(), &done, 0)
                                : BCryptDecrypt(handle, in.data(), in.size(), nullptr, nullptr, 0,
                                                out.data(), out.size(), &done, 0);
    // The key is destroyed before the status is checked, so a failed call does not keep it;
    // anything but all 16 bytes done counts as failure.
    BCryptDestroyKey(handle);
    if (rc < 0 || done != out.size()) throw std::runtime_error("AES failed");
    return out;
}

}  // namespace zerda::vtoken
