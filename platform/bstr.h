// Automation strings (BSTR): UTF-16 code units, a 32-bit byte length just before the first unit,
// a terminating NUL. On Windows they come from the system; elsewhere from the library's allocator
// with the same layout. A NULL BSTR reads as an empty text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The BSTR type and, off Windows, the allocator (SysAllocString ...) as the C ABI declares them.
#include "LZerdaToken.h"

namespace zerda::platform {

// A new BSTR holding the text; the caller frees it with SysFreeString.
BSTR allocBstr(std::u16string_view text);

// The text of a BSTR (empty for NULL); valid while the BSTR lives.
std::u16string_view bstrView(BSTR bstr);

// Frees what *slot holds and stores a new BSTR with the text (the out-parameter rule).
void storeBstr(BSTR* slot, std::u16string_view text);

}  // namespace zerda::platform
