// The registry of plugged-in tokens (TclsHID): the device list, the enumeration cursor, the
// selection (index, serial, DeviceKind) that every token command relies on.
//
// One registry exists per process (init() / finish(), reached with registry()). The list is built
// before init() returns and rebuilt from scratch on every arrival or removal, on the HID backend's
// monitor thread; a mutex guards it, so getters and commands on other threads never see it torn.
// The selection is not touched by a rebuild: commands re-check the serial of the selected entry.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid.h"

namespace zerda::devices {

// Name of the legacy lock, shown by the name getters for index -1.
inline constexpr std::u16string_view kLegacyLockName = u"ZerdaLock\u2122 Security Dongle";

inline constexpr int32_t kNoIndex = -2;      // cursor / selected index: none
inline constexpr int32_t kLegacyIndex = -1;  // cursor value standing for the legacy lock

// DeviceKind values.
inline constexpr uint8_t kKindNone = 0;
inline constexpr uint8_t kKindLegacyLock = 1;
inline constexpr uint8_t kKindHidToken = 2;
inline constexpr uint8_t kKindHidTokenRsa = 3;

// One accepted token: what enumeration reported and the open device (nullptr when it could not be
// opened; exchanges on it then fail). Shared so that a command keeps its device alive while a
// rebuild replaces the list.
struct TokenEntry {
    platform::HidDeviceInfo info;
    std::shared_ptr<platform::HidDevice> device;
};

class TclsHID {
  public:
    // Lists the tokens of the backend now, then follows its change notifications.
    explicit TclsHID(std::unique_ptr<platform::HidBackend> backend);
    ~TclsHID();
    TclsHID(const TclsHID&) = delete;
    TclsHID& operator=(const TclsHID&) = delete;

    // Walk. GetFirstDevice: error 0 and cursor 0, or (empty list) cursor -2 and error 1.
    // GetNextDevice: error 0 and the cursor advanced, or (at the end / no walk) cursor -2, error 1.
    void GetFirstDevice();
    void GetNextDevice();
    // Number of listed tokens; error number untouched.
    int32_t GetDeviceCount() const;

    // Selects the last entry whose serial string equals SerialNo exactly (a dotted serial is first
    // turned into 8 hexadecimal digits). Found: error 0, DeviceKind 3. Not found (or a malformed
    // dotted serial): error 1 and nothing selected, whatever was selected before.
    void SelectDevice(std::u16string_view SerialNo);

    // Name, version ("8.2") and dotted serial of the entry at the cursor / the selected index.
    // Empty for index -2 or outside the list; the name getters give kLegacyLockName for -1.
    // Error number untouched.
    std::u16string Get_CurrDevName() const;
    std::u16string Get_CurrDevVer() const;
    std::u16string Get_CurrDevSerial() const;
    std::u16string Get_SelectedDevName() const;
    std::u16string Get_SelectedDevVer() const;
    std::u16string Get_SelectedDevSerial() const;

    // Selection state.
    uint8_t DeviceKind() const;
    int32_t SelectedIndex() const;
    std::string SelectedSerial() const;  // 8 hexadecimal digits as the device reports it; "" none
    int32_t Cursor() const;

    // A copy of the list entry at index; nullopt outside the list.
    std::optional<TokenEntry> entryAt(int32_t index) const;
    // The entry at the selected index; nullopt when none is selected or the list no longer reaches
    // it.
    std::optional<TokenEntry> selectedEntry() const;
    // The selected serial and the entry at the selected index, read together under one lock (an
    // entry whose device could not be opened at the last rebuild is opened again here).
    struct Selection {
        int32_t index = kNoIndex;
        std::string serial;
        std::optional<TokenEntry> entry;
    };
    Selection selection() const;

    // Drops the list and lists the backend's tokens again (what a change notification does).
    void rebuild();
    // The backend reported a data error on a device: error 18.
    static void reportDataError();

  private:
    std::u16string nameAt(int32_t index) const;
    std::u16string versionAt(int32_t index) const;
    std::u16string serialAt(int32_t index) const;
    std::vector<TokenEntry> listTokens();

    mutable std::mutex mutex_;
    mutable std::vector<TokenEntry> list_;  // selection() may open a device that failed to open
    int32_t cursor_ = kNoIndex;
    int32_t selectedIndex_ = kNoIndex;
    std::string selectedSerial_;
    uint8_t deviceKind_ = kKindNone;
    std::mutex rebuildMutex_;  // one rebuild at a time; none after destruction began
    bool closing_ = false;
    std::unique_ptr<platform::HidBackend> backend_;  // destroyed first (stops the monitor)
};

// Whether the HID device is a token (vendor 0x03EB, product 0x8AC7; nothing else is tested).
bool isToken(const platform::HidDeviceInfo& info);

// Text forms of a device's attributes.
std::u16string versionText(uint16_t version);        // 0x0802 -> "8.2"
std::u16string serialText(std::string_view serial);  // "0A1B2C3D" -> "10.27.44.61"; short -> ""

// --- The process-wide registry ---

// Creates the registry on the HID backend of the services in force if none exists (_init). Error
// number untouched.
void init();
// Creates the registry over the given backend, replacing any existing one.
void init(std::unique_ptr<platform::HidBackend> backend);
// Creates the registry over the backend that makeBackend gives, unless a registry exists.
void initIfAbsent(const std::function<std::unique_ptr<platform::HidBackend>()>& makeBackend);
// Releases the registry if one exists (_finish).
void finish();
// The registry, or nullptr before init() / after finish().
std::shared_ptr<TclsHID> registry();

// Selection accessors for the dispatcher and the commands; a missing registry reads as nothing
// selected.
uint8_t deviceKind();
int32_t selectedIndex();
std::string selectedSerial();
// The open device of the selected entry; nullptr when none is selected or it left the list.
std::shared_ptr<platform::HidDevice> selectedDevice();

}  // namespace zerda::devices
