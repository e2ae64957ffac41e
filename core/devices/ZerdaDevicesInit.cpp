// _init on the platform's HID backend (kept apart so that programs which install their own backend
// do not link the platform's).
#include "core/devices/ZerdaDevices.h"

namespace zerda::devices {

void init() { initIfAbsent(platform::createHidBackend); }

}  // namespace zerda::devices
