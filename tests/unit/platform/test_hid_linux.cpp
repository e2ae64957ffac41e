// The hidapi backend on whatever this machine has plugged in (usually no token).
#include <gtest/gtest.h>

#include "core/devices/ZerdaDevices.h"
#include "platform/hid.h"

namespace zerda {
namespace {

TEST(HidapiBackend, EnumeratesWatchesAndStopsItsMonitor) {
    auto backend = platform::createHardwareHidBackend();
    for (const auto& device : backend->enumerate()) EXPECT_FALSE(device.path.empty());
    backend->watch([] {});
    backend.reset();  // joins the monitor thread
}

TEST(HidapiBackend, RegistryOverTheHardwareListsOnlyTokens) {
    devices::init(platform::createHardwareHidBackend());
    const auto r = devices::registry();
    ASSERT_NE(r, nullptr);
    for (int32_t i = 0; i < r->GetDeviceCount(); ++i)
        EXPECT_TRUE(devices::isToken(r->entryAt(i)->info));
    devices::finish();
}

}  // namespace
}  // namespace zerda
