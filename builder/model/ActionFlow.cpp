// The wizard's modes, page sequences, Next/Back, level counters and the filling of each page.
#include "builder/model/ActionFlow.h"

#include <algorithm>

#include "builder/model/ActionFlowTexts.h"
#include "builder/model/ConfigFile.h"
#include "core/devices/ConvertorUnit.h"

namespace zerda::builder {
namespace {

// Pairs a page number with its title in both languages. show() scans the whole table for the
// target page, so pages missing here (0, 5, 9, 18, 19, 20) keep whatever title the previous page
// set.
struct PageTitle {
    int page;
    TextPair title;
};
// The order of entries does not matter, because show() visits every entry. If a page were listed
// twice, the later entry's title would win.
constexpr PageTitle kTitles[] = {
    {1, {u"انتخاب نوع روال", u"Wizard Procedure Selection"}},
    {2, {u"رمز عبور مديريت شناسه", u"Token Administrator Password"}},
    {3, {u"رمز عبور برنامه نويسي با شناسه", u"Token Developer Password"}},
    {4,
     {u"نحوه تنظيم كليد 128 بيتي رمزنگاري AES سطح كاربر",
      u"User-Level AES Encryption Key Creation Mode"}},
    {6, {u"بازكردن فايل تنظيمات شناسه به فرمت ZKF", u"Token Config File (ZKF) Loading"}},
    {7, {u"تنظيم شرايط ساختن كليدهاي RSA براي شناسه", u"Token RSA Key Generation Options"}},
    {8, {u"تنظيم نحوه دسترسي به بخش داده شناسه", u"Access Level Options For Token Data Section"}},
    {10, {u"داده پيشفرض براي قسمت داده شناسه", u"Default Datas for Token Data Section"}},
    {11, {u"ذخيره فايل تنظيمات براي استفاده هاي بعدي", u"Save Config File for Next Use"}},
    {12, {u"نوشتن تمام تنظيمات در شناسه", u"Write all setting to Token"}},
    {13, {u"كد ويژه مشتري و رمز فعلي مديريت", u"VID (Vendor ID) and Current Admin PWD"}},
    {14, {u"رمز عبور كاربر نهايي (PIN Code)", u"Token End-User Password (PIN Code)"}},
    {15,
     {u"نحوه تنظيم رمز عبور كاربر نهايي (PIN Code)",
      u"Token End-User Password (PIN Code) Creation Mode"}},
    {16,
     {u"رمز عبور فايل  تنظيمات براي سرپرست (مدير) تنظيمات شناسه",
      u"Config File Password for Token Config Supervison (Admin)"}},
    {17,
     {u"رمز عبور فايل تنظيمات براي اپراتور برنامه ريزي شناسه",
      u"Config File Password for Token Programming Operator"}},
    {21, {u"رمز عبور براي دسترسي به فايل تنظيمات", u"Setting File Access Password"}},
    {22, {u"نحوه ذخيره فايل تنظيمات تغيير يافته", u"Modified Setting File Saving Options"}},
};

// Indexed by modeOption (0..3). chooseMode copies the chosen text into procedure_. In modes 2 and
// 3, openPage later replaces it with a text ending in the opened file's name.
constexpr TextPair kProcedures[] = {
    {u"ايجاد فايل تنظيمات...", u"Creatig Config File ..."},
    {u"تغيير فايل تنظيمات...", u"Modifying Config File ..."},
    {u"برنامه ريزي شناسه با فايل تنظيمات...", u"Programming with ZKF ..."},
    {u"برنامه ريزي مرحله به مرحله...", u"Manual (step by step) programing ..."},
};
// The starting level totals for options 0..3, shown by levelText. For options 0, 1 and 3,
// setTotalForChoices replaces them once page 15 or page 22 is answered. Option 2 (mode 3) keeps 3
// throughout.
constexpr int kModeTotals[] = {13, 13, 3, 10};

// The text a dotted value stands for (trailing zero bytes dropped).
std::u16string textOfDotted(const std::u16string& dotted) {
    // A conversion that yields no value becomes an empty text, so a malformed dotted value shows
    // as an empty field rather than failing.
    std::u16string text = ConvDelimiteredStringToString(dotted, 0, u".").value_or(u"");
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    // Trailing zero characters are removed first, so the text holds only the characters before
    // that padding.
    return text;
}

// "1.2.3.4" as the VID field shows it: four groups of three characters ("1  .2  .3  .4").
std::u16string vidFieldText(const std::u16string& vid) {
    // Missing groups become "0" and groups past the fourth are ignored. Each group is cut to three
    // characters and padded with spaces to three. Example: "10.200" gives "10 .200.0  .0  ".
    const std::vector<std::u16string> items = SplitDotted(vid, u'.');
    std::u16string out;
    for (size_t k = 0; k < 4; ++k) {
        // Truncates a group longer than three characters. A group with fewer than three characters
        // is padded by the next line.
        std::u16string group = k < items.size() ? items[k].substr(0, 3) : u"0";
        group.resize(3, u' ');
        // Dots go only between groups, so the result always has exactly three dots and 15
        // characters.
        if (k) out += u'.';
        out += group;
    }
    return out;
}

}  // namespace

// Only references are stored, so the dialogs and the token detail must outlive the flow.
ActionFlow::ActionFlow(UserDialogs& dialogs, TokenDetail& detail) : ui_(dialogs), detail_(detail) {}

std::u16string ActionFlow::levelText() const {
    // Both counters are formatted as plain decimal digits and then widened to UTF-16 for the
    // localized text.
    const std::u16string n = Widen(std::to_string(level_)), total = Widen(std::to_string(total_));
    return language() == Language::Persian ? u"مرحله " + n + u" از " + total
                                           : u"Level " + n + u" of " + total;
}

// Rebuilt on every call from mode_ and the current choices. Next and Back therefore follow a
// changed PIN mode or save mode at once, without any stored list.
std::vector<int> ActionFlow::sequence() const {
    using namespace page;
    // Page 14 (the PIN itself) appears only when page 15 chose "set".
    const bool with14 = fields_.pinMode == kPinSet;
    // Appends the pages shared by modes 1, 2 and 4 after the given head. Modes 1 and 4 pass an
    // empty head; mode 2 passes the two file pages.
    auto core = [&](std::vector<int> head) {
        for (int p : {VidPwd, AdminPwd, DevPwd, UserPwdMode}) head.push_back(p);
        if (with14) head.push_back(UserPwd);
        for (int p : {UserKeyMode, Permissions, Data, Rsa}) head.push_back(p);
        return head;
    };
    std::vector<int> s;
    switch (mode_) {
        case 1:
            s = core({});
            s.insert(s.end(), {Supervisor, Operator, SaveFile, CreateDone});
            break;
        case 2:
            s = core({OpenFile, FilePwd});
            s.push_back(SaveMode);
            // Until page 22 has a choice, the sequence ends at SaveMode, so Next from there
            // returns Home unless validation stops it first.
            if (fields_.saveMode == kNoChoice) break;
            // Keeping the file passwords skips the Supervisor and Operator pages. For example,
            // save-as without keeping gives ..., SaveMode, Supervisor, Operator, SaveFile,
            // ModifyDone.
            if (!fields_.keepFilePasswords) s.insert(s.end(), {Supervisor, Operator});
            if (fields_.saveMode == kSaveAs) s.push_back(SaveFile);
            s.push_back(ModifyDone);
            break;
        case 3:
            s = {OpenFile, FilePwd, Write};
            break;
        case 4:
            s = core({});
            s.push_back(ManualDone);
            break;
        // Mode 0 (no procedure chosen) has an empty sequence.
        default:
            break;
    }
    return s;
}

// Leaves fields_ untouched, so the option picked on page 1 survives until chooseMode resets
// everything else.
void ActionFlow::Home() {
    mode_ = 0;
    total_ = 1;
    level_ = 1;
    show(page::Home);
}

void ActionFlow::ChooseMode(int mode) {
    // Home clears mode_, so Next below treats the call as a fresh choice from page 1. A mode
    // outside 1..4 gives an option that Next rejects with the no-mode message.
    Home();
    fields_.modeOption = mode - 1;
    Next();
}

void ActionFlow::chooseMode() {
    // Starting a procedure discards the previous recipe, its file passwords, every typed field and
    // every kept text. Nothing carries over between procedures except the option just chosen.
    detail_.Reset();
    detail_.ClearFilePasswords();
    // The option is saved before fields_ is reset and then restored, because the reset would set
    // it back to kNoChoice.
    const int option = fields_.modeOption;
    fields_ = PageFields{};
    fields_.modeOption = option;
    keptAdmin_.clear();
    keptDeveloper_.clear();
    keptPin_.clear();
    keptSupervisor_.clear();
    keptOperator_.clear();
    openedFile_.clear();
    shown14_ = false;
    mode_ = option + 1;
    procedure_ = choose(kProcedures[option]);
    total_ = kModeTotals[option];
    // Set to zero because Next increments it right after this call, so the first page of the
    // sequence shows level 1.
    level_ = 0;
}

void ActionFlow::Next() {
    // The first Next from the start page only shows page 1.
    if (page_ == page::Start) return Home();
    if (page_ == page::Home) {
        // modeOption must be 0..3, the index range of kProcedures and kModeTotals.
        if (fields_.modeOption < 0 || fields_.modeOption > 3) {
            ui_.error(choose(flowtext::kNoMode));
            return;
        }
        chooseMode();
        ++level_;
        // front() relies on modes 1..4 always having a non-empty sequence.
        show(sequence().front());
        return;
    }
    // On a failed check, page and level stay as they are; the check itself has already shown its
    // message.
    if (!validate()) return;
    const std::vector<int> s = sequence();
    const auto it = std::find(s.begin(), s.end(), page_);
    // The last page of a sequence, or a page not in it, leads back to Home. For example, Next on
    // mode 3's Write page ends the procedure.
    const int target = (it == s.end() || it + 1 == s.end()) ? page::Home : *(it + 1);
    ++level_;
    // Home sets level_ back to 1, so the increment above matters only when another page follows.
    if (target == page::Home) return Home();
    show(target);
}

void ActionFlow::Back() {
    // Start has no predecessor.
    if (page_ == page::Start) return;
    if (page_ == page::Home) {
        // Back from page 1 returns to the start page only while no procedure option is set.
        if (fields_.modeOption < 0) {
            ui_.error(choose(flowtext::kNoMode));
            show(page::Start);
        }
        return;
    }
    // page_ is still the choice page here, so setTotalForChoices recomputes the total from the
    // current (possibly changed) answer before the page is left.
    if (page_ == page::UserPwdMode || page_ == page::SaveMode) setTotalForChoices();
    const std::vector<int> s = sequence();
    const auto it = std::find(s.begin(), s.end(), page_);
    --level_;
    // Back from the first page of the sequence, or from a page not in it, returns to page 1.
    if (it == s.end() || it == s.begin()) return Home();
    show(*(it - 1));
}

void ActionFlow::setTotalForChoices() {
    if (page_ == page::UserPwdMode) {
        const bool set = fields_.pinMode == kPinSet;
        // Only a "set" PIN mode adds a page, which raises the total by one. Mode 4 starts from 10
        // and the recipe modes from 13.
        if (mode_ == 4)
            total_ = set ? 11 : 10;
        else
            total_ = set ? 14 : 13;
    } else if (page_ == page::SaveMode && fields_.saveMode != kNoChoice) {
        // Save-as adds the SaveFile page, and new file passwords add the Supervisor and Operator
        // pages.
        const int extra = fields_.keepFilePasswords ? (fields_.saveMode == kSaveAs ? 1 : 0)
                                                    : (fields_.saveMode == kSaveAs ? 3 : 2);
        // Example: PIN set, new passwords, save-as gives 13 + 1 + 3 = 17.
        total_ = 13 + (fields_.pinMode == kPinSet ? 1 : 0) + extra;
    }
}

void ActionFlow::show(int target) {
    page_ = target;
    for (const PageTitle& t : kTitles) {
        // Every matching entry is applied; a page without an entry keeps the previous title.
        if (t.page == target) title_ = choose(t.title);
    }
    // Fields are refilled from the token detail on every show, so revisiting a page shows the
    // stored values, not unvalidated text typed earlier.
    fill();
}

void ActionFlow::fill() {
    switch (page_) {
        case page::AdminPwd:
        case page::DevPwd:
        case page::UserPwd: {
            const std::u16string dotted = page_ == page::AdminPwd ? detail_.APWD()
                                          : page_ == page::DevPwd ? detail_.DPWD()
                                                                  : detail_.UPWD();
            // Both boxes get the same text, so a stored password passes the mismatch check
            // unchanged on Next.
            fields_.password = fields_.confirmation = textOfDotted(dotted);
            break;
        }
        case page::VidPwd:
            fields_.vidField = vidFieldText(detail_.VID());
            fields_.adminField = textOfDotted(detail_.CPWD());
            break;
        case page::UserKeyMode:
            fields_.keyMode = detail_.UKEYmode();
            break;
        case page::UserPwdMode:
            fields_.pinMode = detail_.UPWDmode();
            break;
        case page::Rsa: {
            // The recipe codes map as 0 none, 1 256 bits, 2 512 bits, 3 1024 bits; any other code
            // leaves nothing chosen. This is the inverse of rsaKeyLenOfChoice.
            const uint8_t length = detail_.RSAKeyLen();
            // The 256-bit item is offered only when the recipe already holds that length.
            fields_.rsaOffers256 = length == 1;
            fields_.rsaChoice = length == 0   ? kRsaNone
                                : length == 1 ? kRsa256
                                : length == 2 ? kRsa512
                                : length == 3 ? kRsa1024
                                              : kNoChoice;
            fields_.rsaByUser = detail_.RSAbyUser();
            break;
        }
        case page::Permissions:
            for (int k = 0; k < 2; ++k) {
                const PartitionRecord r = detail_.Partition(k + 1);
                // A partition whose size code is outside the known range is skipped whole, and its
                // three fields keep their earlier values.
                if (r.size < kSizeCode8 || r.size > kSizeCodeEnd) continue;
                // Fields 3k, 3k+1 and 3k+2 hold partition k+1's size index, reader and writer; the
                // size index counts from kSizeCode8.
                fields_.permissions[static_cast<size_t>(3 * k)] = r.size - kSizeCode8;
                fields_.permissions[static_cast<size_t>(3 * k + 1)] =
                    std::clamp<int>(r.reader, 0, 3);
                fields_.permissions[static_cast<size_t>(3 * k + 2)] =
                    std::clamp<int>(r.writer, 0, 3);
            }
            break;
        case page::Data:
            // The editor is prepared before the recipe's hex is loaded into it.
            editor_.Prepare();
            editor_.LoadHex(detail_.DATA());
            break;
        case page::Supervisor:
            // File passwords are not part of the recipe, so these pages show the texts kept from
            // their earlier Next.
            fields_.password = fields_.confirmation = keptSupervisor_;
            break;
        case page::Operator:
            fields_.password = fields_.confirmation = keptOperator_;
            break;
        default:
            break;
    }
}

std::u16string ActionFlow::permissionTextOfFields() const {
    std::u16string out;
    for (int i = 0; i < 6; ++i) {
        // Positions 0 and 3 are size indexes and are turned back into size codes. With the default
        // fields the text reads k.2.2.k.2.2, where k is kSizeCode8 + 1.
        const int v = permissionValue(i) + (i % 3 == 0 ? kSizeCode8 : 0);
        if (i) out += u'.';
        out += Widen(std::to_string(v));
    }
    return out;
}

PartitionLayout ActionFlow::layout() const {
    // The layout depends only on the two size codes.
    return partitionLayout(permissionValue(0) + kSizeCode8, permissionValue(3) + kSizeCode8);
}

std::vector<ChartSlice> ActionFlow::chart() const {
    // The first two levels come from page 8's reader and writer choices; the third is fixed at
    // developer-or-admin for both.
    const std::array<PartitionRecord, 3> levels = {
        PartitionRecord{0, static_cast<int16_t>(permissionValue(1)),
                        static_cast<int16_t>(permissionValue(2))},
        PartitionRecord{0, static_cast<int16_t>(permissionValue(4)),
                        static_cast<int16_t>(permissionValue(5))},
        PartitionRecord{0, kLevelDeveloperOrAdmin, kLevelDeveloperOrAdmin}};
    return chartSlices(layout(), levels);
}

Credentials ActionFlow::adminCredentials() const {
    // Uses the VID and current administrator password stored from page 13.
    return {detail_.config().VID, detail_.config().CPWD};
}

bool ActionFlow::validate() {
    // In mode 4, every page is checked against the token itself; the other modes check file pages
    // and recipe pages separately.
    if (mode_ == 4) return validateManualPage();
    if (page_ == page::OpenFile || page_ == page::FilePwd || page_ == page::SaveFile ||
        page_ == page::SaveMode || page_ == page::Write) {
        return validateFilePage();
    }
    return validateRecipePage();
}

}  // namespace zerda::builder
