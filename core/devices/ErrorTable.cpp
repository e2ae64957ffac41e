/*
 * Maps one-byte error numbers to fixed English and Persian descriptions and keeps the current
 * error number in two places. Each setErrNo call writes a thread-local copy, which errNo reads so
 * a thread sees only its own outcome, and a process-wide atomic, which processErrNo reads and
 * where the last writer of any thread wins. Descriptions come from a linear search of a constant
 * table, and a number without a row falls back to the row of err::Unknown.
 */
#include "core/devices/ErrorTable.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace zerda {
namespace {

// One table row; the views refer to string literals, so the views that errorDescription hands out
// stay valid for the life of the program.
struct ErrorRow {
    uint8_t number;
    std::u16string_view english;
    std::u16string_view persian;
};

// The descriptions are part of the interface: applications compare and show them as they are.
constexpr ErrorRow kErrors[] = {
    {0, u"OK", u"تاييد"},
    {1, u"Device not found", u"قفل/شناسه پيدا نشد"},
    {2, u"Function Parameters is INVALID", u"پارامترهاي تابع نامعتبر است"},
    {3, u"Error in USB IO", u"اشكال در ارسال و دريافت داده"},
    {4, u"Function Parameters is INCORRECT", u"پارامترهاي تابع اشتباه است"},
    {5, u"Code is set", u"كد مورد نظر تنظيم است"},
    {6, u"Code is not set", u"كد مورد نظر تنظيم نيست"},
    {8, u"Device is busy", u"قفل/شناسه مشغول است"},
    {10, u"Incorrect Lock Version", u"نگارش قفل/شناسه ناسازگار است"},
    {11, u"Access Denied", u"عدم دسترسي"},
    {12, u"Invalid VID or Password", u"كد مشتري يا رمز عبور صحيح نيست"},
    {13, u"Device has been Disabled\rAnd should be reset via administration permission",
     u"قفل/شناسه از كار افتاده است\rو بايد توسط سطح دسترسي مدير ريست شود"},
    {14, u"Device has been Blocked\rThe producer and vendor are able to reset lock",
     u"قفل/شناسه مسدود شده است\rو توسط توليد كننده يا توزيع كننده آن قابل ريست است"},
    {16, u"UNKNOWN ERROR", u"خطاي نامعلوم"},
    {17, u"Command Not Supported", u"دستور پشتيباني نمي شود"},
    {18, u"Error in HID", u"خطا در HID"},
    {19, u"Device has been Catastrophic Disabled\rOnly producer is able to reset lock",
     u"قفل/شناسه به طور كامل ناتوان است\rو فقط توسط توليد كننده قابل ريست است"},
    {53, u"Lock is not configured for Web  ", u"خاصيت وب قفل غيرفعال است"},
    {60, u"RSA Key pair not available", u"كليدهاي رمزنگاري RSA تنظيم نشده است"},
    {61, u"Invalid Hashing Type", u"كد نوع درهمساز نامعتبر است"},
    {62, u"Serial is not Valid for CA", u"كليد عمومي براي سريال مورد نظر موجود نيست"},
    {63, u"Invalid RSA Key Length", u"طول كليد نامعتبر است"},
    {64, u"Invalid RSA Key Type", u"نوع كليد نامعتبر است"},
    {65, u"Signature is not valid", u"امضاي ديجيتال نامعتبر است"},
    {66, u"Keylength incompatible to signing", u"طول كليد براي امضازدن ناسازگاراست"},
    {70, u"Error in reading config file", u"خطا در خواندن فايل تنظيمات"},
    {71, u"Error in loading config file", u"خطا در بارگذاري فايل تنظيمات"},
    {72, u"Invalid token config file type", u"نوع فايل تنظيمات نامعتبر است"},
    {73, u"Error in Encrypting Token config file", u"خطا در رمزنگاري فايل تنظيمات"},
    {74, u"Error in saving Token config file", u"خطا در ذخيره سازي فايل تنظيمات"},
    {131, u"User can not change the RSA key configed by admin",
     u"كليد ثبت شده با سطح مديريت با سطح كاربر نهايي قابل تغيير نيست"},
    {132, u"No device was selected", u"دستگاهي انتخاب نشده است"},
};

// Found by search rather than by index because the numbers are sparse; kErrors[0] would be
// returned only if no row carried err::Unknown.
constexpr const ErrorRow& unknownRow() {
    for (const auto& row : kErrors) {
        if (row.number == err::Unknown) return row;
    }
    return kErrors[0];
}

// Process-wide copy, written by every thread's setErrNo; relaxed stores order nothing else, so a
// reader learns only the number, not that any other write of the setting thread is visible.
std::atomic<uint8_t> g_errNo{0};
thread_local uint8_t t_outcome = 0;

}  // namespace

uint8_t errNo() {
    return t_outcome;
}

uint8_t processErrNo() {
    return g_errNo.load(std::memory_order_relaxed);
}

void setErrNo(uint8_t number) {
    t_outcome = number;
    g_errNo.store(number, std::memory_order_relaxed);
}

// For example 7 has no row, so the search reaches the end of the table and the row of 16, "UNKNOWN
// ERROR", is described instead.
std::u16string_view errorDescription(uint8_t number, Language language) {
    const auto it = std::find_if(std::begin(kErrors), std::end(kErrors),
                                 [number](const ErrorRow& row) { return row.number == number; });
    const ErrorRow& row = it != std::end(kErrors) ? *it : unknownRow();
    // Any language other than Persian gets the English text.
    return language == Language::Persian ? row.persian : row.english;
}

// Unlike errorDescription, this tells a number with its own row from one that only falls back to
// row 16: 7 gives false, 16 gives true.
bool isKnownError(uint8_t number) {
    return std::any_of(std::begin(kErrors), std::end(kErrors),
                       [number](const ErrorRow& row) { return row.number == number; });
}

}  // namespace zerda
