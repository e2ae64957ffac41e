// Messages of the wizard's pages, shared by the files of ActionFlow.
#pragma once

#include "builder/model/BuilderText.h"

namespace zerda::builder::flowtext {

// Each pair lists the Persian text first and the English text second, in the order of TextPair's
// fa and en members. They are views of static literals, and choose copies the selected half into a
// new string.
inline constexpr TextPair kNoMode{u"نوع روال انتخاب نشده است",
                                  u"Please select wizard working mode!"};
// The "\r" in both halves is a line break inside the message, and toUtf8 leaves it unchanged.
inline constexpr TextPair kEmptyVid{
    u"كد ويژه مشتري نمي تواند خالي باشد. كدي را \rكه از توليد كننده دريافت كرده ايد وارد كنيد.",
    u"Empty VID couldnot be used. Please enter\ryour own VID that allocated by manufacturer"};
inline constexpr TextPair kMismatch{u"رمز عبور و تكرار آن برابر نيست",
                                    u"Password and Confirm is not equal"};
inline constexpr TextPair kEmptyPassword{u"نميتوانيد رمز عبور خالي استفاده كنيد",
                                         u"Empty password could not be used"};
inline constexpr TextPair kSameAdminDev{u"رمزعبور مديريت و برنامه نويس نمي تواند يكي باشد",
                                        u"Administrator and Developer passwords can not be equal."};
// It has the same English text as kSelectSaveMode, but its Persian text differs, so the two pairs
// are not interchangeable.
inline constexpr TextPair kSelectChoice{u"يك مورد را انتخاب كنيد", u"Please select your choice"};
inline constexpr TextPair kSelectRsa{u"طول كليد رمزنگاري RSA نامعلوم است",
                                     u"Please select RSA key length"};
inline constexpr TextPair kSameSupOp{u"رمزعبور سرپرست و اپراتور نمي تواند يكي باشد",
                                     u"Supervisor and Operator passwords can not be equal."};
inline constexpr TextPair kSelectTarget{u"نام فايل مورد نظر را انتخاب كنيد",
                                        u"Please select target file name"};
inline constexpr TextPair kChooseOpen{u"فايل مورد نظر خود را مشخص نماييد",
                                      u"Please choose your file to open"};
// This is shown when the opened file grants only operator access, which ConfigFile reports as
// OpenOutcome::Operator.
inline constexpr TextPair kOperatorCannotModify{
    u"فايل با سطح دسترسي اپراتور برنامه ريزي باز شده و قابل تغيير نيست",
    u"File has been openned by Operator access level and could not be modify"};
inline constexpr TextPair kSelectSaveMode{u"لطفا يك مورد انتخاب كنيد",
                                          u"Please select your choice"};
// Like the NotSet questions below, it asks for a yes or no answer rather than reporting an error.
inline constexpr TextPair kOverwriteQuestion{
    u"تنظيمات روي فايل قبلي نوشته خواهد شد. آيا از انجام اين كار مطمئنيد؟",
    u"Configuration will overwrite on old file. Are you sure to continue?"};
// This pair and kProgrammingWith end in a space in both languages. Whatever text follows them
// therefore stays one space apart.
inline constexpr TextPair kModifying{u"تغيير فايل ", u"Modifying "};
inline constexpr TextPair kProgrammingWith{u"برنامه ريزي با ", u"Programming with "};

// Manual mode.
inline constexpr TextPair kAdminNotConfigured{
    u"رمز عبور مديريت تنظيم نشده است. در قسمت رمزعبور چيزي وارد نكنيد",
    u"Admin PWD hasn't configured. Please use empty current password."};
inline constexpr TextPair kAdminConfigured{
    u"رمز عبور مديريت قبلا تنظيم شده است. رمز عبور فعلي مديريت شناسه را وارد كنيد",
    u"Admin PWD has configured. Enter current Token admin password"};
inline constexpr TextPair kAdminNotSetQuestion{
    u"رمز عبور مديريت را تنظيم نكرده ايد. آيا مي خواهيد به مرحله بعد برويد؟",
    u"Admin password hasn't set. Do want to continue without setting this item?"};
inline constexpr TextPair kDevNotSetQuestion{
    u"رمز عبور برنامه نويس را تنظيم نكرده ايد. آيا مي خواهيد به مرحله بعد برويد؟",
    u"Developer password hasn't set. Do want to continue without setting this item?"};
inline constexpr TextPair kPinNotSetQuestion{
    u"رمز عبور كاربر نهايي را تنظيم نكرده ايد. آيا مي خواهيد به مرحله بعد برويد؟",
    u"End-User password hasn't set. Do want to continue without setting this item?"};
// It ends in a colon because withDescription appends the error description directly after the
// text.
inline constexpr TextPair kResetPinPageError{u"خطا در ريست كردن رمز عبور كاربر:",
                                             u"Error in resettin user pin code:"};
inline constexpr TextPair kPinInputTitle{u"رمزعبور كاربر", u"User PIN Code"};
inline constexpr TextPair kPinInputPrompt{u"رمزعبور فعلي كاربر نهايي را وارد كنيد",
                                          u"Enter Current User PIN Code"};
// It has the same English text as kDisableRsaQuestion, but the Persian texts differ (apply versus
// disable), so each pair has to be used for its own case.
inline constexpr TextPair kApplyRsaQuestion{
    u"براي اعمال بايد كليد توليد و ثبت را بزنيد. آيا مي خواهيد به مرحله بعد برويد؟",
    u"You have to apply setting by pressing Generate and Set button. Do want to continue without "
    u"setting this item?"};
inline constexpr TextPair kDisableRsaQuestion{
    u"براي غيرفعال كردن رمزنگاري بايد كليد توليد و ثبت را بزنيد. آيا مي خواهيد به مرحله بعد برويد؟",
    u"You have to apply setting by pressing Generate and Set button. Do want to continue without "
    u"setting this item?"};

}  // namespace zerda::builder::flowtext
