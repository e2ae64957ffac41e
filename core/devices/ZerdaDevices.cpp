/*
 * Keeps the list of plugged-in tokens, an enumeration cursor and a selection, and rebuilds the
 * list whenever the HID backend reports a change. Enumeration and opening run without mutex_; only
 * the swap into list_ and the getters take it, while rebuildMutex_ keeps rebuilds and destruction
 * apart. One TclsHID lives in a process-wide shared_ptr under g_lifecycle, and the free accessors
 * copy that pointer first, so a replaced registry stays alive until its last user drops it.
 */
#include "core/devices/ZerdaDevices.h"

#include <exception>

#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "platform/services.h"
#include "wire/PacketProtocol.h"

namespace zerda::devices {

bool isToken(const platform::HidDeviceInfo& info) {
    return info.vendorId == wire::kVendorId && info.productId == wire::kProductId;
}

// The high byte is the major and the low byte the minor number: 0x0802 gives "8.2", 0x0A0B gives
// "10.11".
std::u16string versionText(uint16_t version) {
    return Widen(std::to_string(version >> 8) + "." + std::to_string(version & 0xFF));
}

std::u16string serialText(std::string_view serial) {
    return ConvHexStringToDelimiteredString(Widen(serial), 4, u".");
}

// list_ is filled before watch is called, so no notification can run rebuild during this unlocked
// assignment.
TclsHID::TclsHID(std::unique_ptr<platform::HidBackend> backend) : backend_(std::move(backend)) {
    list_ = listTokens();
    backend_->watch([this] { rebuild(); });
}

TclsHID::~TclsHID() {
    // A rebuild already running on the monitor thread finishes first; later ones return at once.
    // Destroying the backend then joins the monitor thread before the list goes away.
    {
        std::lock_guard guard(rebuildMutex_);
        closing_ = true;
    }
    backend_.reset();
}

// A token that fails to open is still listed with the result of open, so its name and serial stay
// readable.
std::vector<TokenEntry> TclsHID::listTokens() {
    std::vector<TokenEntry> tokens;
    for (auto& info : backend_->enumerate()) {
        if (!isToken(info)) continue;
        std::shared_ptr<platform::HidDevice> device = backend_->open(info);
        tokens.push_back({std::move(info), std::move(device)});
    }
    return tokens;
}

void TclsHID::rebuild() {
    std::lock_guard guard(rebuildMutex_);
    if (closing_) return;
    try {
        // Enumerating before taking mutex_ keeps getters unblocked during slow opens; after the
        // swap, tokens holds the old list and is destroyed after lock is released, while commands
        // that copied an entry keep its device.
        std::vector<TokenEntry> tokens = listTokens();
        std::lock_guard lock(mutex_);
        list_.swap(tokens);
    } catch (...) {
        // A failing backend leaves the previous list in force; error 16 lands on the monitor
        // thread's own number and the process-wide one.
        setErrNo(err::Unknown);
    }
}

void TclsHID::reportDataError() {
    setErrNo(err::Hid);
}

void TclsHID::GetFirstDevice() {
    std::lock_guard lock(mutex_);
    setErrNo(err::Ok);
    if (list_.empty()) {
        cursor_ = kNoIndex;
        setErrNo(err::DeviceNotFound);
    } else {
        cursor_ = 0;
    }
}

void TclsHID::GetNextDevice() {
    std::lock_guard lock(mutex_);
    setErrNo(err::Ok);
    const auto count = static_cast<int32_t>(list_.size());
    // With 3 tokens the cursor goes 0, 1, 2; at 2 the test 2 < 2 fails and the walk ends with -2
    // and error 1. A cursor of -2 or -1, an empty list, or a list shrunk below the cursor also
    // ends it.
    if (cursor_ >= 0 && cursor_ < count - 1) {
        ++cursor_;
    } else {
        cursor_ = kNoIndex;
        setErrNo(err::DeviceNotFound);
    }
}

int32_t TclsHID::GetDeviceCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int32_t>(list_.size());
}

void TclsHID::SelectDevice(std::u16string_view SerialNo) {
    std::optional<std::u16string> wanted{std::u16string(SerialNo)};
    if (SerialNo.find(u'.') != std::u16string_view::npos)
        wanted = ConvDelimiteredStringToHexString(SerialNo, 4, u".", u"");

    std::lock_guard lock(mutex_);
    setErrNo(err::DeviceNotFound);
    // The old selection is dropped before searching, so a failed select leaves nothing selected.
    selectedSerial_.clear();
    if (wanted) {
        for (size_t i = 0; i < list_.size(); ++i) {
            // The comparison is exact, case included; the loop does not stop at a match, so of two
            // equal serials the later index is kept.
            if (Widen(list_[i].info.serial) != *wanted) continue;
            selectedSerial_ = list_[i].info.serial;
            selectedIndex_ = static_cast<int32_t>(i);
            deviceKind_ = kKindHidTokenRsa;
            setErrNo(err::Ok);
        }
    }
    if (selectedSerial_.empty()) {
        selectedIndex_ = kNoIndex;
        deviceKind_ = kKindNone;
        setErrNo(err::DeviceNotFound);
    }
}

