#include "backends/Backends.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "vtoken/VirtualHid.h"

namespace zerda::backends {
namespace {

// The token lock for the virtual tokens of a directory: the system-wide lock, or a per-user one
// when that cannot be opened and the directory is private to the user. One handle per directory,
// kept for the life of the process like the system's own.
std::shared_ptr<platform::TokenLock> tokenLockFor(const std::string& directory) {
    static std::mutex mutex;
    static std::string lockDirectory;
    static std::shared_ptr<platform::TokenLock> lock;
    std::lock_guard guard(mutex);
    if (!lock || lockDirectory != directory) {
        lock = platform::openTokenLock(platform::kTokenLockName, directory);
        lockDirectory = directory;
    }
    return lock;
}

}  // namespace

platform::Services processServices() {
    platform::Services services = platform::systemServices();
    if (const char* dir = std::getenv(kVirtualTokensVariable); dir != nullptr && *dir != '\0') {
        std::error_code ec;
        if (std::filesystem::is_directory(dir, ec)) {
            services.hid = [directory = std::string(dir)] {
                return vtoken::createVirtualHidBackend(directory);
            };
            services.tokenLock = tokenLockFor(dir);
        }
    }
    return services;
}

void installProcessServices() {
    platform::installServices(processServices());
}

}  // namespace zerda::backends
