// HID access: enumeration, feature reports and arrival/removal notification. Backends: hidapi with
// a udev monitor (Linux hardware) and the system's HID class on Windows; the virtual tokens and the
// test fakes implement the same interfaces.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zerda::platform {

// Input reports the system queues for each opened token.
inline constexpr unsigned kInputQueueReports = 128;

struct HidDeviceInfo {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t version = 0;    // release number: high byte major, low byte minor
    std::u16string product;  // product string
    std::string serial;      // serial-number string (ASCII)
    std::string path;        // what open() needs to reach this device
};

class HidDevice {
  public:
    virtual ~HidDevice() = default;
    // report[0] is the report id; exactly report.size() bytes are moved, no more.
    virtual bool setFeature(std::span<const uint8_t> report) = 0;
    virtual bool getFeature(std::span<uint8_t> report) = 0;
};

class HidBackend {
  public:
    virtual ~HidBackend() = default;
    // Every HID device present now (not only tokens).
    virtual std::vector<HidDeviceInfo> enumerate() = 0;
    // nullptr when the device cannot be opened. Where the system keeps an input report queue per
    // handle, it is sized to kInputQueueReports.
    virtual std::unique_ptr<HidDevice> open(const HidDeviceInfo& device) = 0;
    // Calls onChange (on a monitor thread) after every arrival or removal until the backend is
    // destroyed. Called at most once.
    virtual void watch(std::function<void()> onChange) = 0;
};

// The HID backend of this system's hardware (hidapi on Linux, the HID class on Windows).
std::unique_ptr<HidBackend> createHardwareHidBackend();

}  // namespace zerda::platform
