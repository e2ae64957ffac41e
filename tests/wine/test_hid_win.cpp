// The HID class backend without hardware: under Wine no token is plugged in, so this checks that
// enumeration, opening and the notification window's thread run and stop cleanly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/devices/ZerdaDevices.h"
#include "platform/hid.h"

namespace zerda {
namespace {

using namespace std::chrono_literals;

TEST(WinHid, EnumeratesWithoutTokensAndRefusesAPathThatIsNoDevice) {
    auto backend = platform::createHardwareHidBackend();
    for (const auto& device : backend->enumerate()) {
        EXPECT_FALSE(device.path.empty());
        EXPECT_FALSE(devices::isToken(device)) << device.path;
    }
    platform::HidDeviceInfo missing;
    missing.path = R"(\\?\hid#vid_03eb&pid_8ac7#0#{4d1e55b2-f16f-11cf-88cb-001111000030})";
    EXPECT_EQ(backend->open(missing), nullptr);
    EXPECT_EQ(backend->open(platform::HidDeviceInfo{}), nullptr);
}

TEST(WinHid, MonitorRebuildsOnceAtStartAndStopsWithTheBackend) {
    std::atomic<int> changes{0};
    {
        auto backend = platform::createHardwareHidBackend();
        backend->watch([&] { ++changes; });
        for (int i = 0; i < 200 && changes == 0; ++i) std::this_thread::sleep_for(10ms);
        EXPECT_EQ(changes, 1);
    }
    // A backend destroyed at once after watch() still stops its monitor thread.
    for (int i = 0; i < 20; ++i) {
        auto backend = platform::createHardwareHidBackend();
        backend->watch([] {});
    }
}

TEST(WinHid, RegistryOnTheHardwareBackendListsNoToken) {
    devices::init(platform::createHardwareHidBackend());
    EXPECT_EQ(devices::registry()->GetDeviceCount(), 0);
    devices::finish();
}

}  // namespace
}  // namespace zerda
