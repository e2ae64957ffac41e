// HID on Windows: SetupAPI lists the interfaces of the HID class, the HidD_* functions read each
// one's attributes and strings and move the feature reports, and a monitor thread owns a hidden
// message-only window that receives the class's arrival and removal notifications
// (RegisterDeviceNotification), as the Linux backend's udev monitor thread does.
#include <windows.h>
// windows.h first: the headers below need its types.
#include <dbt.h>
#include <setupapi.h>
extern "C" {  // this header of the HID class declares its functions without C linkage
#include <hidsdi.h>
}

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/hid.h"
#include "platform/win_text.h"

namespace zerda::platform {
namespace {

// USB strings are at most 126 UTF-16 units; HidD_* take the buffer size in bytes.
constexpr size_t kStringUnits = 127;

class File {
  public:
    File(const std::wstring& path, DWORD access)
        : h_(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr)) {}
    ~File() {
        if (ok()) CloseHandle(h_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    HANDLE take() { return std::exchange(h_, INVALID_HANDLE_VALUE); }

  private:
    HANDLE h_;
};

class WinHidDevice final : public HidDevice {
  public:
    explicit WinHidDevice(HANDLE handle) : handle_(handle) {}
    ~WinHidDevice() override { CloseHandle(handle_); }

    bool setFeature(std::span<const uint8_t> report) override {
        std::vector<uint8_t> buffer(report.begin(), report.end());  // HidD_SetFeature takes PVOID
        std::lock_guard lock(mutex_);
        return HidD_SetFeature(handle_, buffer.data(), static_cast<ULONG>(buffer.size())) != FALSE;
    }
    bool getFeature(std::span<uint8_t> report) override {
        std::lock_guard lock(mutex_);
        return HidD_GetFeature(handle_, report.data(), static_cast<ULONG>(report.size())) != FALSE;
    }

  private:
    std::mutex mutex_;  // one report exchange on the handle at a time
    HANDLE handle_;
};

class WinHidBackend final : public HidBackend {
  public:
    ~WinHidBackend() override {
        if (!watcher_.joinable()) return;
        stop_ = true;
        if (HWND w = window_.load()) PostMessageW(w, WM_CLOSE, 0, 0);
        watcher_.join();
    }

    std::vector<HidDeviceInfo> enumerate() override {
        std::vector<HidDeviceInfo> out;
        GUID hidClass;
        HidD_GetHidGuid(&hidClass);
        HDEVINFO set = SetupDiGetClassDevsW(&hidClass, nullptr, nullptr,
                                            DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == INVALID_HANDLE_VALUE) return out;
        SP_DEVICE_INTERFACE_DATA iface{};
        iface.cbSize = sizeof iface;
        for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &hidClass, i, &iface); ++i) {
            if (auto path = interfacePath(set, iface)) {
                if (auto info = describe(*path)) out.push_back(std::move(*info));
            }
        }
        SetupDiDestroyDeviceInfoList(set);
        return out;
    }

    std::unique_ptr<HidDevice> open(const HidDeviceInfo& device) override {
        if (device.path.empty()) return nullptr;
        File file(text::wideFromUtf8(device.path), GENERIC_READ | GENERIC_WRITE);
        if (!file.ok()) return nullptr;
        HidD_SetNumInputBuffers(file.get(), kInputQueueReports);
        return std::make_unique<WinHidDevice>(file.take());
    }

    void watch(std::function<void()> onChange) override {
        if (watcher_.joinable() || !onChange) return;
        watcher_ = std::thread([this, cb = std::move(onChange)] { monitor(cb); });
    }

  private:
    static std::optional<std::wstring> interfacePath(HDEVINFO set,
                                                     SP_DEVICE_INTERFACE_DATA& iface) {
        DWORD size = 0;
        SetupDiGetDeviceInterfaceDetailW(set, &iface, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return std::nullopt;
        std::vector<uint8_t> buffer(size);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(set, &iface, detail, size, nullptr, nullptr))
            return std::nullopt;
        return std::wstring(detail->DevicePath);
    }

    // The attributes and strings of one interface, read through a handle without access rights
    // (enough for the HidD_Get* queries, and granted even while another program uses the device).
    static std::optional<HidDeviceInfo> describe(const std::wstring& path) {
        File file(path, 0);
        if (!file.ok()) return std::nullopt;
        HIDD_ATTRIBUTES attributes{};
        attributes.Size = sizeof attributes;
        if (!HidD_GetAttributes(file.get(), &attributes)) return std::nullopt;
        HidDeviceInfo info;
        info.vendorId = attributes.VendorID;
        info.productId = attributes.ProductID;
        info.version = attributes.VersionNumber;
        wchar_t text[kStringUnits + 1] = {};
        if (HidD_GetProductString(file.get(), text, sizeof text - sizeof text[0])) {
            const std::wstring_view product(text);
            info.product.assign(product.begin(), product.end());
        }
        std::fill(std::begin(text), std::end(text), L'\0');
        if (HidD_GetSerialNumberString(file.get(), text, sizeof text - sizeof text[0]))
            info.serial = text::asciiText(text);
        info.path = text::utf8FromWide(path);
        return info;
    }

    static LRESULT CALLBACK windowProc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<WinHidBackend*>(GetWindowLongPtrW(w, GWLP_USERDATA));
        if (message == WM_DEVICECHANGE && self &&
            (wp == DBT_DEVICEARRIVAL || wp == DBT_DEVICEREMOVECOMPLETE) && !self->stop_) {
            (*self->onChange_)();
            return TRUE;
        }
        if (message == WM_CLOSE) {
            DestroyWindow(w);
            return 0;
        }
        if (message == WM_DESTROY) {
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(w, message, wp, lp);
    }

    void monitor(const std::function<void()>& onChange) {
        onChange_ = &onChange;
        const HINSTANCE module = GetModuleHandleW(nullptr);
        // One class per backend object, so that backends of one process never share a window
        // procedure's registration.
        const std::wstring className =
            L"ZerdaHidMonitor." + std::to_wstring(reinterpret_cast<uintptr_t>(this));
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = windowProc;
        wc.hInstance = module;
        wc.lpszClassName = className.c_str();
        const bool registered = RegisterClassExW(&wc) != 0;
        HWND w = registered ? CreateWindowExW(0, className.c_str(), L"", 0, 0, 0, 0, 0,
                                              HWND_MESSAGE, nullptr, module, nullptr)
                            : nullptr;
        HDEVNOTIFY notify = nullptr;
        if (w) {
            SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            DEV_BROADCAST_DEVICEINTERFACE_W filter{};
            filter.dbcc_size = sizeof filter;
            filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
            HidD_GetHidGuid(&filter.dbcc_classguid);
            notify = RegisterDeviceNotificationW(w, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
            window_ = w;
        }
        // A token plugged in between the first listing and this point sent its notification to
        // nobody: one rebuild now, with the window already receiving, closes that gap.
        if (!stop_) onChange();
        if (w) {
            if (stop_)
                PostMessageW(w, WM_CLOSE, 0, 0);  // the destructor ran before window_ was set
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        }
        window_ = nullptr;
        if (notify) UnregisterDeviceNotification(notify);
        if (registered) UnregisterClassW(className.c_str(), module);
    }

    std::thread watcher_;
    std::atomic<bool> stop_{false};
    std::atomic<HWND> window_{nullptr};
    const std::function<void()>* onChange_ = nullptr;  // set by the monitor thread only
};

}  // namespace

std::unique_ptr<HidBackend> createHardwareHidBackend() {
    return std::make_unique<WinHidBackend>();
}

}  // namespace zerda::platform
