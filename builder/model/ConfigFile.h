// Opening and saving recipe files: .zkf (enciphered, with a Supervisor and an Operator password)
// and .xml (the plain document, no passwords). The extension, compared without regard to case,
// chooses the format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "builder/model/BuilderText.h"
#include "builder/model/TokenDetail.h"

namespace zerda::builder {

enum class OpenOutcome {
    Supervisor,     // level 1: the recipe may be viewed, changed and saved
    Operator,       // level 2: the recipe may only be used to program tokens
    WrongPassword,  // neither password matched (or the extension is not .zkf / .xml)
    Failure,        // unreadable, too large, not a recipe file, or a document that does not parse
};

// Files larger than this are refused unread.
inline constexpr size_t kMaxConfigFileSize = 128 * 1024;

// Opens a recipe with the typed password. Supervisor and Operator replace the record (and its
// kept file passwords: both at level 1, the Operator password only at level 2, which also sets the
// operator-only flag); WrongPassword clears the kept file passwords and leaves the record as it
// was; Failure leaves everything as it was. A .xml file always opens at level 1.
OpenOutcome OpenConfigFile(const std::string& path, std::u16string_view password,
                           TokenDetail& detail);

// Saves the record; returns the error number it also leaves in the process-wide error number:
// 0 saved; 72 the extension is neither .zkf nor .xml; 73 a .zkf file could not be enciphered or
// written, or either file password is empty or longer than 20 bytes; 74 a .xml file could not be
// written. An operator-only record is never saved (73 or 74): it must not be revealed. The file
// is written beside the target under a temporary name, readable by its owner only, and renamed
// over the target, so a failed save leaves the old file as it was.
uint8_t SaveConfigFile(const std::string& path, std::u16string_view supervisorPassword,
                       std::u16string_view operatorPassword, const TokenDetail& detail);

// Whether the path's extension is .zkf or .xml (case ignored).
bool isZkfPath(std::string_view path);
bool isXmlPath(std::string_view path);

// The messages the wizard and the command line show for an open's outcome.
inline constexpr TextPair kOpenFailedText{
    u"خطا در باز كردن فايل. احتمالا رمز عبور اشتباه است يا فرمت فايل ناسازگار است",
    u"Error in opening file. The password may be incorrect or file type is incomptible"};
inline constexpr TextPair kOpenedSupervisorText{u"فايل با سطح دسترسي سرپرست باز شد",
                                                u"File has been opened by supervisor access level"};
inline constexpr TextPair kOpenedOperatorText{u"فايل با سطح دسترسي اپراتور برنامه ريزي باز شد",
                                              u"File has been opened by Operator access level"};
inline constexpr TextPair kSavedText{u"فايل ذخيره شد", u"File has been saved"};

}  // namespace zerda::builder
