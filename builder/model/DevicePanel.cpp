/*
 * Builds the device panel's view from the token registry: the listed tokens, the selection, and
 * the status fields decoded from one status word. DeviceList::poll walks the registry, keeps its
 * list and selection across polls and replaces them only when the count or the listed items
 * change; select then asks the registry to select by serial. readTokenStatus turns the selected
 * token's status word into credential marks, RSA text and a state. StatusAlerts::due decides
 * whether that state should bring up a dialog or a warning for this serial.
 */
#include "builder/model/DevicePanel.h"

#include "builder/model/clsBuilderAPI.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "core/devices/ZerdaDevices.h"

namespace zerda::builder {
namespace {

constexpr TextPair kAdminRow{u"رمزعبور مديريت", u"Admin PWD"};
constexpr TextPair kDeveloperRow{u"رمزعبور برنامه نويس", u"Developer PWD"};
constexpr TextPair kPinRow{u"رمزعبور كاربر (پين كد)", u"User PWD (PIN)"};
constexpr TextPair kUserKeyRow{u"كليد AES كاربر", u"User AES Key"};
constexpr TextPair kVersion{u"نسخه ", u"Ver."};
constexpr TextPair kRsa256{u"طول كليد: 256بيت", u"RSA Key Length: 256b"};
constexpr TextPair kRsa512{u"طول كليد: 512بيت", u"RSA Key Length: 512b"};
constexpr TextPair kRsa1024{u"طول كليد: 1024بيت", u"RSA Key Length: 1024b"};
constexpr TextPair kRsaNone{u"طول كليد: --", u"RSA Key Length: --"};

struct StateTexts {
    TextPair state;
    TextPair hint;
};
constexpr StateTexts kCrashed{{u"سوخته", u"Crashed"},
                              {u"لطفا شناسه را به سازنده برگردانيد تا فعال گردد",
                               u"Please give back Token to manufacturer to Enabling device"}};
constexpr TextPair kCrashedWarning{
    u"شناسه بصورت نرم افزاري سوخته است و فقط شركت سازنده مي تواند آنرا از اين حالت خارج كند.",
    u"Token has been crashed and only manufacturer company can repair token to exit this status."};
constexpr StateTexts kBlocked{
    {u"مسدود", u"Blocked"},
    {u"شناسه در هنگام خارج كردن از حالت غيرفعال به دليل استفاده از سطح دسترسي اشتباه مود مي شود و "
     u"سازنده يا نماينده آن مي تواند آنرا از اين حالت خارج كند",
     u"If you try four times to enable or reset device with wrong VID or Admin PWD, device will "
     u"blocked. The manufacturer company or vendor can unblock this device"}};
constexpr TextPair kBlockedWarning{
    u"شناسه مسدود شده است و شركت سازنده يا نماينده آن مي تواند آنرا از اين حالت خارج كند.",
    u"Token has been blocked and manufacturer company or vendor can repair token to exit this "
    u"status."};
constexpr StateTexts kDisabled{
    {u"غيرفعال", u"Disabled"},
    {u"در صورت امتحان سطح دسترسي اشتباه شناسه به اين حالت در مي آيد و توسط سطح دسترسي مدير قابل "
     u"بازگشت است",
     u"When you try to use incorrect VID or PWD, device will disable after do try four times. You "
     u"can enable or reset device with VID and Admin PWD"}};
constexpr StateTexts kActive{
    {u"فعال", u"Active"},
    {u"شناسه در حالت نرمال كاري مي باشد", u"Token is working in Normal state"}};
constexpr StateTexts kUnknown{{u"نامعلوم", u"Unknown"},
                              {u"وضعيت شناسه نامعلوم است", u"Unknown Working Status"}};
constexpr TextPair kNoSelection{u"شناسه اي انتخاب نشده است", u"There is no selected device"};
constexpr TextPair kSelectFailed{u"خطا در انتخاب شناسه:", u"Error in selecting device:"};

// Sets the state kind and both of its texts together, so the panel text and the hint always match
// the state.
void setState(TokenStatus& s, TokenStateKind kind, const StateTexts& texts) {
    s.state = kind;
    s.stateText = choose(texts.state);
    s.hint = choose(texts.hint);
}

// Rows start with unknown (nullopt) marks and the RSA text reads "--"; a failed status read
// returns them that way.
TokenStatus emptyRows() {
    TokenStatus s;
    s.rows = {CredentialRow{kAdminRow, std::nullopt}, CredentialRow{kDeveloperRow, std::nullopt},
              CredentialRow{kPinRow, std::nullopt}, CredentialRow{kUserKeyRow, std::nullopt}};
    s.rsaText = choose(kRsaNone);
    return s;
}

}  // namespace

TokenStatus clearedStatus() {
    TokenStatus s = emptyRows();
    s.serial = u"--";
    s.version = u"--";
    s.stateText = u"--";
    s.hint = choose(kNoSelection);
    // With no token selected, the marks show as not set rather than unknown.
    for (CredentialRow& r : s.rows) r.set = false;
    return s;
}

TokenStatus readTokenStatus() {
    const auto r = devices::registry();
    // With no registry or no selected device, the cleared panel is returned and no status is read.
    if (r == nullptr || r->SelectedIndex() < 0) return clearedStatus();
    TokenStatus s = emptyRows();
    s.serial = r->Get_SelectedDevSerial();
    s.version = choose(kVersion) + r->Get_SelectedDevVer();

    const auto word = ReadStatusWord();
    if (!word) {
        s.error = errNo();
        setState(s, TokenStateKind::Unknown, kUnknown);
        return s;
    }
    // Same order as the rows: administrator, developer, PIN, user key.
    const uint16_t masks[] = {flag::AdminPwdSet, flag::DeveloperPwdSet, flag::PinSet,
                              flag::UserKeySet};
    for (size_t i = 0; i < s.rows.size(); ++i) s.rows[i].set = (*word & masks[i]) != 0;
    // The first set bit in the order 256, 512, 1024 wins; with none set, rsaBits stays 0 and the
    // text stays "--".
    if (*word & flag::Rsa256) {
        s.rsaBits = 256;
        s.rsaText = choose(kRsa256);
    } else if (*word & flag::Rsa512) {
        s.rsaBits = 512;
        s.rsaText = choose(kRsa512);
    } else if (*word & flag::Rsa1024) {
        s.rsaBits = 1024;
        s.rsaText = choose(kRsa1024);
    }
    // Crashed outranks Blocked, which outranks Disabled; only Crashed and Blocked carry a warning,
    // and only Disabled asks for the reset dialog.
    if (*word & flag::Crashed) {
        setState(s, TokenStateKind::Crashed, kCrashed);
        s.warning = choose(kCrashedWarning);
    } else if (*word & flag::Blocked) {
        setState(s, TokenStateKind::Blocked, kBlocked);
        s.warning = choose(kBlockedWarning);
    } else if (*word & flag::Disabled) {
        setState(s, TokenStateKind::Disabled, kDisabled);
        s.opensResetDialog = true;
    } else {
        setState(s, TokenStateKind::Active, kActive);
    }
    return s;
}

std::u16string deviceCountText(int count) {
    // Zero and negative counts, including the -1 a DeviceList starts with, read as no device.
    if (count <= 0) return choose({u"دستگاهي وجود ندارد", u"Device not found"});
    if (count == 1) return choose({u"1 دستگاه پيدا شد", u"1 Device found"});
    return Widen(std::to_string(count)) + choose({u" دستگاه پيدا شد", u" Devices Found"});
}

std::vector<ListedToken> DeviceList::walk(std::optional<std::u16string>& error) const {
    std::vector<ListedToken> listed;
    const auto r = devices::registry();
    r->GetFirstDevice();
    // The walk ends on an error number or at kMaxListedTokens; each pass reads the current device
    // before moving to the next.
    for (size_t i = 0; i < kMaxListedTokens && errNo() == err::Ok; ++i) {
        const std::u16string serial = r->Get_CurrDevSerial();
        listed.push_back({serial, serial + u" (V." + r->Get_CurrDevVer() + u")"});
        r->GetNextDevice();
    }
    // DeviceNotFound is how the walk ends past the last device, so only other errors are reported.
    if (errNo() != err::Ok && errNo() != err::DeviceNotFound) {
        error = std::u16string(errorDescription(errNo(), language()));
    }
    return listed;
}

DeviceList::PollResult DeviceList::poll() {
    PollResult result;
    const auto r = devices::registry();
    if (r == nullptr) return result;
    std::optional<std::u16string> error;
    std::vector<ListedToken> listed = walk(error);
    const int count = r->GetDeviceCount();
    const auto sameSerials = [&] {
        // Item texts include the version, so a token whose version changes also counts as a
        // change.
        if (listed.size() != tokens_.size()) return false;
        for (size_t i = 0; i < listed.size(); ++i) {
            if (listed[i].item != tokens_[i].item) return false;
        }
        return true;
    };
    // When nothing changed, the list and selection stay as they are and any walk error goes
    // unreported.
    if (count == count_ && sameSerials()) return result;
    result.changed = true;
    result.error = std::move(error);
    count_ = count;
    tokens_ = std::move(listed);
    selected_ = -1;
    // The serial the selection was made for: after a swap the selected index may hold another.
    const std::u16string selectedSerial = devices::serialText(r->SelectedSerial());
    for (size_t i = 0; i < tokens_.size(); ++i) {
        // An empty selected serial matches nothing, so the selection stays -1.
        if (!selectedSerial.empty() && tokens_[i].serial == selectedSerial) {
            selected_ = static_cast<int>(i);
        }
    }
    return result;
}

bool DeviceList::select(int item, std::u16string* message) {
    const auto r = devices::registry();
    // An index out of range, including -1, clears the selection without asking the registry.
    if (item < 0 || item >= static_cast<int>(tokens_.size()) || r == nullptr) {
        selected_ = -1;
        return false;
    }
    r->SelectDevice(tokens_[static_cast<size_t>(item)].serial);
    if (errNo() != err::Ok) {
        selected_ = -1;
        if (message) *message = withDescription(kSelectFailed, errNo());
        return false;
    }
    selected_ = item;
    return true;
}

StatusAlerts::Alert StatusAlerts::due(const TokenStatus& status) {
    const Alert alert = status.opensResetDialog ? Alert::ResetDialog
                        : status.warning        ? Alert::Warning
                                                : Alert::None;
    // A status without an alert clears the remembered serial, so a later alert for the same token
    // comes again.
    if (alert == Alert::None) {
        alerted_.clear();
        return alert;
    }
    // For example, a Disabled token gives ResetDialog on the first call and None on each later
    // refresh while it stays selected.
    if (status.serial == alerted_) return Alert::None;
    alerted_ = status.serial;
    return alert;
}

}  // namespace zerda::builder
