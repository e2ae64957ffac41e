#include "platform/legacy_lock_model.h"

namespace zerda::platform {

// There is no driver for the legacy lock on this system: the channel reaches the virtual lock.
std::unique_ptr<DriverChannel> createDriverChannel() {
    return std::make_unique<VirtualDriverChannel>(processVirtualLegacyLock());
}

}  // namespace zerda::platform
