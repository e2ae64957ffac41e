/*
 * Writes a whole recipe to the selected token as a numbered step machine. Start resets the state
 * and counts the steps, and each RunStep call runs the current step. A step issues its token
 * commands, checks the shared error number, then either names the next step and its status text
 * through go or ends the run through fail. Steps do not run in numeric order: the after* helpers
 * pick the next step from the PIN and key modes, and the RSA setting picks steps 6 then 9, or step
 * 13. The sequence keeps its own copy of the recipe plus pin_, the PIN the token is taken to hold.
 */
#include "builder/model/ProgrammingSequence.h"

#include "builder/model/DataSection.h"
#include "builder/model/clsBuilderAPI.h"
#include "core/commands/ZerdaTokenUnitCredentials.h"
#include "core/crypto/ZerdaTokenUnitRSA.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "platform/random.h"

namespace zerda::builder {
namespace {

// Status texts of the steps.
constexpr TextPair kSettingAdmin{u"در حال تنظيم رمزعبور مديريت", u"Setting admin password ..."};
constexpr TextPair kSettingDeveloper{u"در حال تنظيم رمزعبور برنامه نويس",
                                     u"Setting developer password ..."};
constexpr TextPair kResettingPin{u"در حال ريست كردن رمزعبور كاربر نهايي",
                                 u"Resetting User PIN code ..."};
constexpr TextPair kSettingPin{u"در حال تنظيم رمزعبور كاربر نهايي", u"Setting End-User PIN code"};
constexpr TextPair kSettingUserKey{u"در حال تنظيم كليد رمزنگاري AES كاربر نهايي",
                                   u"Setting End-User AES key"};
constexpr TextPair kSettingPermissions{u"در حال تنظيم سطوح دسترسي به قسمت داده",
                                       u"Setting Permissions for Data Section ..."};
constexpr TextPair kWritingData{u"در حال نوشتن داده پيش فرض در قسمت داده",
                                u"Writing Default Values for Data Section ..."};
constexpr TextPair kGeneratingRsa{u"در حال ايجاد جفت كليد براي RSA",
                                  u"Generating RSA Key Pair ..."};
constexpr TextPair kSettingRsa{u"در حال تنظيم كليدهاي رمزنگاري RSA", u"Setting RSA Key Pair ..."};
constexpr TextPair kFinishedText{u"برنامه ريزي به پايان رسيد", u"Writing device finished."};

// Failure texts, followed by the error's description.
constexpr TextPair kAdminFailed{u"خطا در ثبت رمزعبور مديريت: \r",
                                u"Error in setting Administrator Password: \r"};
constexpr TextPair kDeveloperFailed{u"خطا در ثبت رمزعبور برنامه نويس:\r",
                                    u"Error in setting Developer Password: \r"};
constexpr TextPair kUserKeyFailed{u"خطا در ثبت كليد رمزنگاري AES كاربر: \r",
                                  u"Error in setting user AES key: \r"};
constexpr TextPair kResetPinFailed{u"خطا در ريست رمزعبور كاربر نهايي:\r",
                                   u"Error in resetting End-User Password: \r"};
constexpr TextPair kGenerateFailed{u"خطا در ايجاد جفت كليدهاي رمزنگاري RSA ",
                                   u"Error in generating RSA key pair: "};
constexpr TextPair kRsaFailed{u"خطا در ثبت كليدهاي رمزنگاري RSA: \r",
                              u"Error in setting RSA Key pair: \r"};
constexpr TextPair kPermissionsFailed{u"خطا در تنظيم سطوح دسترسي قسمت داده: \r",
                                      u"Error in setting data access configuration: \r"};
constexpr TextPair kDataFailed{u"خطا در نوشتن قسمت داده: \r", u"Error in writing data section: \r"};
constexpr TextPair kIncompatible{u"خطا در نوشتن قسمت داده: تنظيمات ناسازگار است ",
                                 u"Error in writing data section: Incompatible config"};
constexpr TextPair kClearPinFailed{u"خطا در پاك كردن رمزعبور كاربر فعلي: \r",
                                   u"Error in resetting current User PIN code: \r"};
constexpr TextPair kSetPinFailed{u"خطا در ثبت رمزعبور كاربر (پين كد): \r",
                                 u"Error in setting User password (PIN code): \r"};
constexpr TextPair kRemoveRsaFailed{u"خطا در ريست كردن رمزنگاري RSA: \r",
                                    u"Error in resseting RSA cryptography: \r"};

// True when the last token command left no error; each step calls it right after its commands,
// before anything else can change the error number.
bool ok() {
    return errNo() == err::Ok;
}

}  // namespace

std::u16string randomUserKey() {
    std::array<uint8_t, 16> key{};
    // Each of the 16 bytes is drawn on its own from randomBelow(255), and FormatDotted renders the
    // array as sixteen dotted decimal values.
    for (uint8_t& b : key) b = static_cast<uint8_t>(platform::randomBelow(255));
    return FormatDotted(key);
}

ProgrammingSequence::ProgrammingSequence(const TokenConfig& recipe) : c_(recipe) {}

int ProgrammingSequence::Start() {
    step_ = 1;
    failed_ = false;
    error_ = 0;
    trace_.clear();
    // pin_ starts as the recipe's UPWD, the PIN the token is taken to hold when the PIN is kept.
    pin_ = c_.UPWD;
    // Seven is the count for a PIN reset or set with no key and no RSA (1,2,3,5 or 12,10,11,13). A
    // random key adds step 4, keeping the PIN drops step 5 or 12, and RSA replaces 13 with 6 and
    // 9. Example: PIN reset, random key and RSA give 7+1-0+1 = 9 steps, traced as
    // 1,2,3,5,4,10,11,6,9.
    total_ = 7 + (c_.UKEYmode == kKeyRandom ? 1 : 0) - (c_.UPWDmode == kPinKeep ? 1 : 0) +
             (c_.RSAKeyLen != 0 ? 1 : 0);
    return total_;
}

void ProgrammingSequence::go(int next, const TextPair& text) {
    step_ = next;
    message_ = text;
}

void ProgrammingSequence::fail(const TextPair& text, bool describe) {
    // The error number is recorded first, and step_ jumps to kFinished so RunStep stops. The texts
    // go into member strings that message_ is then built from. With describe false the text stands
    // alone, as for refusals where no command failed.
    error_ = errNo();
    failed_ = true;
    step_ = kFinished;
    failureFa_ =
        describe ? withDescription(text, error_, Language::Persian) : std::u16string(text.fa);
    failureEn_ =
        describe ? withDescription(text, error_, Language::English) : std::u16string(text.en);
    message_ = {failureFa_, failureEn_};
}

bool ProgrammingSequence::RunStep() {
    if (step_ >= kFinished) return false;
    trace_.push_back(step_);
    switch (step_) {
        case 1:
            stepCheck();
            break;
        case 2:
            stepAdmin();
            break;
        case 3:
            stepDeveloper();
            break;
        case 4:
            stepUserKey();
            break;
        case 5:
            stepResetPin();
            break;
        case 6:
            stepGenerateRsa();
            break;
        case 9:
            stepWriteRsa();
            break;
        case 10:
            stepPartitions();
            break;
        case 11:
            stepData();
            break;
        case 12:
            stepSetPin();
            break;
        case 13:
            stepRemoveRsa();
            break;
        // Any step number without a case, such as 7 or 8, ends the run as an incompatible
        // configuration with no description.
        default:
            fail(kIncompatible, false);
            break;
    }
    // Reflects the step just run, so the caller makes exactly one call per step and the last call
    // is the one that finished or failed.
    return step_ < kFinished;
}

// Values that no page can produce but a file can are refused before anything is sent.
void ProgrammingSequence::stepCheck() {
    // Clearing the error number first makes the incompatible-configuration failure report 0, while
    // the RSA length refusal reports the InvalidRsaKeyLength set just before fail.
    setErrNo(err::Ok);
    if (c_.RSAKeyLen > 3) {
        setErrNo(err::InvalidRsaKeyLength);
        fail(kGenerateFailed);
        return;
    }
    // Modes above kPinSet or kKeyRandom, or partitions 1 and 2 that dataPlan cannot lay out, are
    // refused before any command is sent.
    if (c_.UPWDmode > kPinSet || c_.UKEYmode > kKeyRandom ||
        !dataPlan(c_.Partition[0], c_.Partition[1], true, true)) {
        fail(kIncompatible, false);
        return;
    }
    go(2, kSettingAdmin);
}

void ProgrammingSequence::stepAdmin() {
    SetAdminPassword(c_);
    if (!ok()) return fail(kAdminFailed);
    // From here on the token's current administrator password is the new APWD, so later steps that
    // authenticate with CPWD use it.
    c_.CPWD = c_.APWD;
    go(3, kSettingDeveloper);
}

void ProgrammingSequence::stepDeveloper() {
    SetLevelPassword(c_.VID, c_.APWD, c_.DPWD, 2);
    if (!ok()) return fail(kDeveloperFailed);
    afterDeveloper();
}

void ProgrammingSequence::afterDeveloper() {
    // Reset goes to step 5 and set to step 12; both return through afterPin, so the key step or
    // the partition step follows either way.
    if (c_.UPWDmode == kPinReset) return go(5, kResettingPin);
    if (c_.UPWDmode == kPinSet) return go(12, kSettingPin);
    afterPin();
}

void ProgrammingSequence::afterPin() {
    if (c_.UKEYmode != kKeyKeep) return go(4, kSettingUserKey);
    go(10, kSettingPermissions);
}

void ProgrammingSequence::stepUserKey() {
    // The key is set under pin_: the recipe's UPWD, the empty PIN after a reset, or UPWD again
    // after a set.
    tokenunit::SetUserKEY(pin_, randomUserKey());
    if (!ok()) return fail(kUserKeyFailed);
    go(10, kSettingPermissions);
}

void ProgrammingSequence::stepResetPin() {
    ResetUserPIN(c_.VID, c_.CPWD);
    if (!ok()) return fail(kResetPinFailed);
    pin_ = kEmptyPin;
    afterPin();
}

void ProgrammingSequence::stepSetPin() {
    ResetUserPIN(c_.VID, c_.CPWD);
    if (!ok()) return fail(kClearPinFailed);
    // pin_ is updated between the two commands so that, if setting the new PIN fails, it still
    // matches the reset token.
    pin_ = kEmptyPin;
    tokenunit::SetUserPWD(kEmptyPin, c_.UPWD);
    if (!ok()) return fail(kSetPinFailed);
    pin_ = c_.UPWD;
    afterPin();
}

void ProgrammingSequence::stepPartitions() {
    WritePartitionTable(c_);
    if (!ok()) return fail(kPermissionsFailed);
    go(11, kWritingData);
}

void ProgrammingSequence::stepData() {
    // The plan is computed again from partitions 1 and 2 rather than kept from stepCheck.
    const auto plan = dataPlan(c_.Partition[0], c_.Partition[1], true, true);
    if (!plan) return fail(kIncompatible, false);
    if (!writeDataByPlan(*plan, c_.DATA, {c_.VID, c_.CPWD}, pin_)) return fail(kDataFailed);
    // With an RSA length the run continues with generation (6) and writing (9); without one it
    // goes to step 13, which removes the RSA keys.
    go(c_.RSAKeyLen != 0 ? 6 : 13, kGeneratingRsa);
}

void ProgrammingSequence::stepGenerateRsa() {
    // RSAKeyLen is 1 to 3 here, since stepCheck refused larger codes and step 6 is reached only
    // when it is nonzero, so length is 32, 64 or 128.
    const int length = rsaKeyBytes(c_.RSAKeyLen);
    const auto parts = tokenunit::generateKeyPartTexts(length);
    if (!parts) {
        // Generation leaves the error number as it was, so Unknown is set for the failure to
        // report.
        setErrNo(err::Unknown);
        return fail(kGenerateFailed, false);
    }
    rsaParts_ = *parts;
    go(9, kSettingRsa);
}

void ProgrammingSequence::stepWriteRsa() {
    // A user-owned key pair is written with the zero VID and the current PIN; otherwise it uses
    // the VID and APWD, which equals CPWD after step 2.
    if (c_.RSAbyUser) {
        WriteRSAKeyPair(kZeroVid, pin_, rsaParts_);
    } else {
        WriteRSAKeyPair(c_.VID, c_.APWD, rsaParts_);
    }
    if (!ok()) return fail(kRsaFailed);
    go(kFinished, kFinishedText);
}

void ProgrammingSequence::stepRemoveRsa() {
    RemoveRSAKeys(c_.VID, c_.CPWD);
    if (!ok()) return fail(kRemoveRsaFailed);
    go(kFinished, kFinishedText);
}

// level counts RunStep calls, so it ends equal to the trace size. It reaches Start's total on
// success and stops short on failure, where the callback's last text is the failure.
ProgramResult programToken(const TokenConfig& recipe,
                           const std::function<void(const ProgressLine&)>& progress) {
    ProgrammingSequence sequence(recipe);
    const int total = sequence.Start();
    int level = 0;
    bool more = true;
    while (more) {
        more = sequence.RunStep();
        ++level;
        if (progress) progress({level, total, sequence.messageText()});
    }
    ProgramResult result;
    result.ok = !sequence.failed();
    result.error = sequence.errorNumber();
    result.message = sequence.messageText();
    result.trace = sequence.trace();
    return result;
}

}  // namespace zerda::builder
