// Picks the HID backend: the virtual tokens of $ZERDA_VIRTUAL_TOKENS when it names a directory,
// the hardware otherwise.
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/hid_hardware.h"
#include "platform/hid_virtual.h"

namespace zerda::platform {

std::unique_ptr<HidBackend> createHidBackend() {
    if (const char* dir = std::getenv("ZERDA_VIRTUAL_TOKENS"); dir != nullptr && *dir != '\0') {
        std::error_code ec;
        if (std::filesystem::is_directory(dir, ec)) return createVirtualHidBackend(dir);
    }
    return createHardwareHidBackend();
}

}  // namespace zerda::platform
