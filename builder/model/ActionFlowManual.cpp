// The manual mode: Next checks the selected token's state page by page, and the pages' own
// buttons write to the token (passwords, RSA key pair, partition table, data section).
#include "builder/model/ActionFlow.h"
#include "builder/model/ActionFlowTexts.h"
#include "builder/model/ResetActions.h"
#include "builder/model/clsBuilderAPI.h"
#include "core/commands/ZerdaTokenUnitCredentials.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"

namespace zerda::builder {
namespace {

using namespace flowtext;

// Message pairs for the manual pages; choose() picks the language half at display time.
constexpr TextPair kAdminSet{u"رمز عبور مديريت تنظيم شد",
                             u"Admin password has been configured successfuly"};
constexpr TextPair kDevSet{u"رمز عبور برنامه نويس تنظيم شد",
                           u"Developer password has been configured successfuly"};
constexpr TextPair kPinResetFailed{u"خطا در ريست كردن رمز عبور كاربر:",
                                   u"Error in reseting user password:"};
constexpr TextPair kPinSetText{u"رمز عبور كاربر نهايي تنظيم شد",
                               u"End-User password has been configured successfuly"};
constexpr TextPair kSelectKeyLength{u"طول كليد را انتخاب كنيد", u"Select Key length at first"};
constexpr TextPair kRsaSet{u"كليد رمزنگاري نامتقارن توليد و ثبت شد",
                           u"RSA Key pair has been generate and save in Token"};
constexpr TextPair kRsaRemoved{u"رمزنگاري نامتقارن غيرفعال شد",
                               u"RSA Cryptography has been disabled"};
constexpr TextPair kErrorPrefix{u"خطا:", u"Error:"};
constexpr TextPair kPermissionsSet{u"تنظيمات دسترسي تنظيم شد",
                                   u"Data access setting has been set successfuly"};
constexpr TextPair kPermissionsReadFailed{u"خطا در خواندن تنظيمات دسترسي شناسه:",
                                          u"Error in getting data section permissions:"};
constexpr TextPair kDataWriteFailed{u"خطا در نوشتن قسمت داده: \r",
                                    u"Error in writing data section: \r"};
constexpr TextPair kDataReadFailed{u"خطا در خواندن قسمت داده: \r",
                                   u"Error in reading data section: \r"};

// The error table's text for code e in the current language.
std::u16string describe(uint8_t e) {
    return std::u16string(errorDescription(e, language()));
}

}  // namespace

// Asks the token for a flag: true when set, false when clear; a failed test shows its error and
// returns nullopt.
static std::optional<bool> flagOf(UserDialogs& ui, uint16_t flag) {
    // The query result comes only through errNo(): CodeIsSet or CodeIsNotSet. Any other code is a
    // failed query, reported here.
    QueryStatusFlag(flag);
    if (errNo() == err::CodeIsSet) return true;
    if (errNo() == err::CodeIsNotSet) return false;
    ui.error(describe(errNo()));
    return std::nullopt;
}

// A set flag passes. A clear flag passes only if the user confirms continuing. A failed query
// blocks Next.
bool ActionFlow::manualFlagPage(uint16_t flag, const TextPair& question) {
    const auto set = flagOf(ui_, flag);
    if (!set) return false;
    return *set || ui_.confirm(choose(question));
}

bool ActionFlow::validateManualPage() {
    PageFields& f = fields_;
    switch (page_) {
        case page::VidPwd: {
            const auto set = flagOf(ui_, flag::AdminPwdSet);
            if (!set) return false;
            // The administrator field must be filled exactly when the token already has an
            // administrator password; either mismatch blocks storing the VID.
            if (!*set && !f.adminField.empty()) {
                ui_.error(choose(kAdminNotConfigured));
                return false;
            }
            if (*set && f.adminField.empty()) {
                ui_.error(choose(kAdminConfigured));
                return false;
            }
            return storeVidPage();
        }
        case page::AdminPwd:
            // In mode 4, Next on pages 2, 3 and 14 writes nothing; the Set buttons do the writing,
            // and Next only checks that the flag is set or confirms going on without it.
            return manualFlagPage(flag::AdminPwdSet, kAdminNotSetQuestion);
        case page::DevPwd:
            return manualFlagPage(flag::DeveloperPwdSet, kDevNotSetQuestion);
        case page::UserPwd:
            return manualFlagPage(flag::PinSet, kPinNotSetQuestion);
        case page::UserPwdMode:
            if (!pinModeChosen()) return false;
            // The total is updated before the reset, so it reflects the choice even if the reset
            // below fails.
            setTotalForChoices();
            if (f.pinMode == kPinReset) {
                ResetUserPIN(detail_.config().VID, detail_.config().CPWD);
                if (errNo() != err::Ok) {
                    ui_.error(withDescription(kResetPinPageError, errNo()));
                    return false;
                }
                // After a reset the old PIN no longer applies, so later key and data operations
                // use an empty kept PIN.
                keptPin_.clear();
            }
            return true;
        case page::UserKeyMode: {
            if (!keyModeChosen()) return false;
            // Keeping the key writes nothing.
            if (f.keyMode == kKeyKeep) return true;
            const std::u16string key = randomUserKey();
            // Keeping a PIN that exists means the key write needs it, so the user is asked for it.
            // A failed flag query counts as "no PIN" here, after flagOf has shown its error.
            if (f.pinMode == kPinKeep && flagOf(ui_, flag::PinSet).value_or(false)) {
                const auto pin = ui_.secretInput(choose(kPinInputTitle), choose(kPinInputPrompt));
                // Cancelling the input keeps the user on the page.
                if (!pin) return false;
                keptPin_ = *pin;
            }
            // The key is written with the kept PIN, which is empty after a reset or when no PIN
            // was asked for.
            tokenunit::SetUserKEY(dottedPassword(keptPin_), key);
            if (errNo() != err::Ok) {
                ui_.error(describe(errNo()));
                return false;
            }
            return true;
        }
        case page::Rsa: {
            if (!rsaChoiceOffered()) {
                ui_.warning(choose(kSelectRsa));
                return false;
            }
            // Choosing None asks for confirmation only when the token holds some RSA key;
            // otherwise it passes silently.
            if (f.rsaChoice == kRsaNone) {
                const auto any = flagOf(ui_, flag::AnyRsa);
                if (!any) return false;
                return !*any || ui_.confirm(choose(kDisableRsaQuestion));
            }
            // Any offered choice other than 512 or 1024 is the 256-bit item.
            const uint16_t needed = f.rsaChoice == kRsa512    ? flag::Rsa512
                                    : f.rsaChoice == kRsa1024 ? flag::Rsa1024
                                                              : flag::Rsa256;
            return manualFlagPage(needed, kApplyRsaQuestion);
        }
        default:
            return true;
    }
}

void ActionFlow::PasswordSet() {
    PageFields& f = fields_;
    // Unlike the recipe pages, an empty password is accepted here as long as both boxes match.
    if (f.password != f.confirmation) {
        ui_.error(choose(kMismatch));
        return;
    }
    const std::u16string dotted = dottedPassword(f.password);
    if (page_ == page::AdminPwd) {
        detail_.SetAPWD(dotted);
        SetAdminPassword(detail_.config());
        if (errNo() != err::Ok) return ui_.error(describe(errNo()));
        // After success the new administrator password becomes the current credential, so later
        // calls authenticate with it.
        detail_.SetCPWD(detail_.config().APWD);
        keptAdmin_ = f.password;
        ui_.information(choose(kAdminSet));
    } else if (page_ == page::DevPwd) {
        detail_.SetDPWD(dotted);
        SetDeveloperPassword(detail_.config());
        if (errNo() != err::Ok) return ui_.error(describe(errNo()));
        keptDeveloper_ = f.password;
        ui_.information(choose(kDevSet));
    } else if (page_ == page::UserPwd) {
        // A PIN is set by resetting it with the administrator credentials and then setting it from
        // the empty PIN. Each stage reports its own error.
        ResetUserPIN(detail_.config().VID, detail_.config().CPWD);
        if (errNo() != err::Ok) return ui_.error(withDescription(kPinResetFailed, errNo()));
        tokenunit::SetUserPWD(kEmptyPin, dotted);
        if (errNo() != err::Ok) return ui_.error(describe(errNo()));
        keptPin_ = f.password;
        // The recipe copy is updated only after the token accepted the PIN.
        detail_.SetUPWD(dotted);
        ui_.information(choose(kPinSetText));
    }
}

void ActionFlow::PasswordClear() {
    fields_.password.clear();
    fields_.confirmation.clear();
}

void ActionFlow::GenerateAndSetRsa() {
    if (!rsaChoiceOffered()) return ui_.error(choose(kSelectKeyLength));
    // None removes the token's key pair with the administrator credentials instead of generating
    // one.
    if (fields_.rsaChoice == kRsaNone) {
        RemoveRSAKeys(detail_.config().VID, detail_.config().CPWD);
        if (errNo() != err::Ok) return ui_.error(describe(errNo()));
        return ui_.information(choose(kRsaRemoved));
    }
    detail_.SetRSAbyUser(fields_.rsaByUser);
    // Generation takes the kept PIN from the recipe, so it uses the PIN typed or set earlier in
    // this procedure.
    detail_.SetUPWD(dottedPassword(keptPin_));
    detail_.SetRSAKeyLen(rsaKeyLenOfChoice());
    GenerateRSAKeys(detail_.config());
    if (errNo() != err::Ok) return ui_.error(describe(errNo()));
    ui_.information(choose(kRsaSet));
}

void ActionFlow::PermissionsToToken() {
    // The fields are written into the recipe first, because WritePartitionTable takes the whole
    // configuration.
    detail_.SetPermissionText(permissionTextOfFields());
    WritePartitionTable(detail_.config());
    if (errNo() != err::Ok) return ui_.error(withDescription(kErrorPrefix, errNo()));
    ui_.information(choose(kPermissionsSet));
}

void ActionFlow::PermissionsFromToken() {
    const auto table = ReadPartitionTable();
    if (!table) return ui_.error(describe(errNo()));
    for (size_t k = 0; k < 2; ++k) {
        const PartitionRecord& r = (*table)[k];
        // Only a known size code updates the size field; reader and writer are copied as read,
        // without the clamping that fill() applies.
        if (r.size >= kSizeCode8 && r.size <= kSizeCodeEnd)
            fields_.permissions[3 * k] = r.size - kSizeCode8;
        fields_.permissions[3 * k + 1] = r.reader;
        fields_.permissions[3 * k + 2] = r.writer;
    }
}

void ActionFlow::DataToToken() {
    const auto table = ReadPartitionTable();
    if (!table) return ui_.error(withDescription(kPermissionsReadFailed, errNo()));
    // Builds the plan from the token's first two partition records; it differs from DataFromToken
    // only in the third argument.
    const auto plan = dataPlan((*table)[0], (*table)[1], true, false);
    // Writes with the administrator credentials and the kept PIN.
    if (!writeDataByPlan(*plan, editor_.Hex(), adminCredentials(), dottedPassword(keptPin_))) {
        ui_.error(withDescription(kDataWriteFailed, errNo()));
    }
}

void ActionFlow::DataFromToken() {
    // The editor is cleared first, so a failed read leaves it empty rather than showing stale
    // data.
    editor_.Clear();
    const auto table = ReadPartitionTable();
    if (!table) return ui_.error(withDescription(kPermissionsReadFailed, errNo()));
    const auto plan = dataPlan((*table)[0], (*table)[1], false, false);
    const auto hex = readDataByPlan(*plan, adminCredentials(), dottedPassword(keptPin_));
    if (!hex) return ui_.error(withDescription(kDataReadFailed, errNo()));
    editor_.LoadHex(*hex);
}

void ActionFlow::DataFill() {
    // A cancelled input changes nothing.
    if (auto answer = ui_.input(choose(kFillTitle), choose(kFillPrompt))) {
        editor_.FillWithAnswer(*answer);
    }
}

void ActionFlow::DataOpen() {
    const auto path = ui_.openFile(choose(kOpenDataTitle), std::u16string(kDataFilter));
    // Only a chosen file is loaded; a failed load shows an error.
    if (path && !editor_.LoadFile(*path)) ui_.error(choose(kDataReadError));
}

void ActionFlow::DataSave() {
    // Proposes the editor's current file name, or a default name when none is set.
    const std::string proposed =
        editor_.fileName().empty() ? std::string(kUntitledData) : editor_.fileName();
    const auto path = ui_.saveFile(choose(kSaveDataTitle), std::u16string(kDataFilter), proposed);
    if (path && !editor_.SaveFile(*path)) ui_.error(choose(kDataSaveError));
}

}  // namespace zerda::builder
