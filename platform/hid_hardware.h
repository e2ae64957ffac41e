// The HID backend of this system's hardware (hidapi on Linux, the HID class on Windows).
#pragma once

#include <memory>

#include "platform/hid.h"

namespace zerda::platform {

std::unique_ptr<HidBackend> createHardwareHidBackend();

}  // namespace zerda::platform
