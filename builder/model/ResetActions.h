// The reset dialog's actions: enable a Disabled token, reset a token to the empty state, or clear
// its end user's PIN, each with the VID and administrator password typed into the dialog. The
// typed credentials go straight to the token; the recipe (TokenDetail) is neither read nor changed,
// whatever level it was opened at.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "builder/model/BuilderText.h"

namespace zerda::builder {

enum class ResetAction { Reset, Enable, ClearPin };

struct ResetOutcome {
    bool ok = false;
    uint8_t error = 0;
    std::u16string message;  // information on success, error text + description on failure
};

// vidField is the VID field's text (blanks are dropped, "1  .2  .3  .4" is "1.2.3.4"); password is
// the typed administrator password as text (its code-page bytes, padded with zeros to 16).
ResetOutcome runResetAction(ResetAction action, std::u16string_view vidField,
                            std::u16string_view password);
// The same with the password already in its dotted form (16 values).
ResetOutcome runResetActionDotted(ResetAction action, std::u16string_view vidField,
                                  std::u16string_view dottedPassword);

// Closing the dialog: true when the selected token is still Disabled, so the question
// leaveQuestion() must be asked (No keeps the dialog open). A failed test closes without asking.
bool closingNeedsConfirmation();
std::u16string leaveQuestion();

// The dialog's texts in the current language.
struct ResetDialogTexts {
    std::u16string line1, line2, line3, reset, enable, pinReset, cancel;
};
ResetDialogTexts resetDialogTexts();

// Text helpers shared with the wizard: a VID field without blanks, and the dotted 16-byte form of
// a typed password.
std::u16string vidFromField(std::u16string_view field);
std::u16string dottedPassword(std::u16string_view text);

}  // namespace zerda::builder
