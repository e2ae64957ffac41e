// The system's cryptographic random source on Windows: BCryptGenRandom with the system's preferred
// generator.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <cstdlib>

#include "platform/random.h"

namespace zerda::platform {
namespace {

class BcryptSource final : public RandomSource {
  public:
    void fill(std::span<uint8_t> out) override {
        constexpr size_t kChunk = 1u << 20;  // the length argument is a ULONG
        for (size_t done = 0; done < out.size();) {
            const size_t n = std::min(kChunk, out.size() - done);
            const NTSTATUS rc = BCryptGenRandom(nullptr, out.data() + done, static_cast<ULONG>(n),
                                                BCRYPT_USE_SYSTEM_PREFERRED_RNG);
            if (rc < 0) std::abort();  // no safe way to go on without randomness
            done += n;
        }
    }
};

}  // namespace

std::shared_ptr<RandomSource> systemRandomSource() {
    return std::make_shared<BcryptSource>();
}

}  // namespace zerda::platform
