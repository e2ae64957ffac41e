// HID on Linux: hidapi over hidraw for enumeration and feature reports, a libudev monitor thread
// (subsystem hidraw) for arrival and removal.
#include <hidapi/hidapi.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <thread>

#include "platform/TextCodec.h"
#include "platform/hid.h"

namespace zerda::platform {
namespace {

std::u16string toUtf16(const wchar_t* text) {
    std::u16string out;
    if (text == nullptr) return out;
    for (; *text != L'\0'; ++text) text::appendUtf16(out, static_cast<char32_t>(*text));
    return out;
}

bool hidapiReady() {
    static const bool ready = hid_init() == 0;
    return ready;
}

class HidapiDevice final : public HidDevice {
  public:
    explicit HidapiDevice(hid_device* handle) : handle_(handle) {}
    ~HidapiDevice() override { hid_close(handle_); }

    bool setFeature(std::span<const uint8_t> report) override {
        std::lock_guard lock(mutex_);
        return hid_send_feature_report(handle_, report.data(), report.size()) >= 0;
    }
    bool getFeature(std::span<uint8_t> report) override {
        std::lock_guard lock(mutex_);
        // A shorter reply would leave request bytes in the packet to be read as reply data.
        const int n = hid_get_feature_report(handle_, report.data(), report.size());
        return n >= 0 && static_cast<size_t>(n) == report.size();
    }

  private:
    std::mutex mutex_;  // hidapi handles are not safe to use from two threads at once
    hid_device* handle_;
};

class HidapiBackend final : public HidBackend {
  public:
    ~HidapiBackend() override {
        if (watcher_.joinable()) {
            stop_ = true;
            const uint64_t one = 1;
            if (stopFd_ >= 0 && ::write(stopFd_, &one, sizeof one) < 0) {
                // The monitor also wakes up every second and sees stop_.
            }
            watcher_.join();
        }
        if (stopFd_ >= 0) ::close(stopFd_);
    }

    std::vector<HidDeviceInfo> enumerate() override {
        std::vector<HidDeviceInfo> out;
        if (!hidapiReady()) return out;
        std::lock_guard lock(hidapiMutex_);
        hid_device_info* list = hid_enumerate(0, 0);
        for (const hid_device_info* d = list; d != nullptr; d = d->next) {
            HidDeviceInfo info;
            info.vendorId = d->vendor_id;
            info.productId = d->product_id;
            info.version = d->release_number;
            info.product = toUtf16(d->product_string);
            info.serial = text::asciiText(d->serial_number);
            info.path = d->path != nullptr ? d->path : "";
            out.push_back(std::move(info));
        }
        hid_free_enumeration(list);
        return out;
    }

    std::unique_ptr<HidDevice> open(const HidDeviceInfo& device) override {
        if (!hidapiReady() || device.path.empty()) return nullptr;
        std::lock_guard lock(hidapiMutex_);
        hid_device* handle = hid_open_path(device.path.c_str());
        if (handle == nullptr) return nullptr;
        return std::make_unique<HidapiDevice>(handle);
    }

    void watch(std::function<void()> onChange) override {
        if (watcher_.joinable()) return;
        stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        watcher_ = std::thread([this, onChange = std::move(onChange)] { monitor(onChange); });
    }

  private:
    void monitor(const std::function<void()>& onChange) {
        udev* ctx = udev_new();
        udev_monitor* mon = ctx != nullptr ? udev_monitor_new_from_netlink(ctx, "udev") : nullptr;
        if (mon != nullptr &&
            (udev_monitor_filter_add_match_subsystem_devtype(mon, "hidraw", nullptr) < 0 ||
             udev_monitor_enable_receiving(mon) < 0)) {
            udev_monitor_unref(mon);
            mon = nullptr;
        }
        // A token plugged in between the first listing and this point sent its event to nobody:
        // one rebuild now, with the monitor already receiving, closes that gap.
        if (!stop_) onChange();
        if (mon != nullptr) {
            listen(mon, onChange);
            udev_monitor_unref(mon);
        } else {
            poll(onChange);  // no udev events here (e.g. a container): compare the device paths
        }
        if (ctx != nullptr) udev_unref(ctx);
    }

    void listen(udev_monitor* mon, const std::function<void()>& onChange) {
        pollfd fds[2] = {{udev_monitor_get_fd(mon), POLLIN, 0}, {stopFd_, POLLIN, 0}};
        while (!stop_) {
            if (::poll(fds, stopFd_ >= 0 ? 2 : 1, 1000) <= 0) continue;
            if (fds[1].revents != 0) break;
            udev_device* dev = udev_monitor_receive_device(mon);
            if (dev == nullptr) continue;
            const char* action = udev_device_get_action(dev);
            const bool change = action != nullptr && (std::strcmp(action, "add") == 0 ||
                                                      std::strcmp(action, "remove") == 0);
            udev_device_unref(dev);
            if (change && !stop_) onChange();
        }
    }

    void poll(const std::function<void()>& onChange) {
        std::vector<std::string> seen = paths();
        while (!stop_) {
            pollfd fd{stopFd_, POLLIN, 0};
            if (::poll(&fd, stopFd_ >= 0 ? 1 : 0, 1000) > 0) break;
            std::vector<std::string> now = paths();
            if (now != seen && !stop_) {
                seen = std::move(now);
                onChange();
            }
        }
    }

    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& d : enumerate()) out.push_back(d.path);
        std::sort(out.begin(), out.end());
        return out;
    }

    std::mutex hidapiMutex_;  // enumeration and opening share hidapi's global error state
    std::thread watcher_;
    std::atomic<bool> stop_{false};
    int stopFd_ = -1;
};

}  // namespace

std::unique_ptr<HidBackend> createHardwareHidBackend() {
    return std::make_unique<HidapiBackend>();
}

}  // namespace zerda::platform
