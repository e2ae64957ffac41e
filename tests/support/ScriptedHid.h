// A scripted HID backend for unit tests: devices plugged and unplugged by the test (each change
// notified on another thread, as a monitor would), replies queued per device, every request
// recorded with the exact number of bytes the host moved, failures injected on demand.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid.h"
#include "wire/PacketProtocol.h"

namespace zerda::testing {

// One scripted device. Replies are given in clear and scrambled with the device's serial as a
// token would; requests are recorded as sent (scrambled) and can be read back in clear.
class ScriptedDevice {
  public:
    explicit ScriptedDevice(std::string serial);

    // Queues the reply of the next get-feature: P[1] status and the data (P[0] is ignored).
    void queueReply(const wire::Packet& clear);
    // Queues a reply that carries only a status byte.
    void queueStatus(uint8_t status);
    // Queues a failed get-feature.
    void queueFailure();
    // Answers every get-feature left unscripted (nullopt from the responder: failure). Used by
    // benchmarks and tests that do not care about the exact sequence.
    void setResponder(std::function<std::optional<wire::Packet>(const wire::Packet& request)>);
    // Makes every set-feature report failure (the frame does not look at it).
    void failSetFeature(bool fail);

    // What the host sent and read, in order.
    size_t requestCount() const;
    // Request i as the token would see it after undoing the request transform (40 bytes; bytes past
    // the report length zero).
    wire::Packet request(size_t i) const;
    // Exactly the bytes of request i as they crossed the wire.
    std::vector<uint8_t> rawRequest(size_t i) const;
    // Byte counts of every set-feature and every get-feature, in order.
    std::vector<size_t> setLengths() const;
    std::vector<size_t> getLengths() const;
    void clearRecords();

    const std::string& serial() const { return serial_; }

    // HidDevice behaviour (called through the backend's handles).
    bool setFeature(std::span<const uint8_t> report);
    bool getFeature(std::span<uint8_t> report);

  private:
    mutable std::mutex mutex_;
    std::string serial_;
    wire::SerialKey key_;
    std::deque<std::optional<wire::Packet>> replies_;
    std::function<std::optional<wire::Packet>(const wire::Packet&)> responder_;
    bool failSet_ = false;
    std::vector<std::vector<uint8_t>> sent_;
    std::vector<size_t> getLengths_;
    wire::Packet lastRequest_{};
};

struct ScriptedDeviceSpec {
    std::string serial;
    uint16_t version = 0x0802;
    std::u16string product = u"Zerda Token";
    uint16_t vendorId = wire::kVendorId;
    uint16_t productId = wire::kProductId;
    bool opens = true;  // false: open() gives nullptr
};

// The test's side of the backend. backend() hands the registry a HidBackend on this state; the
// test keeps plugging, unplugging and scripting through this object.
class ScriptedHid : public std::enable_shared_from_this<ScriptedHid> {
  public:
    static std::shared_ptr<ScriptedHid> create();

    std::unique_ptr<platform::HidBackend> backend();

    // Adds a device at the end of the enumeration order and notifies the watcher.
    std::shared_ptr<ScriptedDevice> plug(const ScriptedDeviceSpec& details);
    // Removes the first device with that serial and notifies the watcher.
    void unplug(const std::string& serial);
    // Replaces the device at position index (same place in the enumeration) and notifies.
    std::shared_ptr<ScriptedDevice> replace(size_t index, const ScriptedDeviceSpec& details);
    // Adds or removes without notifying (the list a registry would see at its next rebuild).
    std::shared_ptr<ScriptedDevice> plugQuietly(const ScriptedDeviceSpec& details);
    void unplugQuietly(const std::string& serial);
    // Whether open() succeeds from now on for the devices of that serial.
    void setOpens(const std::string& serial, bool opens);
    // Runs the watcher's callback on another thread and waits for it.
    void notify();

    int enumerations() const;

    // Backend behaviour.
    std::vector<platform::HidDeviceInfo> enumerate();
    std::unique_ptr<platform::HidDevice> open(const platform::HidDeviceInfo& info);
    void watch(std::function<void()> onChange);

  private:
    ScriptedHid() = default;
    struct Slot {
        ScriptedDeviceSpec details;
        std::string path;
        std::shared_ptr<ScriptedDevice> device;
    };
    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    std::function<void()> onChange_;
    int nextPath_ = 0;
    int enumerations_ = 0;
};

// A HidDevice handle on a scripted device (what the backend's open() gives).
std::unique_ptr<platform::HidDevice> openHandle(std::shared_ptr<ScriptedDevice> device);

// A reply in clear: P[1] status, the rest zero.
wire::Packet replyWithStatus(uint8_t status);
// A GetDeviceInfo reply in clear.
wire::Packet deviceInfoReply(uint8_t status, uint16_t statusWord, uint16_t memorySize);

}  // namespace zerda::testing