// These three helpers take no lock because every caller already holds mutex_.
std::u16string TclsHID::nameAt(int32_t index) const {
    if (index == kLegacyIndex) return std::u16string(kLegacyLockName);
    if (index < 0 || static_cast<size_t>(index) >= list_.size()) return {};
    return list_[index].info.product;
}

std::u16string TclsHID::versionAt(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= list_.size()) return {};
    return versionText(list_[index].info.version);
}

std::u16string TclsHID::serialAt(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= list_.size()) return {};
    return serialText(list_[index].info.serial);
}

std::u16string TclsHID::Get_CurrDevName() const {
    std::lock_guard lock(mutex_);
    return nameAt(cursor_);
}
std::u16string TclsHID::Get_CurrDevVer() const {
    std::lock_guard lock(mutex_);
    return versionAt(cursor_);
}
std::u16string TclsHID::Get_CurrDevSerial() const {
    std::lock_guard lock(mutex_);
    return serialAt(cursor_);
}
std::u16string TclsHID::Get_SelectedDevName() const {
    std::lock_guard lock(mutex_);
    return nameAt(selectedIndex_);
}
std::u16string TclsHID::Get_SelectedDevVer() const {
    std::lock_guard lock(mutex_);
    return versionAt(selectedIndex_);
}
std::u16string TclsHID::Get_SelectedDevSerial() const {
    std::lock_guard lock(mutex_);
    return serialAt(selectedIndex_);
}

uint8_t TclsHID::DeviceKind() const {
    std::lock_guard lock(mutex_);
    return deviceKind_;
}
int32_t TclsHID::SelectedIndex() const {
    std::lock_guard lock(mutex_);
    return selectedIndex_;
}
std::string TclsHID::SelectedSerial() const {
    std::lock_guard lock(mutex_);
    return selectedSerial_;
}
int32_t TclsHID::Cursor() const {
    std::lock_guard lock(mutex_);
    return cursor_;
}

std::optional<TokenEntry> TclsHID::entryAt(int32_t index) const {
    std::lock_guard lock(mutex_);
    if (index < 0 || static_cast<size_t>(index) >= list_.size()) return std::nullopt;
    // The copy shares the device with the list, so the device outlives a rebuild while the caller
    // holds it.
    return list_[index];
}

std::optional<TokenEntry> TclsHID::selectedEntry() const {
    return selection().entry;
}

TclsHID::Selection TclsHID::selection() const {
    std::lock_guard lock(mutex_);
    Selection s;
    s.index = selectedIndex_;
    s.serial = selectedSerial_;
    if (selectedIndex_ >= 0 && static_cast<size_t>(selectedIndex_) < list_.size()) {
        TokenEntry& entry = list_[selectedIndex_];
        // A node may refuse the first open while udev is still granting access: try again.
        if (!entry.device) entry.device = backend_->open(entry.info);
        s.entry = entry;
    }
    return s;
}

// --- The process-wide registry ---

namespace {

// Callers hold a reference for the length of their operation, so finish() on another thread never
// frees a registry that a command is still using; the last holder releases it.
std::mutex g_lifecycle;
std::shared_ptr<TclsHID> g_registry;

void install(std::shared_ptr<TclsHID> next) {
    std::shared_ptr<TclsHID> old;
    {
        std::lock_guard lock(g_lifecycle);
        old = std::move(g_registry);
        g_registry = std::move(next);
    }
    // old (if no one else holds it) is released here, outside the lifecycle lock: its monitor may
    // still be busy.
}

}  // namespace

// makeBackend and the first enumeration run under g_lifecycle, so concurrent calls create one
// registry and registry() waits until it is ready.
void initIfAbsent(const std::function<std::unique_ptr<platform::HidBackend>()>& makeBackend) {
    std::lock_guard lock(g_lifecycle);
    if (g_registry) return;
    g_registry = std::make_shared<TclsHID>(makeBackend());
}

void init() {
    initIfAbsent(platform::services()->hid);
}

void init(std::unique_ptr<platform::HidBackend> backend) {
    install(std::make_shared<TclsHID>(std::move(backend)));
}

void finish() {
    install(nullptr);
}

// Returns a copy of the pointer, so the registry survives a concurrent finish() until the copy is
// dropped.
std::shared_ptr<TclsHID> registry() {
    std::lock_guard lock(g_lifecycle);
    return g_registry;
}

// Each accessor fetches the registry anew, so consecutive calls may read different registries if
// init or finish runs between them.
uint8_t deviceKind() {
    const auto r = registry();
    return r != nullptr ? r->DeviceKind() : kKindNone;
}

int32_t selectedIndex() {
    const auto r = registry();
    return r != nullptr ? r->SelectedIndex() : kNoIndex;
}

std::string selectedSerial() {
    const auto r = registry();
    return r != nullptr ? r->SelectedSerial() : std::string();
}

std::shared_ptr<platform::HidDevice> selectedDevice() {
    const auto r = registry();
    if (r == nullptr) return nullptr;
    // selectedEntry may retry the open, so this can return a device that failed to open at the
    // last rebuild.
    auto entry = r->selectedEntry();
    return entry ? entry->device : nullptr;
}

}  // namespace zerda::devices
