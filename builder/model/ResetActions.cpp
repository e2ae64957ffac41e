/*
 * Runs the reset dialog's three token actions with the VID and password typed there, and supplies
 * the dialog's texts in the current language. runResetAction dots the typed password, and
 * runResetActionDotted strips blanks from the VID and sends the one command the action selects.
 * The shared error number then picks the success text, or the failure text with its description.
 */
#include "builder/model/ResetActions.h"

#include "builder/model/clsBuilderAPI.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"

namespace zerda::builder {
namespace {

// Each action's texts: failed is prefixed to the error description, done is shown alone.
struct ActionTexts {
    TextPair failed;
    TextPair done;
};
constexpr ActionTexts kResetTexts{
    {u"خطا در ريست:", u"Error in resetting:"},
    {u"دستگاه با موفقيت ريست شد.", u"Device has been reset successfuly"}};
constexpr ActionTexts kEnableTexts{
    {u"خطا در فعالسازي:", u"Error in enabling:"},
    {u"دستگاه با موفقيت فعالسازي شد", u"Device has been enabled successfuly"}};
constexpr ActionTexts kPinTexts{{u"خطا در ريست پين كد:", u"Error in resetting PIN Code:"},
                                {u"پين كد كاربر ريست شد.", u"User PIN Code has been reset"}};

}  // namespace

std::u16string vidFromField(std::u16string_view field) {
    std::u16string out;
    for (char16_t c : field) {
        // Only U+0020 blanks are dropped; every other character, dots included, is kept in order.
        if (c != u' ') out.push_back(c);
    }
    return out;
}

std::u16string dottedPassword(std::u16string_view text) {
    return ConvStringToDelimiteredString(text, 16, u".");
}

ResetOutcome runResetAction(ResetAction action, std::u16string_view vidField,
                            std::u16string_view password) {
    return runResetActionDotted(action, vidField, dottedPassword(password));
}

ResetOutcome runResetActionDotted(ResetAction action, std::u16string_view vidField,
                                  std::u16string_view pwd) {
    const std::u16string vid = vidFromField(vidField);
    // Reset's texts are the starting choice; only the Enable and ClearPin cases replace them.
    const ActionTexts* texts = &kResetTexts;
    switch (action) {
        case ResetAction::Reset:
            ResetToken(vid, pwd);
            break;
        case ResetAction::Enable:
            texts = &kEnableTexts;
            EnableToken(vid, pwd);
            break;
        case ResetAction::ClearPin:
            texts = &kPinTexts;
            ResetUserPIN(vid, pwd);
            break;
    }
    ResetOutcome out;
    // The error number is read once, right after the single command, and both ok and the text
    // choice follow from it.
    out.error = errNo();
    out.ok = out.error == err::Ok;
    out.message = out.ok ? choose(texts->done) : withDescription(texts->failed, out.error);
    return out;
}

bool closingNeedsConfirmation() {
    QueryStatusFlag(flag::Disabled);
    // CodeIsSet from the Disabled query means the flag is set; any other result, including a
    // failed query, returns false.
    return errNo() == err::CodeIsSet;
}

std::u16string leaveQuestion() {
    return choose({u"آيا بدون فعالسازي شناسه مي خواهيد اين فرم ترك كنيد؟",
                   u"Do you want to leave this for befor Enabling Token?"});
}

ResetDialogTexts resetDialogTexts() {
    // The order follows the fields of ResetDialogTexts: three lines, then the Reset, Enable, PIN
    // reset and Cancel buttons.
    return {
        choose({u"درصورتي كه شناسه شما غير فعال شده است و يا مي خواهيد آنرا به صورت خام در آوريد",
                u"When you want to enable disabled Token or reset it to empty Token "}),
        choose({u"و يا پين كد كاربر آنرا ريست (پاك) كنيد، مي توانيد پس از وارد كردن سطح دسترسي "
                u"مديريت",
                u"or reset User PIN code, you can enter administration VID and password "}),
        choose({u"از طريق كليدهاي مربوطه خواسته خود را برآورده كنيد. ",
                u"then do what you want with pressing independed button."}),
        choose({u"ريست كردن شناسه", u"Reset Device"}),
        choose({u"فعال كردن شناسه", u"Enable Device"}),
        choose({u"ريست پين كد", u"Reset PIN code"}),
        choose({u"انصراف", u"Cancel"}),
    };
}

}  // namespace zerda::builder
