/*
 * Implements the scripted backend. Each ScriptedDevice keeps, under its own mutex, a queue of
 * clear replies, an optional responder and a record of every request and read length. It scrambles
 * a reply with its serial key only when the host reads it. ScriptedHid keeps the plugged devices
 * as slots whose paths are never reused. The private Backend and DeviceHandle classes forward the
 * platform calls to ScriptedHid and to the devices through shared pointers.
 */
#include "tests/support/ScriptedHid.h"

#include <algorithm>
#include <thread>

namespace zerda::testing {

// Derives the key from serial_, not from the moved-from parameter; this works because serial_ is
// declared before key_ and so is initialized first.
ScriptedDevice::ScriptedDevice(std::string serial)
    : serial_(std::move(serial)), key_(wire::serialKey(serial_)) {}

void ScriptedDevice::queueReply(const wire::Packet& clear) {
    std::lock_guard lock(mutex_);
    replies_.push_back(clear);
}

void ScriptedDevice::queueStatus(uint8_t status) {
    queueReply(replyWithStatus(status));
}

void ScriptedDevice::queueFailure() {
    std::lock_guard lock(mutex_);
    // A nullopt entry makes the next getFeature fail, and because the queue is read before the
    // responder, the responder is not asked for that read.
    replies_.push_back(std::nullopt);
}

void ScriptedDevice::setResponder(
    std::function<std::optional<wire::Packet>(const wire::Packet&)> responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

void ScriptedDevice::failSetFeature(bool fail) {
    std::lock_guard lock(mutex_);
    failSet_ = fail;
}

size_t ScriptedDevice::requestCount() const {
    std::lock_guard lock(mutex_);
    return sent_.size();
}

std::vector<uint8_t> ScriptedDevice::rawRequest(size_t i) const {
    std::lock_guard lock(mutex_);
    return sent_.at(i);
}

wire::Packet ScriptedDevice::request(size_t i) const {
    const std::vector<uint8_t> raw = rawRequest(i);
    wire::Packet p{};
    std::copy(raw.begin(), raw.end(), p.begin());
    wire::requestInverse(p, key_);
    // The inverse runs over the whole packet, so the padding past the sent bytes is zeroed again
    // afterwards: a 9-byte report gives a packet whose bytes 9 onward are zero.
    std::fill(p.begin() + static_cast<long>(raw.size()), p.end(), uint8_t{0});
    return p;
}

std::vector<size_t> ScriptedDevice::setLengths() const {
    std::lock_guard lock(mutex_);
    std::vector<size_t> out;
    for (const auto& r : sent_) out.push_back(r.size());
    return out;
}

std::vector<size_t> ScriptedDevice::getLengths() const {
    std::lock_guard lock(mutex_);
    return getLengths_;
}

void ScriptedDevice::clearRecords() {
    std::lock_guard lock(mutex_);
    sent_.clear();
    getLengths_.clear();
}

bool ScriptedDevice::setFeature(std::span<const uint8_t> report) {
    std::lock_guard lock(mutex_);
    sent_.emplace_back(report.begin(), report.end());
    // Only a responder needs the request in clear, so the inverse is done only when one is set.
    if (responder_) {
        lastRequest_ = {};
        std::copy(report.begin(), report.end(), lastRequest_.begin());
        wire::requestInverse(lastRequest_, key_);
        std::fill(lastRequest_.begin() + static_cast<long>(report.size()), lastRequest_.end(),
                  uint8_t{0});
    }
    // The request was recorded above, so a failed set still counts in requestCount and setLengths.
    return !failSet_;
}

bool ScriptedDevice::getFeature(std::span<uint8_t> report) {
    std::lock_guard lock(mutex_);
    // Recorded first, so reads that fail still show in getLengths.
    getLengths_.push_back(report.size());
    std::optional<wire::Packet> reply;
    if (!replies_.empty()) {
        reply = replies_.front();
        replies_.pop_front();
    } else if (responder_) {
        reply = responder_(lastRequest_);
    }
    // Fails when neither the queue nor the responder gives a reply, or when the report has no byte
    // to write into.
    if (!reply || report.empty()) return false;
    wire::Packet wire = *reply;
    // Byte 0 is taken from the caller's report before scrambling and is never copied back, so
    // report[0] keeps the host's value. Only min(report, packet) minus 1 bytes from byte 1 are
    // written: a 9-byte report gets wire bytes 1 to 8.
    wire[0] = report[0];
    wire::replyScramble(wire, key_);
    std::copy_n(wire.begin() + 1, std::min(report.size(), wire.size()) - 1, report.begin() + 1);
    return true;
}

namespace {

// Shares ownership of the device, so an open handle keeps working after its slot is unplugged or
// replaced.
class DeviceHandle final : public platform::HidDevice {
  public:
    explicit DeviceHandle(std::shared_ptr<ScriptedDevice> device) : device_(std::move(device)) {}
    bool setFeature(std::span<const uint8_t> report) override {
        return device_->setFeature(report);
    }
    bool getFeature(std::span<uint8_t> report) override { return device_->getFeature(report); }

  private:
    std::shared_ptr<ScriptedDevice> device_;
};

class Backend final : public platform::HidBackend {
  public:
    explicit Backend(std::shared_ptr<ScriptedHid> hid) : hid_(std::move(hid)) {}
    // Clears the watcher, so a later plug or notify on the shared ScriptedHid calls nothing once
    // the backend is gone.
    ~Backend() override { hid_->watch(nullptr); }
    std::vector<platform::HidDeviceInfo> enumerate() override { return hid_->enumerate(); }
    std::unique_ptr<platform::HidDevice> open(const platform::HidDeviceInfo& info) override {
        return hid_->open(info);
    }
    void watch(std::function<void()> onChange) override { hid_->watch(std::move(onChange)); }

  private:
    std::shared_ptr<ScriptedHid> hid_;
};

}  // namespace

std::shared_ptr<ScriptedHid> ScriptedHid::create() {
    // The constructor is private, so make_shared cannot reach it; ownership by a shared_ptr is
    // what lets backend() call shared_from_this.
    return std::shared_ptr<ScriptedHid>(new ScriptedHid());
}

std::unique_ptr<platform::HidBackend> ScriptedHid::backend() {
    return std::make_unique<Backend>(shared_from_this());
}

std::shared_ptr<ScriptedDevice> ScriptedHid::plugQuietly(const ScriptedDeviceSpec& details) {
    std::lock_guard lock(mutex_);
    // nextPath_ only grows: plugging A and B gives scripted:0 and scripted:1, and replacing index
    // 0 then gives scripted:2, so an older HidDeviceInfo no longer opens that slot.
    Slot slot{details, "scripted:" + std::to_string(nextPath_++),
              std::make_shared<ScriptedDevice>(details.serial)};
    slots_.push_back(slot);
    return slot.device;
}

void ScriptedHid::unplugQuietly(const std::string& serial) {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(slots_.begin(), slots_.end(),
                                 [&](const Slot& s) { return s.details.serial == serial; });
    if (it != slots_.end()) slots_.erase(it);
}

std::shared_ptr<ScriptedDevice> ScriptedHid::plug(const ScriptedDeviceSpec& details) {
    auto device = plugQuietly(details);
    notify();
    return device;
}

void ScriptedHid::unplug(const std::string& serial) {
    unplugQuietly(serial);
    notify();
}

std::shared_ptr<ScriptedDevice> ScriptedHid::replace(size_t index,
                                                     const ScriptedDeviceSpec& details) {
    std::shared_ptr<ScriptedDevice> device;
    {
        std::lock_guard lock(mutex_);
        // at throws for an index out of range, before anything is notified.
        Slot& slot = slots_.at(index);
        slot = Slot{details, "scripted:" + std::to_string(nextPath_++),
                    std::make_shared<ScriptedDevice>(details.serial)};
        device = slot.device;
    }
    // Called after the lock is released, because notify takes the same non-recursive mutex, and so
    // does a watcher that calls enumerate or open.
    notify();
    return device;
}

void ScriptedHid::setOpens(const std::string& serial, bool opens) {
    std::lock_guard lock(mutex_);
    for (Slot& s : slots_) {
        // Changes every slot with that serial; handles that are already open are not affected.
        if (s.details.serial == serial) s.details.opens = opens;
    }
}

void ScriptedHid::notify() {
    std::function<void()> onChange;
    {
        std::lock_guard lock(mutex_);
        // The callback is copied under the lock and then run without it on a new thread; join
        // makes plug, unplug and replace return only after the watcher has finished.
        onChange = onChange_;
    }
    if (onChange) std::thread(onChange).join();
}

int ScriptedHid::enumerations() const {
    std::lock_guard lock(mutex_);
    return enumerations_;
}

std::vector<platform::HidDeviceInfo> ScriptedHid::enumerate() {
    std::lock_guard lock(mutex_);
    ++enumerations_;
    std::vector<platform::HidDeviceInfo> out;
    for (const Slot& s : slots_) {
        out.push_back({s.details.vendorId, s.details.productId, s.details.version,
                       s.details.product, s.details.serial, s.path});
    }
    return out;
}

std::unique_ptr<platform::HidDevice> ScriptedHid::open(const platform::HidDeviceInfo& info) {
    std::lock_guard lock(mutex_);
    for (const Slot& s : slots_) {
        // Matches by path, so only info from the slot's current entry opens it.
        if (s.path == info.path) {
            if (!s.details.opens) return nullptr;
            return openHandle(s.device);
        }
    }
    return nullptr;
}

void ScriptedHid::watch(std::function<void()> onChange) {
    std::lock_guard lock(mutex_);
    onChange_ = std::move(onChange);
}

std::unique_ptr<platform::HidDevice> openHandle(std::shared_ptr<ScriptedDevice> device) {
    return std::make_unique<DeviceHandle>(std::move(device));
}

wire::Packet replyWithStatus(uint8_t status) {
    wire::Packet p{};
    // Byte 0 stays zero; getFeature replaces it with the report's own byte 0.
    p[1] = status;
    return p;
}

wire::Packet deviceInfoReply(uint8_t status, uint16_t statusWord, uint16_t memorySize) {
    wire::Packet p = replyWithStatus(status);
    wire::put16(p, 2, statusWord);
    wire::put16(p, 5, memorySize);
    return p;
}

}  // namespace zerda::testing
