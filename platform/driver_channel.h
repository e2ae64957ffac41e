// The channel to the legacy lock's kernel driver: open the device, one device I/O control per
// request, close. Backends: the driver itself on Windows (CreateFileW / DeviceIoControl); no driver
// elsewhere. Tests put a fake or the virtual legacy lock in place through the services record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace zerda::platform {

inline constexpr std::u16string_view kLegacyDeviceName = u"\\\\.\\zdLock_0";
inline constexpr uint32_t kLegacyControlCode = 0x808;
inline constexpr size_t kLegacyRequestInput = 5;  // r0..r4; r5 travels in the output length
inline constexpr size_t kLegacyReplySize = 256;

using LegacyReplyArea = std::array<uint8_t, kLegacyReplySize>;

struct DriverControlResult {
    bool ok = false;             // the control call succeeded
    uint32_t bytesReturned = 0;  // bytes the driver put into the reply area (at most 256)
};

class DriverChannel {
  public:
    virtual ~DriverChannel() = default;

    // Opens the device for reading and writing, shared, creating the handle even when the device
    // does not exist yet (open-always). False when no handle was obtained; the channel stays
    // closed.
    virtual bool open(std::u16string_view deviceName) = 0;

    // Whether a handle is held. Safe to call from any thread while another uses the channel.
    virtual bool isOpen() const = 0;

    // One device I/O control on the open handle: input = the five request bytes r0..r4, output =
    // the reply area, output length argument = kind × 256 + r5. Never writes past the reply area.
    // May throw when the platform call faults; callers treat that as a failed transaction.
    virtual DriverControlResult control(uint32_t controlCode,
                                        std::span<const uint8_t, kLegacyRequestInput> input,
                                        LegacyReplyArea& reply, uint32_t outputLength) = 0;

    // Releases the handle; the channel is closed (the invalid handle) afterwards.
    virtual void close() = 0;
};

// The channel this system's backend provides: the driver on Windows; elsewhere a channel whose
// device never opens (no driver). The services record holds the process's channel.
std::unique_ptr<DriverChannel> createDriverChannel();

}  // namespace zerda::platform
