// Next on the recipe pages (modes 1 and 2) and on the file pages (modes 2 and 3): the checks and
// their messages; values are stored only when every check of the page passed.
#include <algorithm>

#include "builder/model/ActionFlow.h"
#include "builder/model/ActionFlowTexts.h"
#include "builder/model/ConfigFile.h"
#include "builder/model/ResetActions.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"

namespace zerda::builder {
namespace {

// Pairs of display text and pattern separated by '|': ZKF files, then all files.
constexpr std::u16string_view kZkfFilter = u"Zerda Token Config (*.ZKF)|*.zkf|All Files|*.*";

}  // namespace

std::optional<VidCorrection> correctVidField(std::u16string_view field) {
    size_t start = 0;
    // Scans at most four groups. When the last group ends at the field's end, start becomes size +
    // 1 and the loop stops.
    for (size_t group = 0; group < 4 && start <= field.size(); ++group) {
        // A missing dot makes the group run to the end of the field.
        const size_t dot = std::min(field.find(u'.', start), field.size());
        unsigned value = 0;
        for (char16_t c : field.substr(start, dot - start)) {
            // Spaces and other non-digits are skipped, so "2 5" is read as 25.
            if (c >= u'0' && c <= u'9') value = value * 10 + static_cast<unsigned>(c - u'0');
        }
        if (value >= 256) {
            // Group k is assumed to start at 4k (three characters plus a dot). Example: "1  .300.2
            // " has 300 in group 1, giving caret 4 and the text "1  .0  .2  ".
            VidCorrection out{std::u16string(field), 4 * group};
            // The length is capped so that a short last group is not replaced beyond the text's
            // end.
            out.text.replace(4 * group, std::min<size_t>(3, out.text.size() - 4 * group), u"0  ");
            return out;
        }
        start = dot + 1;
    }
    return std::nullopt;
}

std::u16string browseOnlyMessage(bool openPage) {
    // Only the Persian text differs between the open and save pages.
    return choose({openPage ? u"لطفا فايل مورد نظر خود را از طريق كليد يافتن فايل تعيين نماييد"
                            : u"لطفا فايل مورد نظر خود را از طريق كليد مربوطه تعيين نماييد",
                   u"Please select your ZKF file using Browse button"});
}

bool ActionFlow::storeVidPage() {
    const std::u16string vid = vidFromField(fields_.vidField);
    // A VID of all zeros is refused; nothing is stored in that case.
    if (isZeroVid(vid)) {
        ui_.error(choose(flowtext::kEmptyVid));
        return false;
    }
    detail_.SetVID(vid);
    // The administrator field becomes the current password used by later token operations.
    detail_.SetCPWD(dottedPassword(fields_.adminField));
    return true;
}

bool ActionFlow::pinModeChosen() {
    // Any of the three PIN modes from keep through set passes.
    if (fields_.pinMode >= kPinKeep && fields_.pinMode <= kPinSet) return true;
    ui_.warning(choose(flowtext::kSelectChoice));
    return false;
}

bool ActionFlow::keyModeChosen() {
    if (fields_.keyMode == kKeyKeep || fields_.keyMode == kKeyRandom) return true;
    ui_.warning(choose(flowtext::kSelectChoice));
    return false;
}

bool ActionFlow::rsaChoiceOffered() const {
    const int choice = fields_.rsaChoice;
    // 0..2 are always valid; the 256-bit item is valid only while page 7 shows it.
    return choice >= kRsaNone &&
           (choice <= kRsa1024 || (choice == kRsa256 && fields_.rsaOffers256));
}

// The recipe's RSAKeyLen of page 7's item.
uint8_t ActionFlow::rsaKeyLenOfChoice() const {
    // Indexed by page 7's item: None 0, 512 → 2, 1024 → 3, 256 → 1.
    static constexpr uint8_t kLengths[] = {0, 2, 3, 1};
    return kLengths[fields_.rsaChoice];
}

bool ActionFlow::validateRecipePage() {
    using namespace flowtext;
    PageFields& f = fields_;
    switch (page_) {
        case page::VidPwd:
            return storeVidPage();
        case page::AdminPwd:
        case page::DevPwd: {
            // An empty password gets the empty-password message, even when the confirmation
            // differs.
            if (f.password != f.confirmation || f.password.empty()) {
                ui_.error(choose(f.password.empty() ? kEmptyPassword : kMismatch));
                return false;
            }
            // The developer password must differ from the administrator password typed on page 2
            // during this procedure.
            if (page_ == page::DevPwd && f.password == keptAdmin_) {
                ui_.error(choose(kSameAdminDev));
                return false;
            }
            if (page_ == page::AdminPwd) {
                keptAdmin_ = f.password;
                detail_.SetAPWD(dottedPassword(f.password));
            } else {
                keptDeveloper_ = f.password;
                detail_.SetDPWD(dottedPassword(f.password));
            }
            return true;
        }
        case page::UserPwdMode:
            if (!pinModeChosen()) return false;
            // The chosen mode is stored in the recipe before the total is updated.
            detail_.SetUPWDmode(static_cast<uint8_t>(f.pinMode));
            setTotalForChoices();
            return true;
        case page::UserPwd:
            // The PIN may be empty; only a mismatch is rejected.
            if (f.password != f.confirmation) {
                ui_.error(choose(kMismatch));
                return false;
            }
            keptPin_ = f.password;
            detail_.SetUPWD(dottedPassword(f.password));
            return true;
        case page::UserKeyMode:
            if (!keyModeChosen()) return false;
            detail_.SetUKEYmode(static_cast<uint8_t>(f.keyMode));
            return true;
        case page::Permissions:
            // Stores the six page-8 choices as one dotted text.
            detail_.SetPermissionText(permissionTextOfFields());
            return true;
        case page::Data:
            detail_.SetDATA(editor_.Hex());
            return true;
        case page::Rsa:
            if (!rsaChoiceOffered()) {
                ui_.warning(choose(kSelectRsa));
                return false;
            }
            detail_.SetRSAKeyLen(rsaKeyLenOfChoice());
            detail_.SetRSAbyUser(f.rsaByUser);
            return true;
        case page::Supervisor:
        case page::Operator: {
            // New files need file passwords; an empty one would open the file for anyone.
            if (f.password != f.confirmation || f.password.empty()) {
                ui_.error(choose(f.password.empty() ? kEmptyPassword : kMismatch));
                return false;
            }
            if (page_ == page::Supervisor) {
                keptSupervisor_ = f.password;
                return true;
            }
            // The operator password must differ from the supervisor password.
            if (f.password == keptSupervisor_) {
                ui_.error(choose(kSameSupOp));
                return false;
            }
            keptOperator_ = f.password;
            // Overwriting with new passwords has no SaveFile page, so the file is saved right away
            // on the Operator page's Next.
            if (mode_ == 2 && f.saveMode == kSaveOverwrite) return overwriteSave();
            return true;
        }
        default:
            return true;
    }
}

bool ActionFlow::validateFilePage() {
    using namespace flowtext;
    PageFields& f = fields_;
    switch (page_) {
        case page::OpenFile:
            // The name is set only by BrowseOpen, so an empty name means no file was chosen.
            if (f.openFileName.empty()) {
                ui_.error(choose(kChooseOpen));
                return false;
            }
            return true;
        case page::FilePwd:
            return openPage();
        case page::SaveMode:
            if (f.saveMode != kSaveOverwrite && f.saveMode != kSaveAs) {
                ui_.warning(choose(kSelectSaveMode));
                return false;
            }
            // Declining the overwrite question keeps the user on page 22.
            if (f.saveMode == kSaveOverwrite && !ui_.confirm(choose(kOverwriteQuestion)))
                return false;
            setTotalForChoices();
            // Overwriting while keeping the passwords has no later page that saves, so the file is
            // saved here.
            if (f.saveMode == kSaveOverwrite && f.keepFilePasswords) return overwriteSave();
            return true;
        case page::SaveFile:
            if (f.saveFileName.empty()) {
                ui_.error(choose(kSelectTarget));
                return false;
            }
            return savePage();
        default:
            return true;
    }
}

bool ActionFlow::openPage() {
    using namespace flowtext;
    const OpenOutcome outcome = OpenConfigFile(fields_.openFileName, fields_.filePassword, detail_);
    // A wrong password and a failed open show the same message.
    if (outcome == OpenOutcome::Failure || outcome == OpenOutcome::WrongPassword) {
        ui_.error(choose(kOpenFailedText));
        return false;
    }
    // Modification needs the supervisor password; an operator-level open is enough only for mode
    // 3.
    if (mode_ == 2 && outcome == OpenOutcome::Operator) {
        ui_.error(choose(kOperatorCannotModify));
        return false;
    }
    ui_.information(
        choose(outcome == OpenOutcome::Supervisor ? kOpenedSupervisorText : kOpenedOperatorText));
    // Remembered for overwriteSave.
    openedFile_ = fields_.openFileName;
    // When the path has no '/', npos + 1 wraps to 0 and the whole path is used.
    const std::string name = openedFile_.substr(openedFile_.find_last_of('/') + 1);
    procedure_ = choose(mode_ == 2 ? kModifying : kProgrammingWith) + fromUtf8(name);
    return true;
}

bool ActionFlow::savePage() {
    // Keeping the file passwords applies only in mode 2; mode 1 always uses the passwords typed on
    // pages 16 and 17.
    const bool keep = mode_ == 2 && fields_.keepFilePasswords;
    const std::u16string sup = keep ? detail_.SupervisorPassword() : keptSupervisor_;
    const std::u16string op = keep ? detail_.OperatorPassword() : keptOperator_;
    const uint8_t e = SaveConfigFile(fields_.saveFileName, sup, op, detail_);
    if (e != err::Ok) {
        ui_.error(std::u16string(errorDescription(e, language())));
        return false;
    }
    // The new passwords are recorded only after a successful save, so a failed save leaves the
    // recipe's file passwords unchanged.
    if (!keep) detail_.SetFilePasswords(sup, op);
    ui_.information(choose(kSavedText));
    return true;
}

bool ActionFlow::overwriteSave() {
    // Overwriting saves to the file opened on page 21.
    fields_.saveFileName = openedFile_;
    return savePage();
}

void ActionFlow::BrowseOpen() {
    if (auto path =
            ui_.openFile(choose({u"فايل ZKF:", u"ZKF File:"}), std::u16string(kZkfFilter))) {
        // A cancelled dialog keeps the previous name.
        fields_.openFileName = *path;
    }
}

void ActionFlow::BrowseSave() {
    if (auto path = ui_.saveFile(choose({u"فايل ZKF:", u"ZKF File:"}), std::u16string(kZkfFilter),
                                 fields_.saveFileName)) {
        std::string name = *path;
        // ".zkf" is added only when the file name after the last '/' has no dot. For example,
        // "/a.b/c" becomes "/a.b/c.zkf", while "/x/c.old" stays unchanged.
        if (name.find('.', name.find_last_of('/') + 1) == std::string::npos) name += ".zkf";
        fields_.saveFileName = name;
    }
}

ProgramResult ActionFlow::WriteDevice(const std::function<void(const ProgressLine&)>& progress) {
    // Every token is programmed from the file as stored.
    TokenDetail fresh;
    // The file is opened into a new detail with the page-21 password, so edits made to the flow's
    // own detail in this procedure do not affect the programming.
    const OpenOutcome outcome = OpenConfigFile(fields_.openFileName, fields_.filePassword, fresh);
    ProgramResult result;
    // Any outcome other than a supervisor-level or operator-level open stops before the token is
    // touched.
    if (outcome != OpenOutcome::Supervisor && outcome != OpenOutcome::Operator) {
        result.message = choose(kOpenFailedText);
        ui_.error(result.message);
        return result;
    }
    // programToken reports each step through progress; its message is shown as information or as
    // an error, depending on result.ok.
    result = programToken(fresh.config(), progress);
    if (result.ok)
        ui_.information(result.message);
    else
        ui_.error(result.message);
    return result;
}

}  // namespace zerda::builder
