/*
 * Fills buffers from getrandom() with no flags and loops until every byte is written. It retries
 * on EINTR and aborts the process on any other error. systemRandomSource() hands out a new such
 * source on each call.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/random.h"

namespace zerda::platform {

namespace {

class GetrandomSource final : public RandomSource {
  public:
    void fill(std::span<uint8_t> out) override;
};

void GetrandomSource::fill(std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size()) {
        // getrandom may write fewer bytes than asked for, so the loop resumes at done.
        const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::abort();  // no safe way to go on without randomness
        }
        done += static_cast<size_t>(n);
    }
}

}  // namespace

std::shared_ptr<RandomSource> systemRandomSource() {
    // Each call makes a separate object; systemServices() keeps one of them in a static.
    return std::make_shared<GetrandomSource>();
}

}  // namespace zerda::platform
