/*
 * Thin wrappers over the BSTR allocator: views read the UTF-16 units in place, and storeBstr
 * replaces an out-parameter's string.
 */
#include "platform/bstr.h"

namespace zerda::platform {

static_assert(sizeof(OLECHAR) == sizeof(char16_t));

BSTR allocBstr(std::u16string_view text) {
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                             static_cast<uint32_t>(text.size()));
}

std::u16string_view bstrView(BSTR bstr) {
    if (!bstr) return {};
    return {reinterpret_cast<const char16_t*>(bstr), SysStringLen(bstr)};
}

void storeBstr(BSTR* slot, std::u16string_view text) {
    // Allocating first lets text be a view of the old BSTR itself.
    BSTR fresh = allocBstr(text);
    SysFreeString(*slot);
    *slot = fresh;
}

}  // namespace zerda::platform
