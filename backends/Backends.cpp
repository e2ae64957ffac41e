#include "backends/Backends.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "vtoken/VirtualHid.h"

namespace zerda::backends {

platform::Services processServices() {
    platform::Services services = platform::systemServices();
    if (const char* dir = std::getenv(kVirtualTokensVariable); dir != nullptr && *dir != '\0') {
        std::error_code ec;
        if (std::filesystem::is_directory(dir, ec)) {
            services.hid = [directory = std::string(dir)] {
                return vtoken::createVirtualHidBackend(directory);
            };
        }
    }
    return services;
}

void installProcessServices() {
    platform::installServices(processServices());
}

}  // namespace zerda::backends
